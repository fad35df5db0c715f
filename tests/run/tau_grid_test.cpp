/*
 * Checks the grid that build_tau_grid fills from index 1 to ma: even steps in log10 for spacing 0
 * and in tau itself for spacing 1, with both ends included and tau[0] set to 0. It also checks the
 * line printed for each point.
 */
#include "run/tau_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "console_capture.h"

namespace {

struct grid_case {
  const char* name;
  int ma, spacing;
  float taumin, taumax;
  std::array<float, 4> tau;
};

// The zeros that pad the two-point row are not compared, since the loop stops at ma.
const grid_case grid_cases[] = {
    {"log_decades", 4, 0, 1.0f, 1000.0f, {1, 10, 100, 1000}},
    {"linear_from_zero", 4, 1, 0.0f, 3.0f, {0, 1, 2, 3}},
    {"log_two_points", 2, 0, 0.001f, 2.385f, {0.001f, 2.385f, 0, 0}},
};

class TauGrid : public ::testing::TestWithParam<grid_case> {};

TEST_P(TauGrid, SpansTauminToTaumax) {
  const grid_case& c = GetParam();
  console_capture cap;
  fvec tau = vector(0, 153);
  build_tau_grid(c.ma, c.spacing, c.taumin, c.taumax, tau);
  EXPECT_EQ(tau[0], 0.0f);
  // The tolerance is relative, so an expected 0 must be met exactly.
  for (int i = 1; i <= c.ma; ++i) EXPECT_NEAR(tau[i], c.tau[i - 1], 4e-7 * c.tau[i - 1]) << "i=" << i;
}

INSTANTIATE_TEST_SUITE_P(Table, TauGrid, ::testing::ValuesIn(grid_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TauGrid, PrintsOneLinePerPointWithThePreviousValue) {
  console_capture cap;
  fvec tau = vector(0, 153);
  build_tau_grid(4, 0, 1.0f, 1000.0f, tau);
  EXPECT_EQ(cap.text(),
            "i=1 tau[i]= 1 tau[i-1]=0\ni=2 tau[i]= 10 tau[i-1]=1\n"
            "i=3 tau[i]= 100 tau[i-1]=10\ni=4 tau[i]= 1000 tau[i-1]=100\n");
}

TEST(TauGrid, LogGridIsEvenInLog10) {
  console_capture cap;
  fvec tau = vector(0, 153);
  build_tau_grid(153, 0, 0.01f, 1.0e5f, tau);
  // 0.01 to 1e5 is seven decades, and 153 points have 152 steps between them.
  const double step = 7.0 / 152;
  for (int i = 2; i <= 153; ++i)
    EXPECT_NEAR(std::log10(static_cast<double>(tau[i]) / tau[i - 1]), step, 1e-5) << "i=" << i;
}

}  // namespace
