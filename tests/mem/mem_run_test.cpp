// A whole cycle's worth of MEM steps on a noise-free two-species curve:
// from a flat start the distribution must gather near the two true
// diffusion times, a decade apart.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console_capture.h"
#include "mem/mem_step.h"
#include "synthetic.h"
#include "table_engine.h"

namespace {

struct peak {
  double tau, amp;
};

TEST(MemRun, TwoSpeciesFromFlatStartConcentrateNearTheirTimes) {
  console_capture console;
  const peak fast{1e-4, 0.4}, slow{1e-3, 0.6};
  // 30 grid points over six decades (a factor 1.61 apart), 60 lag positions.
  fcs_case c = make_case({{fast.tau, fast.amp}, {slow.tau, slow.amp}}, 30, 60);
  const float cpar = 1.0f;
  const int sflag = 1, stype = 1, max_iter = 400;

  table_engine engine(c);
  float chisq = 0.0f;
  engine.step(c, chisq, 0, sflag, cpar, 1, stype);
  const float flat = chisq / c.ntot;
  float previous = flat;
  int iter = 1;
  while (iter < max_iter) {
    ++iter;
    engine.step(c, chisq, 0, sflag, cpar, iter, stype);
    const float now = chisq / c.ntot;
    if (now > previous) break;  // a failed step (100 times the entry value) ends the cycle
    ASSERT_LT(now, previous) << "iteration " << iter;
    for (int k = 1; k <= c.ma; ++k) ASSERT_GE(c.amp[k], 0.0f) << "iteration " << iter << ", k = " << k;
    previous = now;
  }
  SCOPED_TRACE("iterations " + std::to_string(iter) + ", chisq per point " + std::to_string(previous));
  EXPECT_GE(iter, 200);                // a few hundred steps
  EXPECT_LT(previous, 1e-5f * flat);  // the fit has come from 7000 per point to well below 1

  // Amplitude within a factor 2 of each true time (two grid points each).
  double near_fast = 0, near_slow = 0, total = 0;
  for (int k = 1; k <= c.ma; ++k) {
    total += c.amp[k];
    const double t = c.tau[k];
    if (t > fast.tau / 2 && t < fast.tau * 2) near_fast += c.amp[k];
    if (t > slow.tau / 2 && t < slow.tau * 2) near_slow += c.amp[k];
  }
  EXPECT_NEAR(total, fast.amp + slow.amp, 0.02);
  EXPECT_GT((near_fast + near_slow) / total, 0.95);
  EXPECT_NEAR(near_fast, fast.amp, 0.05);
  EXPECT_NEAR(near_slow, slow.amp, 0.05);
  // Two separate peaks: something lower lies between them.
  double between = 1e9;
  for (int k = 1; k <= c.ma; ++k)
    if (c.tau[k] > 2 * fast.tau && c.tau[k] < slow.tau / 2) between = std::fmin(between, c.amp[k]);
  EXPECT_LT(between, 0.05 * std::fmin(near_fast, near_slow));
}

}  // namespace
