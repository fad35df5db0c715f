/*
 * Splits rows into bins and averages a curve over them; reduce_curve takes the bin count and row
 * ends that lag_bins gives, so both must work on the same lag grid.
 */
#include "import/reduce_lags.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "import/curve_build.h"

int lag_bins(const dvec& t, int n, int max_points, lvec& bin_end) {
  assert(max_points >= 2 && n >= 1);
  bin_end = lvec(1, std::min(n, max_points));
  if (n <= max_points) {
    for (int i = 1; i <= n; ++i) bin_end[i] = i;
    return n;
  }
  const double span = std::log(t[n] / t[1]);
  int nb = 0, last_index = 0;
  for (int i = 1; i <= n; ++i) {
    const double x = max_points * std::log(t[i] / t[1]) / span;
    // With max_points = 4 and lags 1, 2, 30, 300, 10000, x is 0, 0.30, 1.48, 2.48 and 4; the
    // indices are 1, 1, 2, 3, 4 and the bins end at rows 2, 3, 4, 5.
    const int index = i == n ? max_points : std::clamp(static_cast<int>(std::floor(x)) + 1, 1, max_points);
    if (index != last_index) ++nb;  // rows are in order: a new index opens the next bin
    assert(nb <= max_points);
    bin_end[nb] = i;
    last_index = index;
  }
  return nb;
}

curve reduce_curve(const curve& c, int nb, const lvec& bin_end) {
  curve r = curve_like(c, nb);
  r.nvalid = nb;
  const bool has_sd = c.sd.size() > 0;
  if (has_sd) r.sd = dvector(1, nb);
  r.first_usable = 0;
  int from = 1;
  for (int b = 1; b <= nb; ++b) {
    const int to = bin_end[b], m = to - from + 1;
    double st = 0.0, sg = 0.0, sv = 0.0;
    for (int i = from; i <= to; ++i) {
      st += c.t[i];
      sg += c.g[i];
      if (has_sd) sv += c.sd[i] * c.sd[i];
    }
    r.t[b] = st / m;
    r.g[b] = sg / m;
    if (has_sd) r.sd[b] = std::sqrt(sv) / m;
    r.line[b] = c.line[from];
    // A bin that straddles first_usable is passed over: if that is row 3 and bin 1 holds rows 1 to
    // 3, bin 2 is the first usable one.
    if (r.first_usable == 0 && from >= c.first_usable) r.first_usable = b;
    from = to + 1;
  }
  if (r.first_usable == 0) r.first_usable = nb;
  return r;
}
