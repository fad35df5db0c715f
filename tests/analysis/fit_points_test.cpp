// The fitted points of a result: the kernel rows against the engine's own
// response matrix, the choice of points, and the misfit with its gradient
// and curvature against direct sums and finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "analysis/fit_points.h"
#include "mem/fcs_model.h"
#include "mem/kernel_table.h"
#include "hand_points.h"
#include "synthetic.h"

namespace {

// The engine rounds each term to float twice (diffusion, triplet), then
// divides by the amplitude in float: a few float roundings apart.
constexpr double float_rounding = 4 * std::numeric_limits<float>::epsilon();

struct kernel_case {
  const char* name;
  fcs_constants model;
  float amp;  // amplitude handed to fcs_model (the kernel must not depend on it)
};

const kernel_case kernel_cases[] = {
    {"diffusion_only", {0.2f, 0.0f, 1e-6f}, 0.0317f},
    {"with_triplet", {0.2f, 0.23f, 3.7e-6f}, 2.385f},
    {"no_axial_term", {0.0f, 0.0f, 1e-6f}, 0.5f},
    {"triplet_above_one", {0.31f, 1.4f, 2e-5f}, 0.0011f},
};

class KernelRows : public ::testing::TestWithParam<kernel_case> {};

TEST_P(KernelRows, MatchTheEngineResponsePerUnitAmplitude) {
  const kernel_case& kc = GetParam();
  fcs_case c = make_case({{3e-5, 0.3}, {4e-4, 0.2}}, 12, 25, 2);
  c.model = kc.model;
  for (int k = 1; k <= c.ma; ++k) c.amp[k] = kc.amp;
  fmat resp = matrix(1, c.ma, 1, c.ntot);
  fcs_model(c.time, c.jx, c.ma, c.npts, c.amp, c.tau, c.calc, resp, c.model);
  i16vec all = ivector(1, c.jx);
  for (int i = 1; i <= c.jx; ++i) all[i] = 0;  // every point, lag zero included
  fit_points fp;
  build_fit_points(c.time, c.jx, c.npts, all, c.expt, c.sigma, c.ma, c.tau, c.model, fp);
  ASSERT_EQ(fp.n, c.ntot);
  for (int f = 1; f <= c.ntot; ++f)
    for (int k = 1; k <= c.ma; ++k) {
      SCOPED_TRACE("point " + std::to_string(f) + ", grid point " + std::to_string(k));
      const double want = resp[k][f];
      EXPECT_NEAR(fp.a[f][k], want, float_rounding * std::fabs(want));
    }
}

// The rows a run takes from its kernel table are those of the formula.
TEST_P(KernelRows, FromTheKernelTableAreThoseOfTheFormula) {
  const kernel_case& kc = GetParam();
  fcs_case c = make_case({{3e-5, 0.3}, {4e-4, 0.2}}, 12, 25, 2);
  c.model = kc.model;
  c.fitstart[2] = 0;  // set 2 from its lag zero on
  c.sigma[30] = 0.0f;  // one point of set 2 without weight
  kernel_table kt;
  build_kernel_table(kt, c.time, c.jx, c.npts, c.ma, c.tau, c.model);
  fit_points own, table;
  build_fit_points(c.time, c.jx, c.npts, c.fitstart, c.expt, c.sigma, c.ma, c.tau, c.model, own);
  build_fit_points(kt, c.fitstart, c.expt, c.sigma, table);
  release_kernel_table(kt);
  ASSERT_EQ(table.n, own.n);
  ASSERT_EQ(table.ma, own.ma);
  for (int i = 1; i <= own.n; ++i) {
    EXPECT_EQ(table.w[i], own.w[i]);
    EXPECT_EQ(table.d[i], own.d[i]);
    for (int k = 1; k <= c.ma; ++k)  // the table stores 1/denominator, then times the factor: one rounding apart
      EXPECT_NEAR(table.a[i][k], own.a[i][k], 4 * std::numeric_limits<double>::epsilon() * std::fabs(own.a[i][k]))
          << "point " << i << ", grid point " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, KernelRows, ::testing::ValuesIn(kernel_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct guard_case {
  const char* name;
  double t, tau;
  fcs_constants model;
  double want;
};

// The values fcs_model gives its terms where the formula has none.
const guard_case guard_cases[] = {
    {"lag_zero_any_tau", 0.0, 0.0, {0.2f, 0.5f, 0.0f}, 1.0},
    {"tau_zero", 1e-3, 0.0, {0.2f, 0.0f, 1.0f}, 0.0},
    {"tautrip_zero", 1e-3, 1e-3, {0.0f, 0.25f, 0.0f}, 0.5 * 0.75},
    {"pole_of_negative_tau", 1e-3, -1e-3, {0.0f, 0.0f, 1.0f}, 0.0},
    {"negative_root", -2e-3, 1e-3, {1.0f, 0.0f, 1.0f}, 0.0},
};

class KernelGuards : public ::testing::TestWithParam<guard_case> {};

TEST_P(KernelGuards, GiveTheEngineValues) {
  const guard_case& g = GetParam();
  EXPECT_EQ(kernel_value(g.t, g.tau, g.model), g.want);
}

INSTANTIATE_TEST_SUITE_P(Table, KernelGuards, ::testing::ValuesIn(guard_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitPoints, TakeThePointsAfterFitstartWithPositiveSigma) {
  fcs_case c = make_case({{1e-4, 0.5}}, 5, 8, 3);
  c.fitstart[1] = 2;   // positions 3..8
  c.fitstart[2] = 0;   // all, lag zero included
  c.fitstart[3] = 8;   // none
  c.sigma[4] = 0.0f;   // set 1, position 4: no weight
  c.sigma[9 + 6] = -1.0f;  // set 2, position 7
  c.sigma[9 + 2] = std::numeric_limits<float>::quiet_NaN();  // set 2, position 3 (not > 0)
  c.sigma[8 + 2] = 0.004f;  // set 2, position 2: weight 1/0.004^2
  fit_points fp;
  build_fit_points(c.time, c.jx, c.npts, c.fitstart, c.expt, c.sigma, c.ma, c.tau, c.model, fp);
  // set 1: 6 points less one; set 2: 8 less two; set 3: none.
  ASSERT_EQ(fp.n, 5 + 6);
  EXPECT_DOUBLE_EQ(fp.d[1], c.expt[3]);
  EXPECT_DOUBLE_EQ(fp.d[2], c.expt[5]);  // position 4 skipped
  // The first point of set 2 is its lag zero: a row of ones.
  for (int k = 1; k <= c.ma; ++k) EXPECT_EQ(fp.a[6][k], 1.0);
  EXPECT_DOUBLE_EQ(fp.d[6], c.expt[9]);
  EXPECT_DOUBLE_EQ(fp.w[7], 1.0 / (double(0.004f) * double(0.004f)));  // sigma is stored as float
  EXPECT_DOUBLE_EQ(fp.d[8], c.expt[12]);  // position 3 (NaN sigma) skipped
}

// A small hand-made set of points: five rows over three grid points.
fit_points small_points() {
  return five_points({{1, 1, 1}, {0.91, 0.55, 0.2}, {0.7, 0.31, 0.05}, {0.4, 0.12, 0.01}, {0.18, 0.04, 0}});
}

TEST(FitPoints, NormalMatrixIsTheDirectSum) {
  const fit_points fp = small_points();
  dmat b = dmatrix(1, 3, 1, 3);
  normal_matrix(fp, b);
  for (int k = 1; k <= 3; ++k)
    for (int l = 1; l <= 3; ++l) {
      double s = 0.0;
      for (int i = 1; i <= fp.n; ++i) s += fp.a[i][k] * fp.w[i] * fp.a[i][l];
      EXPECT_NEAR(b[k][l], s, 1e-13 * std::fabs(s)) << k << "," << l;
    }
}

TEST(FitPoints, GradientIsTheDerivativeOfHalfTheChiSquare) {
  const fit_points fp = small_points();
  dvec f = dvector(1, 3), g = dvector(1, 3);
  f[1] = 0.21;
  f[2] = 0.17;
  f[3] = 0.13;
  const double chi = fit_gradient(fp, f, g);
  EXPECT_DOUBLE_EQ(chi, fit_chi_square(fp, f));
  // chi^2 is quadratic: the central difference is exact up to rounding.
  const double h = 1e-4;
  for (int k = 1; k <= 3; ++k) {
    const double keep = f[k];
    f[k] = keep + h;
    const double up = fit_chi_square(fp, f);
    f[k] = keep - h;
    const double down = fit_chi_square(fp, f);
    f[k] = keep;
    EXPECT_NEAR(g[k], (up - down) / (4 * h), 1e-7 * std::fabs(g[k]) + 1e-9) << "k = " << k;
  }
}

TEST(FitPoints, ScaledWeightsDivideTheChiSquare) {
  fit_points fp = small_points();
  dvec f = dvector(1, 3);
  f[1] = f[2] = f[3] = 0.1;
  const double before = fit_chi_square(fp, f);
  scale_weights(fp, 2.5);
  EXPECT_NEAR(fit_chi_square(fp, f), before / 2.5, 1e-14 * before);
}

}  // namespace
