// Test helper: fitted points written out by hand, for the tests that check
// a sum over the points against its definition.
#pragma once

#include <vector>

#include "analysis/fit_points.h"

// n = w.size() points over ma = a[0].size() grid points: point i has the
// row a[i - 1] of A, the weight w[i - 1] and the value d[i - 1].
inline fit_points points_of(const std::vector<std::vector<double>>& a, const std::vector<double>& w,
                            const std::vector<double>& d) {
  fit_points fp;
  fp.n = static_cast<int>(w.size());
  fp.ma = static_cast<int>(a.front().size());
  fp.a = dmatrix(1, fp.n, 1, fp.ma);
  fp.w = dvector(1, fp.n);
  fp.d = dvector(1, fp.n);
  for (int i = 1; i <= fp.n; ++i) {
    for (int k = 1; k <= fp.ma; ++k) fp.a[i][k] = a[i - 1][k - 1];
    fp.w[i] = w[i - 1];
    fp.d[i] = d[i - 1];
  }
  return fp;
}

// Five points of uneven weights and falling values, with the rows a[0..4].
inline fit_points five_points(const std::vector<std::vector<double>>& a) {
  return points_of(a, {2.5e3, 4.1e3, 3.3e3, 1.9e3, 7.7e3}, {0.52, 0.33, 0.19, 0.081, 0.022});
}
