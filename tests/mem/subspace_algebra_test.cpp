/*
 * Checks the small linear-algebra routines of the search subspace against results worked out by
 * hand: scaling directions, projecting gradients and curvature onto them, ordering three values
 * and finding a minimum. Arrays are indexed from 1, so literal tables are copied in with a shift
 * of one. The projection tests share a fixture that refills its inputs and outputs before each
 * test; the ordering cases come from a table.
 */
#include "mem/subspace_algebra.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <string>

namespace {

// Row 1 has length sqrt(9 + 16) = 5, giving 0.6 and -0.8, so the sign must survive the scaling.
TEST(NormaliseDirections, EuclideanUnitRowsAndZeroRowsLeftAlone) {
  fmat d = matrix(1, 3, 1, 3);
  const float rows[3][3] = {{3, 0, -4}, {0.6f, 0.8f, 0}, {0, 0, 0}};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) d[i][k] = rows[i - 1][k - 1];
  normalise_directions(3, 3, d);
  EXPECT_FLOAT_EQ(d[1][1], 0.6f);
  EXPECT_FLOAT_EQ(d[1][3], -0.8f);
  EXPECT_FLOAT_EQ(d[2][1], 0.6f);  // already unit: unchanged
  EXPECT_FLOAT_EQ(d[2][2], 0.8f);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(d[3][k], 0.0f);  // no direction: no 0/0
}

// A row (2, 2) has length sqrt(8), so its elements become 2/sqrt(8) = sqrt(0.5). Row 3 lies beyond
// the count of 2 and must keep its 2.
TEST(NormaliseDirections, OnlyTheFirstMRows) {
  fmat d = matrix(1, 3, 1, 2);
  for (int i = 1; i <= 3; ++i) d[i][1] = d[i][2] = 2.0f;
  normalise_directions(2, 2, d);
  EXPECT_FLOAT_EQ(d[2][1], std::sqrt(0.5f));
  EXPECT_EQ(d[3][1], 2.0f);
}

// Three directions in four dimensions: none has a component along the fourth axis, so the 7 and 5
// in the curvature's last row and column must drop out of the projected matrix.
class ProjectSubspace : public ::testing::Test {
 protected:
  void SetUp() override {
    dirs = matrix(1, 3, 1, n);
    curv = matrix(1, n, 1, n);
    gradc = vector(1, n);
    grads = vector(1, n);
    sdir = vector(1, 3);
    cdir = vector(1, 3);
    gsub = matrix(1, 3, 1, 3);
    msub = matrix(1, 3, 1, 3);
    // Rows: e1, (e2 + e3)/sqrt2, (e2 - e3)/sqrt2, orthonormal in R^4.
    const float s = std::sqrt(0.5f);
    const float rows[3][4] = {{1, 0, 0, 0}, {0, s, s, 0}, {0, s, -s, 0}};
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= n; ++k) dirs[i][k] = rows[i - 1][k - 1];
    // Symmetric, as the step's curvature is (the vector form reads row l for
    // column l).
    const float c[4][4] = {{2, 0.5f, 0, 7}, {0.5f, 3, 1, 0}, {0, 1, 4, 0}, {7, 0, 0, 5}};
    for (int k = 1; k <= n; ++k)
      for (int l = 1; l <= n; ++l) curv[k][l] = c[k - 1][l - 1];
    // gradc is (1, 2, 3, 4) and grads is -0.5 times it, so each sdir element is -0.5 times the
    // matching cdir element.
    for (int k = 1; k <= n; ++k) {
      gradc[k] = static_cast<float>(k);
      grads[k] = -0.5f * static_cast<float>(k);
    }
    for (int i = 1; i <= 3; ++i) {  // stale values must be overwritten
      sdir[i] = cdir[i] = 99.0f;
      for (int j = 1; j <= 3; ++j) gsub[i][j] = msub[i][j] = 99.0f;
    }
  }
  static constexpr int n = 4;
  fmat dirs, curv, gsub, msub;
  fvec gradc, grads, sdir, cdir;
};

