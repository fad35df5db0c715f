#include "analysis/species_fit.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/parallel_for.h"

namespace {

constexpr int fit_max_iter = 300;
constexpr double fit_xtol = 1e-10;  // relative step in the internal parameters
constexpr double fit_gtol = 1e-12;
constexpr double hessian_ridge = 1e-10;      // of the diagonal: see species_fit.h
constexpr double pi = 3.14159265358979323846;

// Internal parameters u of the fit: every parameter inside its prior's
// range, p = lo + (hi - lo) / (1 + exp(-u)), so no step leaves the range
// the evidence integrates over and the curve stays smooth in u.
constexpr double inside_margin = 1e-6;  // of the range: how close to its ends a start may lie
// |u| where p lies within about 1e-5 of the range from its end (inside bound_margin).
constexpr double u_stop = 11.5;
constexpr int stuck_steps = 10;  // steps on a range's end before the fit stops there
// A fit whose chi-square falls by less than stall_drop over stall_steps
// accepted steps has stalled. It happens where a model has more components
// than the curve holds (two or three species on a single-species curve):
// the fit crawls along a valley towards a component of no amplitude or one
// at the grid's end, and would take the whole iteration limit from every
// start. Such a fit's evidence lies far below the simpler model's whether
// it stops there or 300 steps later, so the species count decides the same.
constexpr int stall_steps = 10;
constexpr double stall_drop = 1e-3;

void to_model(const species_points& sp, species_model m, int k, const double* u, double* p) {
  for (int j = 0; j < k; ++j) {
    double lo, hi;
    prior_range(sp, kind_of_parameter(m, j), lo, hi);
    p[j] = lo + (hi - lo) / (1.0 + std::exp(-u[j]));
  }
}

void to_internal(const species_points& sp, species_model m, int k, const double* p, double* u) {
  for (int j = 0; j < k; ++j) {
    double lo, hi;
    prior_range(sp, kind_of_parameter(m, j), lo, hi);
    const double s = std::clamp((p[j] - lo) / (hi - lo), inside_margin, 1.0 - inside_margin);
    u[j] = std::log(s / (1.0 - s));
  }
}

struct fit_context {
  const species_points* sp;
  species_model m;
  int k;
  dvec g;
  dmat jac;  // [1..n][1..k] dg/dp in the model's parameters
};

int residuals(const gsl_vector* u, void* data, gsl_vector* r) {
  fit_context& c = *static_cast<fit_context*>(data);
  double p[species_max_parameters], uu[species_max_parameters];
  for (int j = 0; j < c.k; ++j) uu[j] = gsl_vector_get(u, static_cast<std::size_t>(j));
  to_model(*c.sp, c.m, c.k, uu, p);
  model_curve(*c.sp, c.m, p, c.g);
  for (int i = 1; i <= c.sp->n; ++i)
    gsl_vector_set(r, static_cast<std::size_t>(i - 1), std::sqrt(c.sp->w[i]) * (c.g[i] - c.sp->d[i]));
  return GSL_SUCCESS;
}

// J[i][j] = sqrt(w_i) dg_i/du_j: the model's derivatives through the
// logistic map's dp/du = (p - lo)(hi - p)/(hi - lo).
int jacobian(const gsl_vector* u, void* data, gsl_matrix* out) {
  fit_context& c = *static_cast<fit_context*>(data);
  double p[species_max_parameters], uu[species_max_parameters];
  for (int j = 0; j < c.k; ++j) uu[j] = gsl_vector_get(u, static_cast<std::size_t>(j));
  to_model(*c.sp, c.m, c.k, uu, p);
  model_jacobian(*c.sp, c.m, p, c.g, c.jac);
  double chain[species_max_parameters];
  for (int j = 0; j < c.k; ++j) {
    double lo, hi;
    prior_range(*c.sp, kind_of_parameter(c.m, j), lo, hi);
    chain[j] = (p[j] - lo) * (hi - p[j]) / (hi - lo);
  }
  for (int i = 1; i <= c.sp->n; ++i) {
    const double r = std::sqrt(c.sp->w[i]);
    for (int j = 0; j < c.k; ++j)
      gsl_matrix_set(out, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j), r * c.jac[i][j + 1] * chain[j]);
  }
  return GSL_SUCCESS;
}

