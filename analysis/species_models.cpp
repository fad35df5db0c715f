#include "analysis/species_models.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "analysis/fit_points.h"
#include "analysis/lapack_library.h"

namespace {

// One population's share at every node: the normal density of x = log10 tau,
// normalised over the nodes (so over the grid's range).
// Nodes beyond lognormal_reach sd get 0 (exp(-32), below the double's
// resolution of the sum); the rest are the nodes first..last.
constexpr double lognormal_reach = 8.0;
constexpr double ln10 = 2.302585092994045684;

// Fills share at every node so that it sums to 1. With w = 0.1, only nodes within 0.8 decades of
// mu count. If none is in reach, first stays above last and the caller's loop does not run.
void lognormal_weights(const species_points& sp, double mu, double w, dvec& share, int& first, int& last) {
  double s = 0.0;
  first = sp.nq + 1;
  last = 0;
  for (int q = 1; q <= sp.nq; ++q) {
    const double z = (sp.xq[q] - mu) / w;
    share[q] = std::fabs(z) > lognormal_reach ? 0.0 : std::exp(-0.5 * z * z);
    if (share[q] > 0.0) {
      first = std::min(first, q);
      last = q;
    }
    s += share[q];
  }
  // A population far outside the range has no nodes' weight: it adds nothing.
  for (int q = 1; q <= sp.nq; ++q) share[q] = s > 0.0 ? share[q] / s : 0.0;
}

// Adds to g instead of setting it, so components pile up and the caller must clear g beforehand.
void add_species(const species_points& sp, double a, double x, dvec& g) {
  const double tau = std::pow(10.0, x);
  for (int i = 1; i <= sp.n; ++i) g[i] += a * kernel_value(sp.t[i], tau, sp.model);
}

// The same with its derivatives: jac[i][ja] += dg/dA, jac[i][ja + 1] +=
// dg/dx. With r = t/tau and c = kstr^2, k is proportional to
// 1/((1 + r) sqrt(1 + c r)) and dr/dx = -r ln 10, so
//   dk/dx = k r ln 10 (1/(1 + r) + c / (2 (1 + c r))).
void add_species_jacobian(const species_points& sp, double a, double x, int ja, dvec& g, dmat& jac) {
  const double tau = std::pow(10.0, x), c = static_cast<double>(sp.model.kstr) * sp.model.kstr;
  for (int i = 1; i <= sp.n; ++i) {
    const double k = kernel_value(sp.t[i], tau, sp.model);
    const double r = sp.t[i] / tau;
    const double dk = sp.t[i] > 0.0 && k != 0.0 ? k * r * ln10 * (1.0 / (1.0 + r) + c / (2.0 * (1.0 + c * r))) : 0.0;
    g[i] += a * k;
    jac[i][ja] += k;
    jac[i][ja + 1] += a * dk;
  }
}

// The fitted triplet factor (1 - T) + T exp(-t / 10^xt) on g; 1 at lag zero.
void times_triplet(const species_points& sp, double trip, double xt, dvec& g) {
  // Scales whatever g holds, so it must follow the last add_species. With trip = 0.2 and a lag
  // equal to tautrip, the factor is 0.8 + 0.2 exp(-1), about 0.874.
  const double tautrip = std::pow(10.0, xt);
  for (int i = 1; i <= sp.n; ++i)
    if (sp.t[i] > 0.0) g[i] *= (1.0 - trip) + trip * std::exp(-sp.t[i] / tautrip);
}

// The same on g and on the species' columns 1..k-2 of jac, and the factor's
// own columns k-1 (T) and k (xt): dF/dT = e - 1, dF/dxt = T e (t/tautrip)
// ln 10, e = exp(-t/tautrip).
void times_triplet_jacobian(const species_points& sp, double trip, double xt, int k, dvec& g, dmat& jac) {
  const double tautrip = std::pow(10.0, xt);
  for (int i = 1; i <= sp.n; ++i) {
    if (!(sp.t[i] > 0.0)) {
      jac[i][k - 1] = 0.0;
      jac[i][k] = 0.0;
      continue;
    }
    const double e = std::exp(-sp.t[i] / tautrip), factor = (1.0 - trip) + trip * e;
    jac[i][k - 1] = g[i] * (e - 1.0);
    jac[i][k] = g[i] * trip * e * (sp.t[i] / tautrip) * ln10;
    for (int j = 1; j <= k - 2; ++j) jac[i][j] *= factor;
    g[i] *= factor;
  }
}

// The node sums of every point, sum_q kq[i][q] s[q] over the nodes
// first..last, as one product with the kernel's block (BLAS): out[i] for
// one share vector; out[i + n (m - 1)] for m = 1..3 columns of s, the column
// m at s[(m - 1) count] (column-major, count = last - first + 1).
void node_sums(const species_points& sp, int first, int last, const double* s, int columns, double* out) {
  const int count = last - first + 1, n = sp.n, ld = sp.nq;
  if (count <= 0) {
    for (int i = 0; i < n * columns; ++i) out[i] = 0.0;
    return;
  }
  // kq row-major [1..n][1..nq] is, for BLAS, the column-major nq x n matrix
  // K^T; its rows first..last are the block.
  const double* block = sp.kq[1].data() + (first - 1);
  const double one = 1.0, zero = 0.0;
  const int inc = 1;
  if (columns == 1)
    lapack().dgemv("T", &count, &n, &one, block, &ld, s, &inc, &zero, out, &inc, 1);
  else
    lapack().dgemm("T", "N", &n, &columns, &count, &one, block, &ld, s, &count, &zero, out, &n, 1, 1);
}

void add_lognormal(const species_points& sp, double a, double mu, double w, dvec& share, dvec& g) {
  int first, last;
  lognormal_weights(sp, mu, w, share, first, last);
  std::vector<double> sums(static_cast<std::size_t>(sp.n));
  node_sums(sp, first, last, share.data() + (first - 1), 1, sums.data());
  for (int i = 1; i <= sp.n; ++i) g[i] += a * sums[static_cast<std::size_t>(i - 1)];
}

// The same with its derivatives into jac[i][ja..ja+2] (A, mu, w). With
// z_q = (x_q - mu)/w and the shares s_q = e_q / sum e, e_q = exp(-z_q^2/2):
//   ds_q/dmu = s_q (z_q - <z>) / w,  ds_q/dw = s_q (z_q^2 - <z^2>) / w,
// <.> the mean over the shares; so dg/dmu = A (K1 - <z> K0) / w and
// dg/dw = A (K2 - <z^2> K0) / w, K_m = sum_q s_q z_q^m kq[i][q].
void add_lognormal_jacobian(const species_points& sp, double a, double mu, double w, dvec& share, int ja, dvec& g,
                            dmat& jac) {
  int first, last;
  lognormal_weights(sp, mu, w, share, first, last);
  const int count = std::max(0, last - first + 1), n = sp.n;
  std::vector<double> s(3 * static_cast<std::size_t>(count)), k(3 * static_cast<std::size_t>(n));
  double mz = 0.0, mzz = 0.0;
  for (int q = first; q <= last; ++q) {
    const double z = (sp.xq[q] - mu) / w;
    const std::size_t at = static_cast<std::size_t>(q - first);
    s[at] = share[q];
    s[count + at] = share[q] * z;
    s[2 * count + at] = share[q] * z * z;
    mz += s[count + at];
    mzz += s[2 * count + at];
  }
  node_sums(sp, first, last, s.data(), 3, k.data());
  for (int i = 1; i <= n; ++i) {
    const std::size_t at = static_cast<std::size_t>(i - 1);
    const double k0 = k[at], k1 = k[n + at], k2 = k[2 * n + at];
    g[i] += a * k0;
    jac[i][ja] += k0;
    jac[i][ja + 1] += a * (k1 - mz * k0) / w;
    jac[i][ja + 2] += a * (k2 - mzz * k0) / w;
  }
}

}  // namespace

