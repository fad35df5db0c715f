#include "mem/build_subspace.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "console_capture.h"
#include "mem/build_subspace_reference.h"
#include "mem/chi_square.h"
#include "mem/entropy.h"
#include "mem/subspace_algebra.h"
#include "synthetic.h"

namespace {

// Gradients and curvature of a synthetic case at its amplitudes, as the
// MEM step forms them.
struct engine_state {
  fvec gradc, grads;
  fmat curv;
  float chisq = 0.0f;
};

engine_state derive(fcs_case& c, int stype) {
  engine_state s;
  fmat resp = matrix(1, c.ma, 1, c.ntot);
  s.curv = matrix(1, c.ma, 1, c.ma);
  s.gradc = vector(1, c.ma);
  s.grads = vector(1, c.ma);
  for (int k = 1; k <= c.ma; ++k) {
    s.gradc[k] = s.grads[k] = 0.0f;
    for (int l = 1; l <= c.ma; ++l) s.curv[k][l] = 0.0f;
  }
  fcs_model(c.time, c.jx, c.ma, c.npts, c.amp, c.tau, c.calc, resp, c.model);
  chi_square(c.jx, c.npts, c.fitstart, c.expt, c.calc, s.chisq, c.sigma);
  chi_square_derivatives(c.jx, c.ma, c.npts, c.fitstart, c.expt, c.calc, resp, s.curv, s.gradc, c.amp, c.sigma);
  entropy_gradient(c.ma, c.amp, s.grads, stype);
  return s;
}

void expect_unit_orthogonal_rows(const subspace& s, int ma) {
  for (int mu = 1; mu <= s.ndir; ++mu)
    for (int nu = 1; nu <= s.ndir; ++nu) {
      double dot = 0;
      for (int k = 1; k <= ma; ++k) dot += static_cast<double>(s.dirs[mu][k]) * s.dirs[nu][k];
      EXPECT_NEAR(dot, mu == nu ? 1.0 : 0.0, 1e-4) << mu << "," << nu;
    }
}

struct grid_values {
  float amp, gradc, grads;
};

// build_subspace's inputs for a hand-made case of ma grid points: at(k)
// gives amp, gradc and grads of grid point k, curv_at(k, l) the curvature.
struct hand_case {
  int ma;
  fvec amp, gradc, grads;
  fmat curv;