double chi_square_of(const species_points& sp, species_model m, const double* p, dvec& g) {
  model_curve(sp, m, p, g);
  double s = 0.0;
  for (int i = 1; i <= sp.n; ++i) s += sp.w[i] * (g[i] - sp.d[i]) * (g[i] - sp.d[i]);
  return s;
}

// One fit from p0; p out. Returns chi-square (inf when GSL gives up at once).
double fit_from(const species_points& sp, species_model m, const double* p0, double* p) {
  const int k = fitted_parameter_count(sp, m);
  fit_context c{&sp, m, k, dvector(1, sp.n), dmatrix(1, sp.n, 1, k)};
  gsl_multifit_nlinear_fdf fdf;
  fdf.f = residuals;
  fdf.df = jacobian;
  fdf.fvv = nullptr;
  fdf.n = static_cast<std::size_t>(sp.n);
  fdf.p = static_cast<std::size_t>(k);
  fdf.params = &c;
  gsl_multifit_nlinear_parameters par = gsl_multifit_nlinear_default_parameters();
  par.trs = gsl_multifit_nlinear_trs_lm;
  par.solver = gsl_multifit_nlinear_solver_cholesky;
  gsl_multifit_nlinear_workspace* ws =
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &par, fdf.n, fdf.p);
  double u0[species_max_parameters];
  to_internal(sp, m, k, p0, u0);
  gsl_vector_view start = gsl_vector_view_array(u0, static_cast<std::size_t>(k));
  double chisq = std::numeric_limits<double>::infinity();
  if (gsl_multifit_nlinear_init(&start.vector, &fdf, ws) == GSL_SUCCESS) {
    // The driver's loop, with two more stops: a stalled chi-square (above);
    // a parameter that has run into its range's end (|u| beyond u_stop) is
    // on the bound, and the steps that would take it further in change the
    // curve by nothing. A stop at the iteration limit still leaves the best
    // point reached.
    int stuck_for = 0;
    double earlier[stall_steps];  // chi-square after each of the last stall_steps steps, a ring
    for (int iter = 0; iter < fit_max_iter; ++iter) {
      if (gsl_multifit_nlinear_iterate(ws) != GSL_SUCCESS) break;
      const gsl_vector* f = gsl_multifit_nlinear_residual(ws);
      double now = 0;
      gsl_blas_ddot(f, f, &now);
      double& then = earlier[iter % stall_steps];
      if (iter >= stall_steps && then - now < stall_drop) break;
      then = now;
      int info = 0;
      if (gsl_multifit_nlinear_test(fit_xtol, fit_gtol, 0.0, &info, ws) == GSL_SUCCESS) break;
      const gsl_vector* at = gsl_multifit_nlinear_position(ws);
      bool stuck = false;
      for (int j = 0; j < k; ++j) stuck = stuck || std::fabs(gsl_vector_get(at, static_cast<std::size_t>(j))) > u_stop;
      // Stuck on a range's end for stuck_steps steps: the other parameters
      // have had their steps to settle (a stop at the first, while they
      // still move, would leave a fit far from its minimum).
      stuck_for = stuck ? stuck_for + 1 : 0;
      if (stuck_for >= stuck_steps) break;
    }
    const gsl_vector* u = gsl_multifit_nlinear_position(ws);
    double uu[species_max_parameters];
    for (int j = 0; j < k; ++j) uu[j] = gsl_vector_get(u, static_cast<std::size_t>(j));
    to_model(sp, m, k, uu, p);
    chisq = chi_square_of(sp, m, p, c.g);
  }
  gsl_multifit_nlinear_free(ws);
  return std::isfinite(chisq) ? chisq : std::numeric_limits<double>::infinity();
}

