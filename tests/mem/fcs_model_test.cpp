#include "mem/fcs_model.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "one_based.h"

namespace {

// One grid point, one set of two positions: position 2 at lag t.
struct kernel_case {
  const char* name;
  float t, tau, kstr, trip, tautrip, amp;
  double kernel;  // expected model term per unit amplitude, worked by hand
};

const float ln2 = 0.693147181f;

const kernel_case kernel_cases[] = {
    // (1 + 1) sqrt(1 + 1): 1 / (2 sqrt 2)
    {"equal_times_kstr_1", 2.385e-4f, 2.385e-4f, 1.0f, 0.0f, 1.0f, 0.75f, 0.35355339059},
    // kstr enters squared: (1 + 3) sqrt(1 + 0.25 * 3)
    {"kstr_squared_times_t", 3e-3f, 1e-3f, 0.5f, 0.0f, 1.0f, 1.5f, 1.0 / (4.0 * std::sqrt(1.75))},
    {"kstr_zero", 9e-3f, 1e-3f, 0.0f, 0.0f, 1.0f, 2.385f, 0.1},
    // exp(-t/tautrip) = 1/2: factor 0.8 + 0.2 * 0.5
    {"triplet_half_decay", 1e-3f, 1e-3f, 0.0f, 0.2f, 1e-3f / ln2, 1.0f, 0.5 * 0.9},
    {"trip_one_is_pure_decay", 1e-3f, 1e-3f, 0.0f, 1.0f, 1e-3f, 0.37f, 0.5 * std::exp(-1.0)},
    {"negative_trip_applied", 1e-3f, 1e-3f, 0.0f, -0.5f, 1e-3f / ln2, 1.0f, 0.5 * 1.25},
    {"lag_zero_inside_set", 0.0f, 1e-3f, 0.3f, 0.3f, 1e-3f, 0.6f, 1.0},
    // Limits where the formula has no value of its own.
    {"grid_value_zero", 1e-3f, 0.0f, 0.2f, 0.0f, 1.0f, 0.5f, 0.0},
    {"grid_value_zero_at_lag_zero", 0.0f, 0.0f, 0.2f, 0.0f, 1.0f, 0.5f, 1.0},
    {"tautrip_zero", 1e-3f, 1e-3f, 0.0f, 0.2f, 0.0f, 0.5f, 0.5 * 0.8},
    {"tautrip_zero_at_lag_zero", 0.0f, 1e-3f, 0.2f, 0.2f, 0.0f, 0.5f, 1.0},
    {"grid_value_and_tautrip_zero", 1e-3f, 0.0f, 0.2f, 0.2f, 0.0f, 0.5f, 0.0},
    {"beyond_the_pole", -2e-3f, 1e-3f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0},
    {"at_the_pole", -1e-3f, 1e-3f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0},
    {"no_real_square_root", -0.5e-3f, 1e-3f, 2.0f, 0.0f, 1.0f, 0.5f, 0.0},
    {"negative_grid_value_at_the_pole", 1e-3f, -1e-3f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0},
    // Defined (finite, positive denominator) although unphysical: as written.
    {"negative_time_before_the_pole", -0.5e-3f, 1e-3f, 0.5f, 0.0f, 1.0f, 0.5f,
     1.0 / (0.5 * std::sqrt(1.0 - 0.125))},
    // exp(+t/|tautrip|) beyond the float range: no finite term.
    {"negative_time_triplet_overflow", -0.5e-3f, 1e-3f, 0.0f, 0.5f, 1e-6f, 0.5f, 0.0},
};

class FcsModelKernel : public ::testing::TestWithParam<kernel_case> {};

TEST_P(FcsModelKernel, TermAndResponse) {
  const kernel_case& c = GetParam();
  fvec time = vector(1, 2), amp = vector(1, 1), tau = vector(1, 1), calc = vector(1, 2);
  fmat resp = matrix(1, 1, 1, 2);
  i16vec npts = ivector(1, 1);
  npts[1] = 2;
  time[1] = 5.0f;  // never read
  time[2] = c.t;
  amp[1] = c.amp;
  tau[1] = c.tau;
  fcs_model(time, 1, 1, npts, amp, tau, calc, resp, fcs_constants{c.kstr, c.trip, c.tautrip});
  // A few float roundings (term, triplet factor, response quotient).
  const double tol = 4 * FLT_EPSILON * c.kernel;
  EXPECT_NEAR(calc[2], c.amp * c.kernel, tol * c.amp);
  EXPECT_NEAR(resp[1][2], c.kernel, tol);
  EXPECT_TRUE(std::isfinite(calc[2]) && std::isfinite(resp[1][2]));
  EXPECT_EQ(calc[1], c.amp);
  EXPECT_EQ(resp[1][1], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, FcsModelKernel, ::testing::ValuesIn(kernel_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three sets of 3, 0 and 4 points on one time axis; grid point 2 has
// amplitude exactly 0.
class FcsModelLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    npts = counts({3, 0, 4});
    time = floats({std::numeric_limits<float>::quiet_NaN(), 1e-5f, 3.3e-4f, 2.1e-2f});  // lag zero is not read
    tau = floats({1e-4f, 1e-3f, 1e-2f});
    amp = floats({0.6f, 0.0f, -0.1f});
    calc = vector(1, 7);
    resp = matrix(1, 3, 1, 7);
    for (int f = 1; f <= 7; ++f) {
      calc[f] = std::numeric_limits<float>::quiet_NaN();
      for (int k = 1; k <= 3; ++k) resp[k][f] = std::numeric_limits<float>::quiet_NaN();
    }
    fcs_model(time, 3, 3, npts, amp, tau, calc, resp, fcs_constants{0.2f, 0.15f, 2e-5f});
  }
  i16vec npts;
  fvec time, tau, amp, calc;
  fmat resp;
};

TEST_F(FcsModelLayout, FirstPointOfEverySetIsLagZero) {
  // Set 2 is empty, so set 3 starts at global point 4.
  for (int f : {1, 4}) {
    SCOPED_TRACE("point " + std::to_string(f));
    EXPECT_EQ(calc[f], 0.6f + 0.0f + -0.1f);  // negative amplitudes included
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(resp[k][f], 1.0f);
  }
}

TEST_F(FcsModelLayout, SetsShareOneTimeAxis) {
  EXPECT_EQ(calc[2], calc[5]);
  EXPECT_EQ(calc[3], calc[6]);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(resp[k][3], resp[k][6]);
  EXPECT_NE(calc[7], calc[6]);  // position 4 reads time[4]
}

TEST_F(FcsModelLayout, ZeroAmplitudeHasNoResponseAfterLagZero) {
  for (int f : {2, 3, 5, 6, 7}) EXPECT_EQ(resp[2][f], 0.0f) << "point " << f;
  EXPECT_GT(resp[3][7], 0.0f);  // a negative amplitude keeps its kernel
}

TEST_F(FcsModelLayout, EveryElementIsWritten) {
  for (int f = 1; f <= 7; ++f) {
    EXPECT_TRUE(std::isfinite(calc[f])) << f;
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(std::isfinite(resp[k][f])) << k << "," << f;
  }
}

TEST(FcsModel, SumIsThirtyTwoBitInGridOrder) {
  // 1e8 + 1 is 1e8 in float: a 32-bit running sum in grid order ends at 0,
  // a double sum (or another order) would give 1.
  fvec time = vector(1, 2), amp = vector(1, 3), tau = vector(1, 3), calc = vector(1, 2);
  fmat resp = matrix(1, 3, 1, 2);
  i16vec npts = ivector(1, 1);
  npts[1] = 2;
  time[2] = 0.0f;  // kernel 1 at position 2 too
  amp[1] = 1e8f;
  amp[2] = 1.0f;
  amp[3] = -1e8f;
  for (int k = 1; k <= 3; ++k) tau[k] = 1e-3f;
  fcs_model(time, 1, 3, npts, amp, tau, calc, resp, fcs_constants{0.2f, 0.0f, 1.0f});
  EXPECT_EQ(calc[1], 0.0f);
  EXPECT_EQ(calc[2], 0.0f);
}

TEST(FcsModel, NoGridPointsGiveZeroModel) {
  fvec time = vector(1, 3), amp = vector(1, 0), tau = vector(1, 0), calc = vector(1, 3);
  fmat resp = matrix(1, 0, 1, 3);
  i16vec npts = ivector(1, 1);
  npts[1] = 3;
  time[2] = 1e-4f;
  time[3] = 1e-3f;
  calc[1] = calc[2] = calc[3] = 9.0f;
  fcs_model(time, 1, 0, npts, amp, tau, calc, resp, fcs_constants{0.2f, 0.1f, 1e-6f});
  for (int f = 1; f <= 3; ++f) EXPECT_EQ(calc[f], 0.0f);
}

}  // namespace
