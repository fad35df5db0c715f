#include "analysis/maxent_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/dense_symmetric.h"
#include "analysis/peak_regions.h"
#include "numeric/numeric_fatal.h"

namespace {

// Bisection in log alpha stops when the bracket is this narrow (relative),
// or after the step limit: 2^-64 of the widest bracket the search forms.
constexpr double alpha_rel_tol = 1e-13;
constexpr int alpha_max_steps = 200;
// Downward bracket search: each try divides alpha by this.
constexpr double alpha_widen = 1e3;

// c_k of the covariance kind at alpha.
double weight(covariance_kind kind, double alpha, double lambda) {
  const double s = alpha + lambda;
  return kind == covariance_kind::posterior ? 1.0 / s : lambda / (s * s);
}

// y = U^T D^1/2 g restricted to the positive points.
void project(const lambda_spectrum& sp, const dvec& g, dvec& y) {
  // g at the positive points gathered once; the products keep their order.
  std::vector<double> gp(static_cast<std::size_t>(sp.p));
  for (int i = 1; i <= sp.p; ++i) gp[static_cast<std::size_t>(i - 1)] = g[sp.index[i]];
  const double* root = sp.root.data();
  for (int k = 1; k <= sp.p; ++k) {
    const double* u = sp.u[k].data();
    double s = 0.0;
    for (int i = 0; i < sp.p; ++i) s += u[i] * root[i] * gp[static_cast<std::size_t>(i)];
    y[k] = s;
  }
}

}  // namespace

double maxent_entropy(int ma, const dvec& f, double m) {
  double s = 0.0;
  for (int i = 1; i <= ma; ++i) s += f[i] > 0.0 ? f[i] - m - f[i] * std::log(f[i] / m) : -m;
  return s;
}

void lambda_spectrum_of(int ma, const dvec& f, const dmat& b, lambda_spectrum& sp) {
  int p = 0;
  for (int i = 1; i <= ma; ++i)
    if (f[i] > 0.0) ++p;
  sp.p = p;
  sp.index = ivector(1, p);
  sp.root = dvector(1, p);
  sp.lambda = dvector(1, p);
  sp.u = dmatrix(1, p, 1, p);
  p = 0;
  for (int i = 1; i <= ma; ++i)
    if (f[i] > 0.0) {
      ++p;
      sp.index[p] = static_cast<std::int16_t>(i);
      sp.root[p] = std::sqrt(f[i]);
    }
  const double* root = sp.root.data();
  for (int i = 1; i <= sp.p; ++i) {
    const double* bi = b[sp.index[i]].data();  // column c at bi[c - 1]
    double* ui = sp.u[i].data();
    for (int j = 0; j < sp.p; ++j) ui[j] = root[i - 1] * bi[sp.index[j + 1] - 1] * root[j];
  }
  if (!symmetric_eigen(sp.p, sp.u, sp.lambda)) numeric_fatal("no convergence of the eigen-solver in maxent_stats");
  // B is positive semi-definite; a negative eigenvalue is rounding.
  for (int k = 1; k <= sp.p; ++k)
    if (!(sp.lambda[k] > 0.0)) sp.lambda[k] = 0.0;
}

double good_measurements(const lambda_spectrum& sp, double alpha) {
  double g = 0.0;
  for (int k = 1; k <= sp.p; ++k) g += sp.lambda[k] / (alpha + sp.lambda[k]);
  return g;
}

double classic_alpha(const lambda_spectrum& sp, double S) {
  int informative = 0;
  for (int k = 1; k <= sp.p; ++k)
    if (sp.lambda[k] > 0.0) ++informative;
  if (!(S < 0.0) || informative == 0) return 0.0;
  // h(alpha) = -2 alpha S - G(alpha) grows with alpha. G < informative, so
  // h(hi) > 0 at hi = informative / (-2S); lo is pushed down until h < 0.
  auto h = [&](double alpha) { return -2.0 * alpha * S - good_measurements(sp, alpha); };
  double hi = informative / (-2.0 * S);
  double lo = hi;
  while (h(lo) >= 0.0) {
    lo /= alpha_widen;
    if (!(lo > 0.0)) return 0.0;  // no root above the smallest double: nothing measured
  }
  for (int step = 0; step < alpha_max_steps && hi - lo > alpha_rel_tol * hi; ++step) {
    const double mid = std::sqrt(lo * hi);
    if (h(mid) < 0.0)
      lo = mid;
    else
      hi = mid;
  }
  return std::sqrt(lo * hi);
}

double covariance_form(const lambda_spectrum& sp, double alpha, const dvec& g, covariance_kind kind) {
  dvec y = dvector(1, sp.p);
  project(sp, g, y);
  double v = 0.0;
  for (int k = 1; k <= sp.p; ++k) v += weight(kind, alpha, sp.lambda[k]) * y[k] * y[k];
  return v;
}

void covariance_forms(const lambda_spectrum& sp, double alpha, const dvec& g, double& scatter, double& posterior) {
  dvec y = dvector(1, sp.p);
  project(sp, g, y);
  double vs = 0.0, vp = 0.0;
  for (int k = 1; k <= sp.p; ++k) {
    vs += weight(covariance_kind::scatter, alpha, sp.lambda[k]) * y[k] * y[k];
    vp += weight(covariance_kind::posterior, alpha, sp.lambda[k]) * y[k] * y[k];
  }
  scatter = vs;
  posterior = vp;
}

