/*
 * Sums weighted squared residuals, and their derivatives with respect to the amplitudes, over data
 * sets laid end to end. Both public functions take each weight from point_weight, which can stop
 * for a key press in the middle of a sum.
 */
#include "mem/chi_square.h"

#include "mem/mem_messages.h"
#include "platform/console.h"

namespace {

// Smallest amplitude whose grid point enters the derivatives.
constexpr double amp_floor = 1e-8;

// 1/sigma^2 as a float, or 0 after the bad-sigma report and key wait.
float point_weight(int f, float sigma) {
  // Written so that a NaN sigma fails the test too; sigma 0.5 gives weight 4.
  if (sigma > 0.0f) {
    const double s = sigma;
    return static_cast<float>(1.0 / (s * s));
  }
  console_printf(mem_msg::bad_sigma, f, static_cast<double>(sigma));
  console_wait_key();
  return 0.0f;
}

}  // namespace

void chi_square(int jx, const i16vec& npts, const i16vec& fitstart, const fvec& expt, const fvec& calc,
                float& chisq, const fvec& sigma) {
  chisq = 0.0f;  // 32-bit running sum, stored after every point
  int f = 0;
  for (int i = 1; i <= jx; ++i) {
    for (int j = 1; j <= npts[i]; ++j) {
      // Counts skipped points as well, keeping f aligned with the global arrays.
      ++f;
      if (j <= fitstart[i]) continue;
      const double w = point_weight(f, sigma[f]);
      const double d = static_cast<float>(static_cast<double>(expt[f]) - calc[f]);
      chisq = static_cast<float>(chisq + d * d * w);
    }
  }
}

void chi_square_derivatives(int jx, int ma, const i16vec& npts, const i16vec& fitstart, const fvec& expt,
                            const fvec& calc, const fmat& resp, fmat& curv, fvec& gradc, const fvec& amp,
                            const fvec& sigma) {
  int f = 0;
  for (int i = 1; i <= jx; ++i) {
    for (int j = 1; j <= npts[i]; ++j) {
      ++f;
      if (j < fitstart[i]) continue;
      const float w = point_weight(f, sigma[f]);
      const double d = static_cast<float>(static_cast<double>(expt[f]) - calc[f]);
      for (int k = 1; k <= ma; ++k) {
        // Only k is tested: with amp = (0, 2), curv[2][1] is filled while curv[1][1] and gradc[1]
        // gain nothing.
        if (!(amp[k] > amp_floor)) continue;
        const double rw = static_cast<float>(static_cast<double>(resp[k][f]) * w);
        for (int l = 1; l <= k; ++l) curv[k][l] = static_cast<float>(curv[k][l] + 2.0 * rw * resp[l][f]);
        gradc[k] = static_cast<float>(gradc[k] + (-2.0) * d * rw);
      }
    }
  }
  // Runs after all sums, overwriting whatever the upper triangle held.
  for (int k = 2; k <= ma; ++k)
    for (int l = 1; l <= k - 1; ++l) curv[l][k] = curv[k][l];
}
