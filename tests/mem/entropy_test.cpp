/*
 * Checks the vector steps that lead to search directions: the weighted length of a gradient, the
 * entropy gradient in its three forms, the elementwise product and the curvature direction. The
 * expected numbers are worked out by hand from short 1-based vectors built by make. Where a
 * function may leave elements alone or drop a part of its result, the tests pin that down too,
 * with preset values or zero lengths.
 */
#include "mem/entropy.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Moves a zero-based list into a vector numbered from 1, so x[0] becomes v[1], as the tested
// functions expect.
fvec make(const std::vector<float>& x) {
  fvec v = vector(1, static_cast<int>(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) v[static_cast<int>(i) + 1] = x[i];
  return v;
}

TEST(MetricNorm, PlainAndWeightedLengths) {
  const fvec g = make({3.0f, -4.0f, 12.0f});
  EXPECT_FLOAT_EQ(metric_norm(3, make({1, 1, 1}), g), 13.0f);  // Euclidean with f = 1
  EXPECT_EQ(metric_norm(3, make({0, 0, 0}), g), 0.0f);
  // |f| is the weight: sqrt(0.25*9 + 2*16 + 0*144)
  EXPECT_FLOAT_EQ(metric_norm(3, make({-0.25f, 2.0f, 0.0f}), g), std::sqrt(2.25f + 32.0f));
}

// f and grads must have the same length: the test takes the element count from f and reads grads
// up to it.
struct entropy_case {
  const char* name;
  int stype;
  std::vector<float> f;
  std::vector<double> grads;  // expected; the caller's sentinel 7.5 where left alone
};

// Defined ahead of the table because the table's initialisers read it, and objects in one source
// file are initialised in the order of their definition. It is ln n for the flat case with n = 4.
const double ln = std::log(4.0);
// Form 1 gives ln(F/|f|) - 1 with F the signed total, form 2 gives -1/|f| and form 3 gives
// -0.5/sqrt(|f|). For f = (0.5, 1.5), F is 2 and the first element is ln 4 - 1, about 0.386.
const entropy_case entropy_cases[] = {
    // All equal: ln(n c) - ln c - 1 = ln n - 1.
    {"form1_flat", 1, {0.37f, 0.37f, 0.37f, 0.37f}, {ln - 1, ln - 1, ln - 1, ln - 1}},
    {"form1_general", 1, {0.5f, 1.5f}, {std::log(2.0 / 0.5) - 1, std::log(2.0 / 1.5) - 1}},
    // -0.5 weighs as 0.5 in its own element but lowers F = 1.0.
    {"form1_negative_amplitude", 1, {-0.5f, 1.5f}, {std::log(1.0 / 0.5) - 1, std::log(1.0 / 1.5) - 1}},
    // F = -1 <= 0: the total is taken over |f| (3), finite.
    {"form1_total_not_positive", 1, {-2.0f, 1.0f}, {std::log(3.0 / 2.0) - 1, std::log(3.0) - 1}},
    {"form1_total_zero", 1, {-1.0f, 1.0f}, {std::log(2.0) - 1, std::log(2.0) - 1}},
    {"form2", 2, {0.5f, -0.5f, 2.385f}, {-2.0, -2.0, -1.0 / 2.385}},
    {"form3", 3, {0.25f, -0.25f, 2.385f}, {-1.0, -1.0, -0.5 / std::sqrt(2.385)}},
    // At or below 1e-8 in absolute value the caller's value stays.
    {"floor_keeps_caller_value", 2, {1e-8f, -1e-8f, 0.0f, 2e-8f}, {7.5, 7.5, 7.5, -1.0 / 2e-8}},
    {"unknown_form_keeps_all", 4, {0.5f, 1.0f}, {7.5, 7.5}},
    {"form_zero_keeps_all", 0, {0.5f, 1.0f}, {7.5, 7.5}},
};

class EntropyGradient : public ::testing::TestWithParam<entropy_case> {};

TEST_P(EntropyGradient, Forms) {
  const entropy_case& c = GetParam();
  const int n = static_cast<int>(c.f.size());
  const fvec f = make(c.f);
  fvec grads = vector(1, n);
  for (int i = 1; i <= n; ++i) grads[i] = 7.5f;
  entropy_gradient(n, f, grads, c.stype);
  for (int i = 1; i <= n; ++i) {
    const double e = c.grads[static_cast<std::size_t>(i) - 1];
    // The relative part is needed for large values: -1/2e-8 is -5e7, where four float epsilons
    // amount to about 24. The absolute part covers the rounding left when 1 is subtracted from a
    // logarithm of similar size.
    EXPECT_NEAR(grads[i], e, 4 * FLT_EPSILON * std::fabs(e) + 1e-7) << "element " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EntropyGradient, ::testing::ValuesIn(entropy_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ElementwiseProduct, MultipliesAndMayOverwriteItsInput) {
  fvec p = make({1.5f, -2.0f, 0.0f});
  const fvec q = make({4.0f, 0.25f, 9.0f});
  fvec out = vector(1, 3);
  elementwise_product(3, p, q, out);
  EXPECT_EQ(out[1], 6.0f);
  EXPECT_EQ(out[2], -0.5f);
  EXPECT_EQ(out[3], 0.0f);
  // Output and first input are the same vector here, so each element must be read before it is
  // overwritten.
  elementwise_product(3, p, q, p);
  EXPECT_EQ(p[1], 6.0f);
}

// SetUp runs before each test, so every test starts from the same symmetric curvature and a new
// out vector.
class CurvatureDirection : public ::testing::Test {
 protected:
  void SetUp() override {
    curv = matrix(1, 2, 1, 2);
    curv[1][1] = 2.0f;
    curv[1][2] = 0.5f;
    curv[2][1] = 0.5f;
    curv[2][2] = 3.0f;
    f = make({0.5f, 2.0f});
    gradc = make({1.0f, -1.0f});
    grads = make({-2.0f, 0.25f});
    out = vector(1, 2);
  }
  fmat curv;
  fvec f, gradc, grads, out;
};

TEST_F(CurvatureDirection, WorkedExample) {
  // f grads = (-1, 0.5): curv of it = (-1.75, 1); times f = (-0.875, 2); / 2.
  // f gradc = (0.5, -2): curv of it = (0, -5.75); times f = (0, -11.5); / 4.
  curvature_direction(2, 4.0f, 2.0f, f, curv, gradc, grads, out);
  // The gradS part comes first and the gradC part is subtracted, each divided by the length passed
  // in. The lengths 4 and 2 are taken as given; they are not the metric norms of these gradients.
  EXPECT_FLOAT_EQ(out[1], -0.4375f - 0.0f);
  EXPECT_FLOAT_EQ(out[2], 1.0f + 2.875f);
}

TEST_F(CurvatureDirection, VanishesForZeroCurvatureOrEqualGradients) {
  fmat zero = matrix(1, 2, 1, 2);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) zero[i][j] = 0.0f;
  curvature_direction(2, 4.0f, 2.0f, f, zero, gradc, grads, out);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
  // With the same gradient and the same length both parts go through the same arithmetic, so they
  // cancel to exactly 0.
  curvature_direction(2, 1.5f, 1.5f, f, curv, gradc, gradc, out);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
}

TEST_F(CurvatureDirection, ZeroLengthDropsOnlyItsOwnPart) {
  fvec none = make({0.0f, 0.0f});
  // Dividing a zero vector by its zero length would give NaN, which would spoil the whole sum. The
  // part is left out instead, and the other one keeps its value from the worked example.
  curvature_direction(2, 0.0f, 2.0f, f, curv, none, grads, out);  // |grad C| = 0
  EXPECT_FLOAT_EQ(out[1], -0.4375f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  curvature_direction(2, 4.0f, 0.0f, f, curv, gradc, none, out);  // |grad S| = 0
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 2.875f);
  curvature_direction(2, 0.0f, 0.0f, f, curv, none, none, out);
  // out still held 2.875 from the call before, so this also shows that the result is written even
  // when both parts are dropped.
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
}

}  // namespace