void covariance_matrix(const lambda_spectrum& sp, double alpha, int ma, covariance_kind kind, dmat& c) {
  for (int i = 1; i <= ma; ++i)
    for (int j = 1; j <= ma; ++j) c[i][j] = 0.0;
  for (int i = 1; i <= sp.p; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int k = 1; k <= sp.p; ++k) s += sp.u[k][i] * weight(kind, alpha, sp.lambda[k]) * sp.u[k][j];
      c[sp.index[i]][sp.index[j]] = c[sp.index[j]][sp.index[i]] = sp.root[i] * s * sp.root[j];
    }
}

double maxent_test(const fit_points& fp, const dvec& f, double m) {
  dvec g = dvector(1, fp.ma);
  fit_gradient(fp, f, g);
  double ss = 0.0, ll = 0.0, sl = 0.0;
  for (int i = 1; i <= fp.ma; ++i) {
    if (!(f[i] > 0.0)) continue;
    const double gs = -std::log(f[i] / m);
    ss += f[i] * gs * gs;
    ll += f[i] * g[i] * g[i];
    sl += f[i] * gs * g[i];
  }
  if (!(ss > 0.0) || !(ll > 0.0)) return 1.0;
  // The cosine can round to just beyond +-1 when the gradients are parallel.
  return std::clamp(1.0 - sl / (std::sqrt(ss) * std::sqrt(ll)), 0.0, 2.0);
}

void log_tau(int ma, const fvec& tau, dvec& x) {
  double smallest = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= ma; ++i)
    if (tau[i] > 0.0f && tau[i] < smallest) smallest = tau[i];
  const double floor_x = std::isinf(smallest) ? 0.0 : std::log10(smallest);
  for (int i = 1; i <= ma; ++i) x[i] = tau[i] > 0.0f ? std::log10(static_cast<double>(tau[i])) : floor_x;
}

void peak_gradients(int ma, const dvec& f, const dvec& x, int lo, int hi, dvec& ga, dvec& gf, dvec& gc) {
  double total = 0.0, a = 0.0, ax = 0.0;
  for (int i = 1; i <= ma; ++i) {
    const double fi = f[i] > 0.0 ? f[i] : 0.0;
    total += fi;
    if (i >= lo && i <= hi) {
      a += fi;
      ax += fi * x[i];
    }
  }
  const double mu = ax / a;
  for (int i = 1; i <= ma; ++i) {
    const bool in = i >= lo && i <= hi;
    ga[i] = in ? 1.0 : 0.0;
    gf[i] = (in ? 1.0 / total : 0.0) - a / (total * total);
    gc[i] = in ? (x[i] - mu) / a : 0.0;
  }
}

void result_statistics(const fit_points& fp, const dmat& b, const dvec& f, const fvec& tau, double m,
                       double alpha, maxent_stats& out) {
  const int ma = fp.ma;
  lambda_spectrum sp;
  lambda_spectrum_of(ma, f, b, sp);
  out.entropy = maxent_entropy(ma, f, m);
  out.chisq = fit_chi_square(fp, f);
  out.test = maxent_test(fp, f, m);
  out.alpha = alpha > 0.0 ? alpha : classic_alpha(sp, out.entropy);
  out.alpha_found = out.alpha > 0.0;
  out.good = out.alpha_found ? good_measurements(sp, out.alpha) : 0.0;

  out.sd = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) out.sd[i] = 0.0;
  if (out.alpha_found)
    for (int i = 1; i <= sp.p; ++i) {
      double c = 0.0;
      for (int k = 1; k <= sp.p; ++k) c += sp.u[k][i] * sp.u[k][i] / (out.alpha + sp.lambda[k]);
      out.sd[sp.index[i]] = sp.root[i] * std::sqrt(c);
    }

  i16vec lo = ivector(1, ma), hi = ivector(1, ma);
  out.npeaks = peak_regions(ma, f, lo, hi);
  out.peaks = obvec<peak_stat>(1, out.npeaks);
  dvec x = dvector(1, ma), ga = dvector(1, ma), gf = dvector(1, ma), gc = dvector(1, ma);
  log_tau(ma, tau, x);
  double total = 0.0;
  for (int i = 1; i <= ma; ++i) total += f[i] > 0.0 ? f[i] : 0.0;
  for (int r = 1; r <= out.npeaks; ++r) {
    peak_stat& pk = out.peaks[r];
    pk.lo = lo[r];
    pk.hi = hi[r];
    pk.kind = peak_kind_of(ma, f, pk.lo, pk.hi);
    double a = 0.0, ax = 0.0;
    for (int i = pk.lo; i <= pk.hi; ++i)
      if (f[i] > 0.0) {
        a += f[i];
        ax += f[i] * x[i];
      }
    pk.area = a;
    pk.fraction = a / total;
    pk.centroid = ax / a;
    peak_span(f, x, pk.lo, pk.hi, peak_span_level, pk.span_lo, pk.span_hi);
    if (!out.alpha_found) continue;
    peak_gradients(ma, f, x, pk.lo, pk.hi, ga, gf, gc);
    auto sd = [&](const dvec& g, double& scatter_sd, double& posterior_sd) {
      covariance_forms(sp, out.alpha, g, scatter_sd, posterior_sd);
      scatter_sd = std::sqrt(scatter_sd);
      posterior_sd = std::sqrt(posterior_sd);
    };
    sd(ga, pk.area_sd, pk.area_psd);
    sd(gf, pk.fraction_sd, pk.fraction_psd);
    sd(gc, pk.centroid_sd, pk.centroid_psd);
  }
}
