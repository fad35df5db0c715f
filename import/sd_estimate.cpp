#include "import/sd_estimate.h"

#include <algorithm>
#include <cmath>

#include "import/text_file.h"

namespace {

constexpr int fit_neighbours = 24;  // rows in each local fit at least (row i left out): 3 octaves of an 8-per-octave grid
constexpr double fit_span = 2.8284271;  // and every row within 1.5 octaves (2^1.5) on either side
constexpr int fit_degree = 3;       // degree of the local polynomial in ln t
constexpr int smooth_half = 4;       // the variance is averaged over i-4..i+4
constexpr double sd_floor_fraction = 1e-3;
constexpr double no_scatter_fraction = 1e-9;  // scatter below this share of |G| is rounding, not noise

constexpr int max_terms = 4;

// Solves the m x m system a x = b (m <= 4; Gaussian elimination with partial
// pivoting); false when a is singular.
bool solve(int m, double a[max_terms][max_terms], double b[max_terms], double x[max_terms]) {
  int p[max_terms] = {0, 1, 2, 3};
  for (int k = 0; k < m; ++k) {
    int best = k;
    for (int i = k + 1; i < m; ++i)
      if (std::fabs(a[p[i]][k]) > std::fabs(a[p[best]][k])) best = i;
    std::swap(p[k], p[best]);
    if (std::fabs(a[p[k]][k]) < 1e-300) return false;
    for (int i = k + 1; i < m; ++i) {
      const double f = a[p[i]][k] / a[p[k]][k];
      for (int j = k; j < m; ++j) a[p[i]][j] -= f * a[p[k]][j];
      b[p[i]] -= f * b[p[k]];
    }
  }
  for (int k = m - 1; k >= 0; --k) {
    double s = b[p[k]];
    for (int j = k + 1; j < m; ++j) s -= a[p[k]][j] * x[j];
    x[k] = s / a[p[k]][k];
  }
  return true;
}

// Mean over i-4..i+4 within lo..hi, then square root.
void smooth_sqrt(const dvec& var, int lo, int hi, dvec& sd) {
  for (int i = lo; i <= hi; ++i) {
    double s = 0.0;
    int k = 0;
    for (int j = std::max(lo, i - smooth_half); j <= std::min(hi, i + smooth_half); ++j) {
      s += var[j];
      ++k;
    }
    sd[i] = std::sqrt(s / k);
  }
}

}  // namespace

void scatter_sd(const curve& c, int first, int last, dvec& sd) {
  dvec var = dvector(first, last);
  for (int i = first; i <= last; ++i) {
    // The rows within 1.5 octaves on each side, and at least the 24 nearest
    // (12 on each side, shifted at the window's ends).
    int lo = i - fit_neighbours / 2;
    int hi = i + fit_neighbours / 2;
    if (lo < first) {
      hi += first - lo;
      lo = first;
    }
    if (hi > last) {
      lo -= hi - last;
      hi = last;
    }
    lo = std::max(lo, first);
    while (lo > first && c.t[lo - 1] >= c.t[i] / fit_span) --lo;
    while (hi < last && c.t[hi + 1] <= c.t[i] * fit_span) ++hi;
    // Normal equations of g = b0 + b1 x + ... with x = ln(t_j / t_i).
    const int m = fit_degree + 1;
    double a[max_terms][max_terms] = {}, b[max_terms] = {};
    for (int j = lo; j <= hi; ++j) {
      if (j == i) continue;
      const double x = std::log(c.t[j] / c.t[i]);
      double pw[max_terms] = {1.0, x, x * x, x * x * x};
      for (int r = 0; r < m; ++r) {
        for (int q = 0; q < m; ++q) a[r][q] += pw[r] * pw[q];
        b[r] += pw[r] * c.g[j];
      }
    }
    double a2[max_terms][max_terms];
    for (int r = 0; r < m; ++r)
      for (int q = 0; q < m; ++q) a2[r][q] = a[r][q];
    double coef[max_terms] = {}, e1[max_terms] = {1.0, 0.0, 0.0, 0.0}, h[max_terms] = {};
    if (!solve(m, a, b, coef) || !solve(m, a2, e1, h)) {
      var[i] = 0.0;
      continue;
    }
    // At x = 0 the prediction is b0; its variance factor is ((X'X)^-1)_00 = h[0].
    const double resid = c.g[i] - coef[0];
    var[i] = resid * resid / (1.0 + h[0]);
  }
  dvec s = dvector(first, last);
  smooth_sqrt(var, first, last, s);
  std::vector<double> vals;
  for (int i = first; i <= last; ++i) vals.push_back(s[i]);
  std::nth_element(vals.begin(), vals.begin() + static_cast<long>(vals.size() / 2), vals.end());
  const double med = vals[vals.size() / 2];
  double gmax = 0.0;
  for (int i = first; i <= last; ++i) gmax = std::max(gmax, std::fabs(c.g[i]));
  if (!(med > no_scatter_fraction * gmax))
    import_fail(c.source, c.line[first],
                c.name + ": the curve has no scatter to estimate an SD from; expected measured data "
                         "(or give the SD with --sd VALUE)");
  const double floor = sd_floor_fraction * med;
  for (int i = 1; i <= c.n; ++i) {
    const int k = std::clamp(i, first, last);
    sd[i] = std::max(s[k], floor);
  }
}

void repeat_sd(const std::vector<const curve*>& reps, int rows, dvec& sd) {
  const int n = static_cast<int>(reps.size());
  dvec var = dvector(1, rows);
  for (int i = 1; i <= rows; ++i) {
    double m = 0.0;
    for (const curve* c : reps) m += c->g[i];
    m /= n;
    double s = 0.0;
    for (const curve* c : reps) s += (c->g[i] - m) * (c->g[i] - m);
    var[i] = s / (n - 1);
  }
  smooth_sqrt(var, 1, rows, sd);
  double mx = 0.0;
  for (int i = 1; i <= rows; ++i) mx = std::max(mx, sd[i]);
  if (!(mx > 0.0))
    import_fail(reps.front()->source, 0,
                reps.front()->name + ": the repeats are identical at every lag; expected independent measurements");
  // A row where the repeats agree by chance keeps a small positive SD.
  std::vector<double> vals;
  for (int i = 1; i <= rows; ++i) vals.push_back(sd[i]);
  std::nth_element(vals.begin(), vals.begin() + static_cast<long>(vals.size() / 2), vals.end());
  const double floor = sd_floor_fraction * std::max(vals[vals.size() / 2], mx * sd_floor_fraction);
  for (int i = 1; i <= rows; ++i) sd[i] = std::max(sd[i], floor);
}