// The lag where the curve first falls to half its first fitted value, as
// log10 (the middle of the grid when it never does).
double half_decay(const species_points& sp) {
  // Assumes the points run in order of increasing lag. A point at lag zero is passed over because
  // it has no logarithm, and the clamp keeps the start inside the tau grid.
  const double half = 0.5 * sp.d[1];
  for (int i = 2; i <= sp.n; ++i)
    if (sp.d[i] < half && sp.t[i] > 0.0) return std::clamp(std::log10(sp.t[i]), sp.xlo, sp.xhi);
  return 0.5 * (sp.xlo + sp.xhi);
}

std::vector<std::array<double, species_max_parameters>> starts(const species_points& sp, species_model m) {
  const double x = half_decay(sp), a = std::max(sp.d[1], 1e-3 * sp.gmax);
  std::vector<std::array<double, species_max_parameters>> s;
  const double spreads[] = {0.25, 0.5, 1.0, 1.5};  // half the distance of two components, decades
  switch (m) {
    case species_model::one_species:
      s.push_back({a, x});
      break;
    case species_model::two_species:
      for (double h : spreads) s.push_back({a / 2, x - h, a / 2, x + h});
      break;
    case species_model::lognormal:
      for (double w : {0.1, 0.4}) s.push_back({a, x, w});
      break;
    case species_model::two_lognormals:
      for (double h : spreads) s.push_back({a / 2, x - h, 0.1, a / 2, x + h, 0.1});
      break;
    case species_model::three_species:
      for (double h : {0.5, 0.75, 1.0}) s.push_back({a / 3, x - h, a / 3, x, a / 3, x + h});
      break;
  }
  if (!sp.fitted_triplet) return s;
  // Each start also at two fractions of dyes' dark states and two times
  // inside the triplet time's range.
  const int own = parameter_count(m);
  std::vector<std::array<double, species_max_parameters>> t;
  for (const auto& s0 : s)
    for (double trip : {0.1, 0.3})
      for (double at : {1.0 / 3.0, 2.0 / 3.0}) {
        auto p = s0;
        p[static_cast<std::size_t>(own)] = std::min(trip, 0.9 * sp.trip_hi);
        p[static_cast<std::size_t>(own + 1)] = sp.tlo + at * (sp.thi - sp.tlo);
        t.push_back(p);
      }
  return t;
}

// The components in the order of their x (p[1], p[per + 1], ...): the
// fastest first. A fitted triplet factor's parameters stay last.
void order_components(species_model m, double* p) {
  const int per = component_parameters(m), nc = model_components(m);
  for (int a = 1; a < nc; ++a)
    for (int b = a; b > 0 && p[(b - 1) * per + 1] > p[b * per + 1]; --b)
      for (int j = 0; j < per; ++j) std::swap(p[(b - 1) * per + j], p[b * per + j]);
}

// Log of the Gaussian's mass between lo and hi. Far from the mean both erf values lie near 1 or -1
// and their difference would lose its digits, so the matching erfc tail is used. With the mean at
// lo and hi many sd away, the share is 0.5 and costs about 0.69 in ln Z.
double log_gaussian_share(double mean, double sd, double lo, double hi) {
  const double a = (lo - mean) / (sd * std::sqrt(2.0)), b = (hi - mean) / (sd * std::sqrt(2.0));
  // 0.5 (erf b - erf a), in the tail that keeps its digits.
  double share;
  if (a > 0.0)
    share = 0.5 * (std::erfc(a) - std::erfc(b));
  else if (b < 0.0)
    share = 0.5 * (std::erfc(-b) - std::erfc(-a));
  else
    share = 1.0 - 0.5 * (std::erfc(-a) + std::erfc(b));
  return share > 0.0 ? std::log(share) : -std::numeric_limits<double>::infinity();
}