void species_quadrature(species_points& sp) {
  assert(sp.n >= 1 && sp.xhi > sp.xlo);
  sp.gmax = sp.d[1];
  for (int i = 2; i <= sp.n; ++i) sp.gmax = std::max(sp.gmax, sp.d[i]);
  double lo, hi;
  prior_range(sp, parameter_kind::log_tau, lo, hi);
  sp.nq = static_cast<int>(std::ceil((hi - lo) / quadrature_step)) + 1;
  sp.xq = dvector(1, sp.nq);
  const double step = (hi - lo) / (sp.nq - 1);
  for (int q = 1; q <= sp.nq; ++q) sp.xq[q] = lo + (q - 1) * step;
  sp.kq = dmatrix(1, sp.n, 1, sp.nq);
  for (int q = 1; q <= sp.nq; ++q) {
    const double tau = std::pow(10.0, sp.xq[q]);
    for (int i = 1; i <= sp.n; ++i) sp.kq[i][q] = kernel_value(sp.t[i], tau, sp.model);
  }
}

int parameter_count(species_model m) {
  switch (m) {
    case species_model::one_species: return 2;
    case species_model::two_species: return 4;
    case species_model::lognormal: return 3;
    case species_model::two_lognormals: return 6;
    case species_model::three_species: return 6;
  }
  return 0;
}

int fitted_parameter_count(const species_points& sp, species_model m) {
  return parameter_count(m) + (sp.fitted_triplet ? fitted_triplet_parameters : 0);
}

const char* model_label(species_model m) {
  switch (m) {
    case species_model::one_species: return "one species";
    case species_model::two_species: return "two species";
    case species_model::lognormal: return "one log-normal";
    case species_model::two_lognormals: return "two log-normals";
    case species_model::three_species: return "three species";
  }
  return "";
}

const char* model_key(species_model m) {
  switch (m) {
    case species_model::one_species: return "one_species";
    case species_model::two_species: return "two_species";
    case species_model::lognormal: return "one_lognormal";
    case species_model::two_lognormals: return "two_lognormals";
    case species_model::three_species: return "three_species";
  }
  return "";
}