TEST_F(ProjectSubspace, OrthonormalDirections) {
  project_subspace(n, 3, dirs, curv, gradc, grads, sdir, cdir, gsub, msub);
  // The tolerances are absolute. Floats between 4 and 8 are 4 * FLT_EPSILON apart, so 8 * eps
  // allows eight such spacings at 4.5.
  const float eps = 4 * FLT_EPSILON;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(gsub[i][j], i == j ? 1.0f : 0.0f, eps) << i << "," << j;
  const float r2 = std::sqrt(2.0f);
  EXPECT_NEAR(cdir[1], 1.0f, eps);
  // Direction 2 picks (2 + 3)/sqrt2 out of gradc, direction 3 picks (2 - 3)/sqrt2.
  EXPECT_NEAR(cdir[2], 5.0f / r2, 8 * eps);
  EXPECT_NEAR(cdir[3], -1.0f / r2, 8 * eps);
  EXPECT_NEAR(sdir[2], -2.5f / r2, 8 * eps);
  // msub[mu][nu] = e_nu . (curv e_mu): curv e1 = (2, 0.5, 0, 7), so
  // msub[1][2] = (0.5 + 0)/sqrt2, and curv e2 = (0.5, 4, 5, 0)/sqrt2.
  EXPECT_NEAR(msub[1][1], 2.0f, eps);
  EXPECT_NEAR(msub[1][2], 0.5f / r2, 8 * eps);
  EXPECT_NEAR(msub[2][1], 0.5f / r2, 8 * eps);
  // e2 . curv e2 = (3 + 1 + 1 + 4)/2; e3 . curv e2 = (3 + 1 - 1 - 4)/2.
  EXPECT_NEAR(msub[2][2], 4.5f, 8 * eps);
  EXPECT_NEAR(msub[2][3], -0.5f, 8 * eps);
}

// With two directions, the 99 put in by SetUp must remain in the third element and in the third
// diagonal entry.
TEST_F(ProjectSubspace, TwoDirectionsTouchOnlyTheirBlock) {
  project_subspace(n, 2, dirs, curv, gradc, grads, sdir, cdir, gsub, msub);
  EXPECT_NEAR(gsub[2][2], 1.0f, 4 * FLT_EPSILON);
  EXPECT_EQ(cdir[3], 99.0f);
  EXPECT_EQ(msub[3][3], 99.0f);
}

// idx lists positions in x from largest to smallest, counted from 1: x = (2, 1, 3) gives (3, 1,
// 2).
struct order_case {
  const char* name;
  std::array<float, 3> x;
  std::array<int, 3> idx;
};

const order_case order_cases[] = {
    {"descending", {3, 2, 1}, {1, 2, 3}},
    {"x1_top_x3_over_x2", {3, 1, 2}, {1, 3, 2}},
    {"x3_over_x1_over_x2", {2, 1, 3}, {3, 1, 2}},
    {"x2_top_x1_over_x3", {2, 3, 1}, {2, 1, 3}},
    {"x2_top_x3_over_x1", {1, 3, 2}, {2, 3, 1}},
    {"ascending", {1, 2, 3}, {3, 2, 1}},
    {"all_equal", {1, 1, 1}, {1, 2, 3}},
    {"tie_high_pair", {0, 5, 5}, {2, 3, 1}},
    {"tie_outer_pair", {2, 0, 2}, {1, 3, 2}},
    {"tie_low_pair", {5, 0, 0}, {1, 2, 3}},
    {"cmin_10_10p5_20", {10, 10.5f, 20}, {3, 2, 1}},
    {"two_directions_third_zero", {4.5f, 2.385f, 0}, {1, 2, 3}},
};

class OrderThree : public ::testing::TestWithParam<order_case> {};

// Equal values keep index order: (0, 5, 5) gives (2, 3, 1), not (3, 2, 1).
TEST_P(OrderThree, DescendingLowerIndexFirstOnTies) {
  const order_case& c = GetParam();
  fvec x = vector(1, 3);
  lvec idx = lvector(1, 3);
  for (int i = 1; i <= 3; ++i) x[i] = c.x[static_cast<std::size_t>(i) - 1];
  order_three(x, idx);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(idx[i], c.idx[static_cast<std::size_t>(i) - 1]) << "position " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, OrderThree, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The -7 in element 4 must not be seen when n is 3, and the repeated -1 is then the minimum.
TEST(VectorMin, SmallestElement) {
  fvec one = vector(1, 1);
  one[1] = 2.385f;
  EXPECT_EQ(vector_min(1, one), 2.385f);
  fvec v = vector(1, 4);
  v[1] = 3.0f;
  v[2] = -1.0f;
  v[3] = -1.0f;
  v[4] = -7.0f;
  EXPECT_EQ(vector_min(3, v), -1.0f);  // only the first n
  EXPECT_EQ(vector_min(4, v), -7.0f);
}

}  // namespace