// H, its log determinant, the sd and ln Z at the minimum p.
void laplace(const species_points& sp, species_fit& f) {
  const int k = f.k, n = sp.n;
  double lo[species_max_parameters], hi[species_max_parameters];
  for (int j = 0; j < k; ++j) prior_range(sp, kind_of_parameter(f.model, j), lo[j], hi[j]);
  gsl_matrix* jac = gsl_matrix_alloc(static_cast<std::size_t>(n), static_cast<std::size_t>(k));
  dvec g = dvector(1, n);
  dmat dg = dmatrix(1, n, 1, k);
  model_jacobian(sp, f.model, f.p.data(), g, dg);
  for (int i = 1; i <= n; ++i)
    for (int j = 0; j < k; ++j)
      gsl_matrix_set(jac, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j), std::sqrt(sp.w[i]) * dg[i][j + 1]);
  gsl_matrix* hess = gsl_matrix_alloc(static_cast<std::size_t>(k), static_cast<std::size_t>(k));
  gsl_blas_dgemm(CblasTrans, CblasNoTrans, 1.0, jac, jac, 0.0, hess);
  for (int j = 0; j < k; ++j) {
    double& d = *gsl_matrix_ptr(hess, static_cast<std::size_t>(j), static_cast<std::size_t>(j));
    d += hessian_ridge * d;
  }
  f.fitted = false;
  f.log_evidence = -std::numeric_limits<double>::infinity();
  if (gsl_linalg_cholesky_decomp1(hess) == GSL_SUCCESS) {
    double logdet = 0.0;
    for (int j = 0; j < k; ++j)
      logdet += 2.0 * std::log(gsl_matrix_get(hess, static_cast<std::size_t>(j), static_cast<std::size_t>(j)));
    gsl_linalg_cholesky_invert(hess);
    double z = -0.5 * f.chisq + 0.5 * k * std::log(2.0 * pi) - 0.5 * logdet;
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b)
        f.cov[static_cast<std::size_t>(a * species_max_parameters + b)] =
            gsl_matrix_get(hess, static_cast<std::size_t>(a), static_cast<std::size_t>(b));
    for (int j = 0; j < k; ++j) {
      f.sd[static_cast<std::size_t>(j)] =
          std::sqrt(gsl_matrix_get(hess, static_cast<std::size_t>(j), static_cast<std::size_t>(j)));
      z += log_gaussian_share(f.p[static_cast<std::size_t>(j)], f.sd[static_cast<std::size_t>(j)], lo[j], hi[j]);
      z -= std::log(hi[j] - lo[j]);
    }
    // Components are interchangeable: nc! labellings are one model.
    for (int c = 2; c <= model_components(f.model); ++c) z += std::log(static_cast<double>(c));
    if (std::isfinite(logdet)) {
      f.fitted = true;
      f.log_evidence = z;
    }
  }
  gsl_matrix_free(hess);
  gsl_matrix_free(jac);
}

}  // namespace

void component_fraction(const species_fit& f, int c, double& fraction, double& sd) {
  const int nc = model_components(f.model), per = component_parameters(f.model);
  double total = 0.0;
  for (int i = 0; i < nc; ++i) total += f.p[static_cast<std::size_t>(i * per)];
  fraction = sd = 0.0;
  if (!(total > 0.0)) return;
  fraction = f.p[static_cast<std::size_t>(c * per)] / total;
  double var = 0.0;
  for (int i = 0; i < nc; ++i)
    for (int j = 0; j < nc; ++j)
      var += ((i == c) - fraction) / total * (((j == c) - fraction) / total) *
             f.cov[static_cast<std::size_t>(i * per * species_max_parameters + j * per)];
  sd = std::sqrt(std::max(var, 0.0));
}