  template <class At, class CurvAt>
  hand_case(int n, At at, CurvAt curv_at)
      : ma(n), amp(vector(1, n)), gradc(vector(1, n)), grads(vector(1, n)), curv(matrix(1, n, 1, n)) {
    for (int k = 1; k <= n; ++k) {
      const grid_values v = at(k);
      amp[k] = v.amp;
      gradc[k] = v.gradc;
      grads[k] = v.grads;
      for (int l = 1; l <= n; ++l) curv[k][l] = curv_at(k, l);
    }
  }
  subspace build(float chisq_start) const { return build_subspace(ma, amp, gradc, grads, curv, chisq_start); }
};

TEST(BuildSubspace, FlatStartOfTwoSpecies) {
  console_capture console;
  fcs_case c = make_case({{1e-4, 0.4}, {1e-3, 0.6}}, 24, 40);
  engine_state e = derive(c, 1);
  const subspace s = build_subspace(c.ma, c.amp, e.gradc, e.grads, e.curv, e.chisq);
  ASSERT_EQ(s.ndir, 3);
  expect_unit_orthogonal_rows(s, c.ma);

  // msub recomputed from the returned rows is diagonal to the tolerance
  // of the last pass, and lam is its diagonal.
  ASSERT_LT(s.passes, 20);
  fvec sdir = vector(1, 3), cdir = vector(1, 3);
  fmat gsub = matrix(1, 3, 1, 3), msub = matrix(1, 3, 1, 3);
  project_subspace(c.ma, 3, s.dirs, e.curv, e.gradc, e.grads, sdir, cdir, gsub, msub);
  float smallest = msub[1][1];
  for (int mu = 2; mu <= 3; ++mu) smallest = std::min(smallest, msub[mu][mu]);
  for (int mu = 1; mu <= 3; ++mu) {
    SCOPED_TRACE("direction " + std::to_string(mu));
    for (int nu = 1; nu < mu; ++nu) EXPECT_LT(std::fabs(msub[mu][nu]), smallest / 10000);
    EXPECT_NEAR(s.lam[mu], msub[mu][mu], 1e-4 * msub[mu][mu]);
    EXPECT_EQ(s.cdir[mu], cdir[mu]);
    EXPECT_EQ(s.sdir[mu], sdir[mu]);
    EXPECT_EQ(s.usable[mu], 1);
    // cmin is the model minimum, or 0 after the message.
    const double m = e.chisq - 0.5 * double(s.cdir[mu]) * s.cdir[mu] / s.lam[mu];
    EXPECT_FLOAT_EQ(s.cmin[mu], m > 0 ? static_cast<float>(m) : 0.0f);
  }
  EXPECT_GE(s.cmin[s.order[1]], s.cmin[s.order[2]]);
  EXPECT_GE(s.cmin[s.order[2]], s.cmin[s.order[3]]);
  EXPECT_GE(s.nuse, 1);
}

// gradS = -0.7 gradC: the first two directions are antiparallel, so the
// metric has an eigenvalue 0 and one direction is dropped.
TEST(BuildSubspace, NearlyDependentDirectionsLeaveTwo) {
  const float a[] = {1.0f, 0.5f, 2.0f, 1.5f}, gc[] = {1.0f, -2.0f, 0.5f, 3.0f};
  const hand_case h(
      4, [&](int k) { return grid_values{a[k - 1], gc[k - 1], -0.7f * gc[k - 1]}; },
      [](int k, int l) { return (k == l ? 4.0f : 0.0f) + 1.0f / static_cast<float>(k + l); });
  const subspace s = h.build(50.0f);
  EXPECT_EQ(s.ndir, 2);
  expect_unit_orthogonal_rows(s, h.ma);
  EXPECT_EQ(s.cmin[3], 0.0f);
  EXPECT_EQ(s.usable[3], 0);
  EXPECT_EQ(s.order[3], 3);
  for (int mu = 1; mu <= 2; ++mu) EXPECT_GT(s.lam[mu], 0.0f);
}

// A curvature that is the same in every direction of the plane spanned by
// grad C and grad S (amp 1, curv = 3 I there): the curvature direction lies
// in that plane and is dropped, and the two rotated directions, whatever
// their angle, have msub = 3 I, so the first pass counts as diagonal and
// ends the loop. Both forms of the builder.
TEST(BuildSubspace, DiagonalAfterTheFirstPassEndsTheLoop) {
  console_capture console;
  const float gc[] = {-2.0f, 1.0f, 0.0f, 0.0f}, gs[] = {0.5f, 1.5f, 0.0f, 0.0f};
  const hand_case h(
      4, [&](int k) { return grid_values{1.0f, gc[k - 1], gs[k - 1]}; },
      [](int k, int l) { return k == l ? (k <= 2 ? 3.0f : 7.0f) : 0.0f; });
  const float chisq_start = 50.0f;
  for (const bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "build_subspace_reference" : "build_subspace");
    const subspace s = reference ? build_subspace_reference(h.ma, h.amp, h.gradc, h.grads, h.curv, chisq_start)
                                 : h.build(chisq_start);
    EXPECT_EQ(s.passes, 1);
    ASSERT_EQ(s.ndir, 2);
    expect_unit_orthogonal_rows(s, h.ma);
    for (int mu = 1; mu <= 2; ++mu) {
      SCOPED_TRACE("direction " + std::to_string(mu));
      EXPECT_NEAR(s.lam[mu], 3.0f, 1e-5);
      EXPECT_EQ(s.usable[mu], 1);
      // The rows stay in the plane of the two gradients.
      EXPECT_NEAR(s.dirs[mu][3], 0.0f, 1e-6);
      EXPECT_NEAR(s.dirs[mu][4], 0.0f, 1e-6);
      const double m = chisq_start - 0.5 * double(s.cdir[mu]) * s.cdir[mu] / s.lam[mu];
      EXPECT_FLOAT_EQ(s.cmin[mu], static_cast<float>(m));
    }
    // The two rows share grad C between them: cdir1^2 + cdir2^2 = |grad C|^2.
    EXPECT_NEAR(double(s.cdir[1]) * s.cdir[1] + double(s.cdir[2]) * s.cdir[2], 5.0, 1e-5);
    EXPECT_EQ(s.cmin[3], 0.0f);
    EXPECT_EQ(s.order[3], 3);
  }
  EXPECT_EQ(console.text(), "");
}

// No curvature at all: msub has a zero diagonal, the tolerance is 0, the
// loop runs its 20 passes, and every direction is degenerate.
TEST(BuildSubspace, NoCurvatureGivesOnlyDegenerateDirections) {
  console_capture console;
  const hand_case h(
      3,
      [](int k) {
        const float x = static_cast<float>(k);
        return grid_values{0.3f * x, x * x - 3.0f, 1.0f / x};
      },
      [](int, int) { return 0.0f; });
  const subspace s = h.build(10.0f);
  EXPECT_EQ(s.passes, 20);
  for (int mu = 1; mu <= s.ndir; ++mu) {
    EXPECT_EQ(s.usable[mu], 0);
    EXPECT_EQ(s.cmin[mu], FLT_MAX);
    for (int k = 1; k <= h.ma; ++k) EXPECT_TRUE(std::isfinite(s.dirs[mu][k]));
  }
  EXPECT_EQ(console.text(), "");  // degenerate directions are not reported
}