int model_species(species_model m) {
  if (m == species_model::three_species) return 3;
  return m == species_model::one_species || m == species_model::lognormal ? 1 : 2;
}

int model_components(species_model m) { return model_species(m); }

bool model_lognormal(species_model m) { return m == species_model::lognormal || m == species_model::two_lognormals; }

int component_parameters(species_model m) { return model_lognormal(m) ? 3 : 2; }

parameter_kind kind_of_parameter(species_model m, int j) {
  const int own = parameter_count(m);
  if (j == own) return parameter_kind::triplet_fraction;
  if (j == own + 1) return parameter_kind::log_triplet_time;
  const bool lognormal = m == species_model::lognormal || m == species_model::two_lognormals;
  const int per = lognormal ? 3 : 2;
  const int at = j % per;
  return at == 0 ? parameter_kind::amplitude : at == 1 ? parameter_kind::log_tau : parameter_kind::width;
}

const char* parameter_name(parameter_kind kind) {
  switch (kind) {
    case parameter_kind::amplitude: return "amplitude";
    case parameter_kind::log_tau: return "log10_tau";
    case parameter_kind::width: return "width";
    case parameter_kind::triplet_fraction: return "triplet_fraction";
    case parameter_kind::log_triplet_time: return "log10_tautrip";
  }
  return "";
}

void prior_range(const species_points& sp, parameter_kind kind, double& lo, double& hi) {
  switch (kind) {
    case parameter_kind::amplitude:
      lo = 0.0;
      hi = amplitude_range_factor * sp.gmax;
      return;
    case parameter_kind::log_tau:
      lo = sp.xlo - sp.reach;
      hi = sp.xhi + sp.reach;
      return;
    case parameter_kind::width:
      lo = lognormal_min_width;
      hi = lognormal_max_width;
      return;
    case parameter_kind::triplet_fraction:
      lo = 0.0;
      hi = sp.trip_hi;
      return;
    case parameter_kind::log_triplet_time:
      lo = sp.tlo;
      hi = sp.thi;
      return;
  }
}

void model_curve(const species_points& sp, species_model m, const double* p, dvec& g) {
  for (int i = 1; i <= sp.n; ++i) g[i] = 0.0;
  dvec share;
  switch (m) {
    case species_model::one_species:
      add_species(sp, p[0], p[1], g);
      break;
    case species_model::two_species:
      add_species(sp, p[0], p[1], g);
      add_species(sp, p[2], p[3], g);
      break;
    case species_model::lognormal:
      share = dvector(1, sp.nq);
      add_lognormal(sp, p[0], p[1], p[2], share, g);
      break;
    case species_model::two_lognormals:
      share = dvector(1, sp.nq);
      add_lognormal(sp, p[0], p[1], p[2], share, g);
      add_lognormal(sp, p[3], p[4], p[5], share, g);
      break;
    case species_model::three_species:
      add_species(sp, p[0], p[1], g);
      add_species(sp, p[2], p[3], g);
      add_species(sp, p[4], p[5], g);
      break;
  }
  if (sp.fitted_triplet) {
    assert(sp.model.trip == 0.0f);
    const int own = parameter_count(m);
    times_triplet(sp, p[own], p[own + 1], g);
  }
}

void model_jacobian(const species_points& sp, species_model m, const double* p, dvec& g, dmat& jac) {
  const int k = fitted_parameter_count(sp, m);
  for (int i = 1; i <= sp.n; ++i) {
    g[i] = 0.0;
    for (int j = 1; j <= k; ++j) jac[i][j] = 0.0;
  }
  dvec share;
  if (m == species_model::lognormal || m == species_model::two_lognormals) share = dvector(1, sp.nq);
  switch (m) {
    case species_model::one_species:
      add_species_jacobian(sp, p[0], p[1], 1, g, jac);
      break;
    case species_model::two_species:
      add_species_jacobian(sp, p[0], p[1], 1, g, jac);
      add_species_jacobian(sp, p[2], p[3], 3, g, jac);
      break;
    case species_model::lognormal:
      add_lognormal_jacobian(sp, p[0], p[1], p[2], share, 1, g, jac);
      break;
    case species_model::two_lognormals:
      add_lognormal_jacobian(sp, p[0], p[1], p[2], share, 1, g, jac);
      add_lognormal_jacobian(sp, p[3], p[4], p[5], share, 4, g, jac);
      break;
    case species_model::three_species:
      add_species_jacobian(sp, p[0], p[1], 1, g, jac);
      add_species_jacobian(sp, p[2], p[3], 3, g, jac);
      add_species_jacobian(sp, p[4], p[5], 5, g, jac);
      break;
  }
  if (sp.fitted_triplet) {
    assert(sp.model.trip == 0.0f);
    times_triplet_jacobian(sp, p[k - 2], p[k - 1], k, g, jac);
  }
}