namespace {

// One fit from every start of every model ms[0..nm-1], on the analysis'
// threads, each into its own entry: fits[i][s] is model i's from start s
// (its chi-square, its parameters).
struct start_fit {
  double chisq = 0;
  std::array<double, species_max_parameters> p{};
};

void fit_all_starts(const species_points& sp, const species_model* ms, int nm,
                    std::vector<std::vector<start_fit>>& fits) {
  // GSL's default handler aborts the program; here every failure is a return value.
  gsl_set_error_handler_off();
  std::vector<std::vector<std::array<double, species_max_parameters>>> from(static_cast<std::size_t>(nm));
  std::vector<std::pair<int, int>> items;  // (model, start)
  fits.assign(static_cast<std::size_t>(nm), {});
  for (int i = 0; i < nm; ++i) {
    from[static_cast<std::size_t>(i)] = starts(sp, ms[i]);
    fits[static_cast<std::size_t>(i)].resize(from[static_cast<std::size_t>(i)].size());
    for (std::size_t s = 0; s < from[static_cast<std::size_t>(i)].size(); ++s) items.emplace_back(i, static_cast<int>(s));
  }
  parallel_for(0, static_cast<int>(items.size()) - 1, [&](int n) {
    const auto [i, st] = items[static_cast<std::size_t>(n)];
    start_fit& f = fits[static_cast<std::size_t>(i)][static_cast<std::size_t>(st)];
    f.chisq = fit_from(sp, ms[i], from[static_cast<std::size_t>(i)][static_cast<std::size_t>(st)].data(), f.p.data());
  });
}

// The model's fit from the best of its starts (the first of equal
// chi-squares), its evidence and its flags.
void finish_fit(const species_points& sp, species_model m, const std::vector<start_fit>& fits, species_fit& out) {
  out = species_fit{};
  out.model = m;
  out.k = fitted_parameter_count(sp, m);
  out.triplet = sp.fitted_triplet;
  out.chisq = std::numeric_limits<double>::infinity();
  out.log_evidence = -std::numeric_limits<double>::infinity();
  for (const start_fit& f : fits) {
    if (f.chisq < out.chisq) {
      out.chisq = f.chisq;
      std::copy(f.p.begin(), f.p.begin() + out.k, out.p.begin());
    }
  }
  if (!std::isfinite(out.chisq)) return;
  order_components(m, out.p.data());
  laplace(sp, out);
  if (!out.fitted) return;
  for (int j = 0; j < out.k; ++j) {
    double lo, hi;
    prior_range(sp, kind_of_parameter(m, j), lo, hi);
    const double v = out.p[static_cast<std::size_t>(j)], sd = out.sd[static_cast<std::size_t>(j)];
    if (v - lo < bound_margin * (hi - lo) || hi - v < bound_margin * (hi - lo)) out.on_bound = true;
    if (!(sd <= hi - lo)) out.loose = true;
  }
  for (int c = 0; c < model_components(m) && model_components(m) > 1; ++c) {
    double fr, sd;
    component_fraction(out, c, fr, sd);
    if (!(sd <= 1.0)) out.loose = true;
    const int a = c * component_parameters(m);
    if (!(out.p[static_cast<std::size_t>(a)] > weak_sds * out.sd[static_cast<std::size_t>(a)])) out.weak = true;
  }
  if (sp.fitted_triplet)
    out.drift = !(out.p[static_cast<std::size_t>(out.k - 1)] < out.p[1] - std::log10(triplet_below_diffusion));
  out.counted = !out.on_bound && !out.loose && !out.weak && !out.drift;
}

}  // namespace

void fit_species_model(const species_points& sp, species_model m, species_fit& out) {
  std::vector<std::vector<start_fit>> fits;
  fit_all_starts(sp, &m, 1, fits);
  finish_fit(sp, m, fits[0], out);
}

bool offered_triplet_priors(species_points& sp, double per_second) {
  int below = 0;
  for (int i = 1; i <= sp.n; ++i)
    if (sp.t[i] > 0.0 && sp.t[i] < offered_triplet_max_s * per_second) ++below;
  if (below < offered_triplet_min_points) return false;
  sp.tlo = std::log10(offered_triplet_min_s * per_second);
  sp.thi = std::log10(offered_triplet_max_s * per_second);
  sp.trip_hi = offered_triplet_max_fraction;
  return true;
}

