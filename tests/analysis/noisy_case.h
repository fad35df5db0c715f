// Test helper: a synthetic curve with Gaussian noise, as fitted points and
// B = A^T W A, for the tests of what comes after the cycles.
#pragma once

#include <random>
#include <vector>

#include "analysis/fit_points.h"
#include "synthetic.h"

struct noisy_case {
  fit_points fp;
  dmat b;
  fvec tau;
  double m = 0;
  int ma = 0;
};

// The species over 30 grid points across five decades (1e-6 to 0.1), two
// sets of 60 lags; Gaussian noise of noise_factor times the sigma the
// data carry (3e-3), from seed.
inline noisy_case make_noisy(const std::vector<species>& truth, double noise_factor, unsigned seed) {
  fcs_case c = make_case(truth, 30, 60, 2, 1e-6, 0.3, 1e-6, 0.1, 3e-3f);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int f = 1; f <= c.ntot; ++f)
    c.expt[f] = static_cast<float>(c.expt[f] + noise_factor * c.sigma[f] * noise(rng));
  noisy_case nc;
  nc.ma = c.ma;
  build_fit_points(c.time, c.jx, c.npts, c.fitstart, c.expt, c.sigma, c.ma, c.tau, c.model, nc.fp);
  nc.b = dmatrix(1, c.ma, 1, c.ma);
  normal_matrix(nc.fp, nc.b);
  nc.tau = c.tau;
  nc.m = 0.5 / c.ma;
  return nc;
}
