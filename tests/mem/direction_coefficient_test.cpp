#include "mem/direction_coefficient.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

struct limits_case {
  const char* name;
  float e;
  float dalpha_min;
};

// dalpha_min = e/1000 clipped to [0.001, 0.1].
const limits_case limits_cases[] = {
    {"estimate_5_within_clip", 5.0f, 0.005f},
    {"estimate_500_clipped_to_0p1", 500.0f, 0.1f},
    {"estimate_0p5_raised_to_0p001", 0.5f, 0.001f},
    {"estimate_tiny", 2.385e-13f, 0.001f},
};

class DirectionLimits : public ::testing::TestWithParam<limits_case> {};

TEST_P(DirectionLimits, FromTheEstimate) {
  const limits_case& c = GetParam();
  const dc_limits l = direction_limits(c.e);
  EXPECT_FLOAT_EQ(l.dalpha_min, c.dalpha_min);
  EXPECT_FLOAT_EQ(l.alpha_start, 10 * c.e);
  EXPECT_FLOAT_EQ(l.alpha_max, 1000 * c.e);
  EXPECT_FLOAT_EQ(l.beta_max, 100000 * c.e);
  EXPECT_EQ(l.dbeta, c.e);
  EXPECT_FLOAT_EQ(l.dbeta_min, c.e / 1000);  // not clipped
}

INSTANTIATE_TEST_SUITE_P(Table, DirectionLimits, ::testing::ValuesIn(limits_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DirectionAim, MinimumOfTheModelOrFallback) {
  EXPECT_FLOAT_EQ(direction_aim(100.0f, -4.0f, 2.0f), 100.0f - 4.0f);  // C0 - 0.5 g^2/lam
  EXPECT_FLOAT_EQ(direction_aim(100.0f, 0.0f, 2.0f), 99.9f);           // g = 0: 0.999 C0
  // g so small that the minimum rounds to C0: the fallback too.
  EXPECT_FLOAT_EQ(direction_aim(1e6f, 1e-3f, 1.0f), 0.999f * 1e6f);
}

TEST(AlphaEstimate, LargestTenfoldMultipleOfLamReachingTheAim) {
  // C0 = 100, g = -20, r = 0, lam = 2: x0 = 20/(2 + e) and the model is at
  // most 50 for e <= 4.83; of 2000, 200, 20, 2 the first there is 2.
  EXPECT_FLOAT_EQ(alpha_estimate(100.0f, -20.0f, 0.0f, 2.0f, 50.0f), 2.0f);
  // An aim above C0 - 1 is reached at the very first estimate, 1000 lam.
  EXPECT_FLOAT_EQ(alpha_estimate(100.0f, -20.0f, 0.0f, 2.0f, 99.9f), 2000.0f);
  // g = 0: the model never falls below C0 > aim, so the estimate runs down
  // to the first value below 1e-12 (2385 / 10^16 after tenfold divisions).
  const float e0 = alpha_estimate(50.0f, 0.0f, 3.0f, 2.385f, direction_aim(50.0f, 0.0f, 2.385f));
  EXPECT_NEAR(e0, 2.385e-13f, 1e-5 * 2.385e-13);
}

// The three acceptance conditions at the returned point, recomputed here.
void expect_acceptable(float C0, float g, float r, float lam, float sumf, const dc_result& d) {
  ASSERT_TRUE(d.found);
  const double a = d.alpha, b = d.beta;
  const double x0 = static_cast<float>((a * r - g) / (lam + a));
  const double xb = static_cast<float>((a * r - g) / (lam + b + a));
  const double c0 = static_cast<float>(C0 + g * x0 + 0.5 * lam * x0 * x0);
  const double cb = static_cast<float>(C0 + g * xb + 0.5 * (lam + b) * xb * xb);
  EXPECT_EQ(d.x, static_cast<float>(xb));
  EXPECT_LE(cb, C0);
  EXPECT_GE(c0, d.chi_aim);
  EXPECT_LE(static_cast<float>(xb * xb), sumf);
}

TEST(DirectionCoefficientProperty, AcceptedPointsMeetTheThreeConditions) {
  std::mt19937 gen(2385);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int found = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const float C0 = static_cast<float>(std::pow(10.0, 1 + 4 * (u(gen) + 1)));
    const float g = static_cast<float>(u(gen) * std::pow(10.0, 4 * u(gen)));
    const float r = static_cast<float>(u(gen) * std::pow(10.0, 4 * u(gen)));
    const float lam = static_cast<float>(std::pow(10.0, 5 * u(gen)));
    const float sumf = static_cast<float>(std::pow(10.0, 2 * u(gen)));
    SCOPED_TRACE("trial " + std::to_string(trial));
    const dc_result d = direction_search(C0, g, r, lam, sumf);
    EXPECT_EQ(direction_coefficient(C0, g, r, lam, sumf), d.x);
    if (!d.found) {
      EXPECT_EQ(d.x, 0.0f);
      continue;
    }
    ++found;
    expect_acceptable(C0, g, r, lam, sumf, d);
  }
  EXPECT_GT(found, 2000);  // the property is not vacuous
}