void count_species(const species_points& sp, species_count& out, bool offer_triplet) {
  out = species_count{};
  out.n = sp.n;
  out.triplet_offered = offer_triplet;
  species_points with;
  if (offer_triplet) {
    assert(!sp.fitted_triplet && sp.model.trip == 0.0f && sp.tlo < sp.thi);
    with = sp;
    with.fitted_triplet = true;
  }
  // Every model's starts at once (and those of its variant with the
  // triplet term), then each model's fit from its own.
  species_model ms[species_model_count];
  for (int i = 0; i < species_model_count; ++i) ms[i] = static_cast<species_model>(i);
  std::vector<std::vector<start_fit>> fits, fits_t;
  fit_all_starts(sp, ms, species_model_count, fits);
  if (offer_triplet) fit_all_starts(with, ms, species_model_count, fits_t);
  double top = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < species_model_count; ++i) {
    species_fit& f = out.fits[static_cast<std::size_t>(i)];
    finish_fit(sp, ms[i], fits[static_cast<std::size_t>(i)], f);
    if (offer_triplet) {
      species_fit ft;
      finish_fit(with, ms[i], fits_t[static_cast<std::size_t>(i)], ft);
      // The mean of the counted variants' evidence, ln((Z + Zt) / 2).
      const double none = -std::numeric_limits<double>::infinity();
      const double z0 = f.counted ? f.log_evidence : none, z1 = ft.counted ? ft.log_evidence : none;
      const double zmax = std::max(z0, z1);
      if (std::isfinite(zmax)) {
        const double z = zmax + std::log(0.5 * (std::exp(z0 - zmax) + std::exp(z1 - zmax)));
        const double share = std::exp(z1 - std::log(2.0) - z);
        if (z1 > z0) f = ft;
        f.log_evidence = z;
        f.triplet_share = share;
      }
    }
    if (f.counted) top = std::max(top, f.log_evidence);
  }
  // The most probable model among the counted; with none counted, the one
  // of the highest evidence, for the console only.
  for (int i = 1; i < species_model_count; ++i) {
    const species_fit& f = out.fits[static_cast<std::size_t>(i)];
    const species_fit& b = out.fits[static_cast<std::size_t>(out.best)];
    if (f.counted > b.counted || (f.counted == b.counted && f.log_evidence > b.log_evidence)) out.best = i;
  }
  if (!std::isfinite(top)) return;
  double total = 0.0;
  for (species_fit& f : out.fits) total += f.counted ? std::exp(f.log_evidence - top) : 0.0;
  double by_count[4] = {0, 0, 0, 0};
  for (int i = 0; i < species_model_count; ++i) {
    species_fit& f = out.fits[static_cast<std::size_t>(i)];
    f.probability = f.counted ? std::exp(f.log_evidence - top) / total : 0.0;
    by_count[model_components(f.model)] += f.probability;
  }
  out.count = 1;
  for (int c = 2; c <= 3; ++c)
    if (by_count[c] > by_count[out.count]) out.count = c;
  out.count_probability = by_count[out.count];
}

double nested_f_probability(double chisq_small, int k_small, double chisq_big, int k_big, int n) {
  const int extra = k_big - k_small, dof = n - k_big;
  // The negated comparison also catches a NaN chi-square.
  if (extra <= 0 || dof <= 0 || !(chisq_big > 0.0) || !std::isfinite(chisq_small) || !std::isfinite(chisq_big))
    return 1.0;
  // With chi-squares 120 and 100, 2 and 4 parameters and n = 104, F = (20 / 2) / (100 / 100) = 10.
  const double f = ((chisq_small - chisq_big) / extra) / (chisq_big / dof);
  return f > 0.0 ? gsl_cdf_fdist_Q(f, extra, dof) : 1.0;
}
