// Test helper: a small synthetic FCS data set, noise free, made by the
// model itself from a few species, with everything mem_step needs.
#pragma once

#include <cmath>
#include <vector>

#include "mem/fcs_model.h"
#include "numeric/arrays.h"

struct species {
  double tau;  // diffusion time
  double amp;  // amplitude
};

struct fcs_case {
  int jx = 1, ntot = 0, ma = 0, np = 0;
  i16vec npts, fitstart;
  fvec time, expt, calc, sigma, tau, amp;
  fcs_constants model{0.2f, 0.0f, 1e-6f};
};

// np lag positions per set (position 1 is lag 0, then lags log-spaced from
// tmin to tmax), jx identical sets, ma grid points log-spaced from taumin to
// taumax, flat start amp = total/ma, constant sigma, fitstart 1.
inline fcs_case make_case(const std::vector<species>& truth, int ma, int np, int jx = 1, double tmin = 1e-6,
                          double tmax = 1.0, double taumin = 1e-6, double taumax = 1.0, float sigma = 2e-3f) {
  fcs_case c;
  c.jx = jx;
  c.ma = ma;
  c.np = np;
  c.ntot = jx * np;
  c.npts = ivector(1, jx);
  c.fitstart = ivector(1, jx);
  for (int i = 1; i <= jx; ++i) {
    c.npts[i] = static_cast<std::int16_t>(np);
    c.fitstart[i] = 1;
  }
  c.time = vector(1, np);
  c.time[1] = 0.0f;
  for (int j = 2; j <= np; ++j)
    c.time[j] = static_cast<float>(tmin * std::pow(tmax / tmin, double(j - 2) / double(np - 2)));
  c.tau = vector(1, ma);
  for (int k = 1; k <= ma; ++k)
    c.tau[k] = static_cast<float>(taumin * std::pow(taumax / taumin, double(k - 1) / double(ma - 1)));
  c.expt = vector(1, c.ntot);
  c.calc = vector(1, c.ntot);
  c.sigma = vector(1, c.ntot);
  double total = 0.0;
  for (const species& s : truth) total += s.amp;
  const double kstr = c.model.kstr;
  int f = 0;
  for (int i = 1; i <= jx; ++i)
    for (int j = 1; j <= np; ++j) {
      ++f;
      const double t = c.time[j];
      double g = 0.0;
      for (const species& s : truth)
        g += j == 1 ? s.amp : s.amp / ((1 + t / s.tau) * std::sqrt(1 + kstr * kstr * t / s.tau));
      c.expt[f] = static_cast<float>(g);
      c.sigma[f] = sigma;
    }
  c.amp = vector(1, ma);
  for (int k = 1; k <= ma; ++k) c.amp[k] = static_cast<float>(total / ma);
  return c;
}