TEST(DirectionCoefficient, FirstPointAcceptableWithoutPenaltyEndsAfterOnePass) {
  // C0 = 100, g = -2, r = 0.5, lam = 4, ample sumf.
  const dc_result d = direction_search(100.0f, -2.0f, 0.5f, 4.0f, 1e6f);
  EXPECT_EQ(d.passes, 1);
  EXPECT_EQ(d.beta, 0.0f);
  EXPECT_GT(d.steps, 1);  // alpha walked down while the points stayed acceptable
  EXPECT_LT(d.alpha, direction_limits(d.estimate).alpha_start);
  expect_acceptable(100.0f, -2.0f, 0.5f, 4.0f, 1e6f, d);
}

TEST(DirectionCoefficient, PenaltyRisesUntilTheStepFitsTheAmplitudes) {
  // Without penalty the coefficient is about 0.5; sumf 0.01 allows 0.1.
  const dc_result d = direction_search(100.0f, -2.0f, 0.5f, 4.0f, 0.01f);
  EXPECT_GT(d.passes, 1);
  EXPECT_GT(d.beta, 0.0f);
  expect_acceptable(100.0f, -2.0f, 0.5f, 4.0f, 0.01f, d);
}

TEST(DirectionCoefficient, NegativeSumGivesZero) {
  const dc_result d = direction_search(100.0f, -2.0f, 0.5f, 4.0f, -1.0f);
  EXPECT_FALSE(d.found);
  EXPECT_EQ(d.x, 0.0f);
  // beta rose tenfold from the estimate until beyond beta_max = 1e5 e.
  EXPECT_GE(d.passes, 7);
}

struct degenerate_case {
  const char* name;
  float C0, g, r, lam, sumf;
};

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
const degenerate_case degenerate_cases[] = {
    {"lam_zero", 100.0f, -2.0f, 0.5f, 0.0f, 1.0f},
    {"lam_negative", 100.0f, -2.0f, 0.5f, -3.0f, 1.0f},
    {"lam_nan", 100.0f, -2.0f, 0.5f, nan, 1.0f},
    {"lam_beyond_search_range", 100.0f, -2.0f, 0.5f, 1e30f, 1.0f},
    {"slope_infinite", 100.0f, -inf, 0.5f, 4.0f, 1.0f},
    {"entropy_slope_nan", 100.0f, -2.0f, nan, 4.0f, 1.0f},
    {"chisq_infinite", inf, -2.0f, 0.5f, 4.0f, 1.0f},
};

class DirectionCoefficientDegenerate : public ::testing::TestWithParam<degenerate_case> {};

TEST_P(DirectionCoefficientDegenerate, CoefficientZero) {
  const degenerate_case& c = GetParam();
  EXPECT_EQ(direction_coefficient(c.C0, c.g, c.r, c.lam, c.sumf), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectionCoefficientDegenerate, ::testing::ValuesIn(degenerate_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DirectionCoefficient, TinyCurvatureStillEnds) {
  const dc_result d = direction_search(100.0f, -2.0f, 0.5f, 1e-40f, 1.0f);  // a denormal lam
  EXPECT_TRUE(std::isfinite(d.x));
  EXPECT_LE(d.x * d.x, 1.0f);
}

// Inputs found by search on which the alpha walk reaches an increment below
// half the float spacing at alpha (alpha near 2.6e8, dalpha about 1): the
// step alpha - dalpha leaves alpha unchanged, and the walk would meet the
// same point forever. It must end, with the last acceptable point.
TEST(DirectionCoefficient, StepThatCannotChangeAlphaEndsTheWalk) {
  const float C0 = 0x1.ca415cp+36f, g = -0x1.73e69cp+20f, r = 0x1.54e29ap-4f, lam = 0x1.ed81a6p+25f,
              sumf = 0x1.0d05ep-10f;
  const dc_result d = direction_search(C0, g, r, lam, sumf);
  EXPECT_TRUE(d.stalled);
  EXPECT_LT(d.steps, 5000);
  expect_acceptable(C0, g, r, lam, sumf, d);
}

}  // namespace