// gradC = 0 (a perfect fit): the first direction is zero everywhere; it is
// dropped by the metric and nothing becomes infinite or not a number.
TEST(BuildSubspace, ZeroDirectionIsDroppedWithoutNaN) {
  console_capture console;
  const hand_case h(
      4, [](int k) { return grid_values{0.25f, 0.0f, 0.1f * static_cast<float>(k)}; },
      [](int k, int l) { return k == l ? 3.0f : 0.5f; });
  const subspace s = h.build(0.0f);
  EXPECT_EQ(s.ndir, 2);
  for (int mu = 1; mu <= 3; ++mu) {
    EXPECT_TRUE(std::isfinite(s.lam[mu]) && std::isfinite(s.cmin[mu]));
    for (int k = 1; k <= h.ma; ++k) EXPECT_TRUE(std::isfinite(s.dirs[mu][k]));
  }
}

// direction_minima on its own, chisq_start 100.
TEST(DirectionMinima, ValuesMessagesAndDegenerateDirections) {
  console_capture console;
  subspace s = new_subspace(2);
  s.ndir = 3;
  s.lam[1] = 2.0f;
  s.cdir[1] = -4.0f;  // 100 - 4
  s.lam[2] = 2.0f;
  s.cdir[2] = 20.0f;  // 100 - 100 = 0: reported, 0
  s.lam[3] = 0.5f;
  s.cdir[3] = 20.0f;  // 100 - 400: reported, 0
  direction_minima(s, 100.0f);
  EXPECT_EQ(s.cmin[1], 96.0f);
  EXPECT_EQ(s.cmin[2], 0.0f);
  EXPECT_EQ(s.cmin[3], 0.0f);
  for (int mu = 1; mu <= 3; ++mu) EXPECT_EQ(s.usable[mu], 1);
  EXPECT_EQ(console.text(),
            "\ni=2 val[i]=0.000000 Problem here! Negative value for cmin.\n"
            "\ni=3 val[i]=-300.000000 Problem here! Negative value for cmin.\n");

  console.clear();
  s.lam[1] = 0.0f;
  s.lam[2] = -1.0f;
  s.lam[3] = std::numeric_limits<float>::quiet_NaN();
  direction_minima(s, 100.0f);
  for (int mu = 1; mu <= 3; ++mu) {
    EXPECT_EQ(s.usable[mu], 0);
    EXPECT_EQ(s.cmin[mu], FLT_MAX);
  }
  EXPECT_EQ(console.text(), "");

  // A minimum beyond the float range is reported as -inf and taken as 0.
  console.clear();
  s.ndir = 2;
  s.lam[1] = 1e-38f;
  s.cdir[1] = 1e10f;
  s.lam[2] = 1.0f;
  s.cdir[2] = 1.0f;
  direction_minima(s, 100.0f);
  EXPECT_EQ(s.cmin[1], 0.0f);
  EXPECT_EQ(s.cmin[2], 99.5f);
  EXPECT_EQ(s.cmin[3], 0.0f);
  EXPECT_EQ(s.usable[3], 0);
  EXPECT_EQ(console.text(), "\ni=1 val[i]=-inf Problem here! Negative value for cmin.\n");
}

struct rank_case {
  const char* name;
  int ndir;
  std::array<float, 3> cmin;
  std::array<int, 3> order;
  int nuse;
};

const rank_case rank_cases[] = {
    {"equal_minima_all_join", 3, {5, 5, 5}, {1, 2, 3}, 3},
    {"10_10p5_20_two_join", 3, {10, 10.5f, 20}, {3, 2, 1}, 2},
    {"all_within_a_tenth", 3, {10, 10.9f, 10.99f}, {3, 2, 1}, 3},
    {"best_last_index", 3, {20, 10.5f, 10}, {1, 2, 3}, 2},
    {"just_outside_a_tenth", 3, {11, 12, 10}, {2, 1, 3}, 1},
    {"best_zero_alone", 3, {0, 3, 4}, {3, 2, 1}, 1},
    {"two_directions_join", 2, {8, 8.5f, 0}, {2, 1, 3}, 2},
    {"two_directions_alone", 2, {8, 9, 0}, {2, 1, 3}, 1},
    // A degenerate direction (FLT_MAX) is never the best and never joins.
    {"degenerate_first", 3, {FLT_MAX, 4, 4.2f}, {1, 3, 2}, 2},
    {"degenerate_two", 3, {4, FLT_MAX, FLT_MAX}, {2, 3, 1}, 1},
    {"degenerate_of_two", 2, {FLT_MAX, 7, 0}, {1, 2, 3}, 1},
};

class RankDirections : public ::testing::TestWithParam<rank_case> {};

TEST_P(RankDirections, OrderAndNuse) {
  const rank_case& c = GetParam();
  subspace s = new_subspace(1);
  s.ndir = static_cast<std::int16_t>(c.ndir);
  for (int mu = 1; mu <= 3; ++mu) s.cmin[mu] = c.cmin[static_cast<std::size_t>(mu) - 1];
  rank_directions(s);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(s.order[i], c.order[static_cast<std::size_t>(i) - 1]) << "position " << i;
  EXPECT_EQ(s.nuse, c.nuse);
}

INSTANTIATE_TEST_SUITE_P(Table, RankDirections, ::testing::ValuesIn(rank_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
