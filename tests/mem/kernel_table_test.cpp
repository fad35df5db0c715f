// The kernel table: positions of the points of sets laid end to end, and the
// amplitude-free kernel A[f][k] against the response of fcs_model (which is
// the float term divided by its amplitude, so within a few float roundings).
#include "mem/kernel_table.h"
#include "mem/step_work.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "mem/fcs_model.h"
#include "one_based.h"

namespace {

class KernelTable : public ::testing::Test {
 protected:
  // Three sets of 5, 0 and 3 points on one axis (position 3 at lag 0
  // inside the set), four grid points, grid point 3 at tau 0.
  void SetUp() override {
    npts = counts({5, 0, 3});
    time = floats({std::numeric_limits<float>::quiet_NaN(), 2.0e-5f, 0.0f, 7.5e-4f, 3.1e-2f});  // lag zero: never read
    tau = floats({1.0e-4f, 2.385e-3f, 0.0f, 4.0e-2f});
  }
  void build(const fcs_constants& m) { build_kernel_table(kt, time, 3, npts, 4, tau, m); }

  i16vec npts;
  fvec time, tau;
  kernel_table kt;
};

TEST_F(KernelTable, PositionsOfThePointsOfEverySet) {
  build({0.2f, 0.0f, 1.0f});
  EXPECT_EQ(kt.ntot, 8);
  EXPECT_EQ(kt.npos, 5);
  const int want[] = {1, 2, 3, 4, 5, 1, 2, 3};  // the empty set adds nothing
  for (int f = 1; f <= 8; ++f) EXPECT_EQ(kt.pos[f], want[f - 1]) << "point " << f;
}

struct kernel_constants {
  const char* name;
  fcs_constants model;
};

const kernel_constants kernel_constant_cases[] = {
    {"diffusion_only", {0.2f, 0.0f, 1.0f}},
    {"with_triplet", {0.35f, 0.2f, 1.5e-4f}},
    {"triplet_time_zero", {0.2f, 0.3f, 0.0f}},  // factor 1 - trip for t > 0
};

class KernelTableValues : public KernelTable, public ::testing::WithParamInterface<kernel_constants> {};

TEST_P(KernelTableValues, KernelIsTheResponsePerUnitAmplitude) {
  const fcs_constants m = GetParam().model;
  build(m);
  // fcs_model's response of an amplitude of 1 (its terms' own kernel).
  fvec amp = vector(1, 4), calc = vector(1, 8);
  fmat resp = matrix(1, 4, 1, 8);
  for (int k = 1; k <= 4; ++k) amp[k] = 1.0f;
  fcs_model(time, 3, 4, npts, amp, tau, calc, resp, m);
  for (int f = 1; f <= 8; ++f)
    for (int k = 1; k <= 4; ++k) {
      const double a = kernel_at(kt, f, k);
      // The term is rounded to float twice (diffusion, triplet): 2 eps.
      EXPECT_NEAR(a, resp[k][f], 2 * FLT_EPSILON * std::fabs(a)) << "point " << f << ", grid point " << k;
      EXPECT_EQ(a, kernel_at_position(kt, kt.pos[f], k));
    }
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(kernel_at_position(kt, 1, k), 1.0);  // lag zero
    EXPECT_EQ(kernel_at_position(kt, 3, k), 1.0);  // t = 0 inside the set: kernel and factor 1
  }
  EXPECT_EQ(kernel_at_position(kt, 4, 3), 0.0);  // tau = 0, t > 0: the limit 0
}

INSTANTIATE_TEST_SUITE_P(Table, KernelTableValues, ::testing::ValuesIn(kernel_constant_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelTable, ByTheFormulaInDouble) {
  build({0.35f, 0.2f, 1.5e-4f});
  const double t = time[4], ta = tau[2], ks = 0.35f, trip = 0.2f, tt = 1.5e-4f;
  const double want = 1.0 / ((1.0 + t / ta) * std::sqrt(1.0 + ks * ks * t / ta)) * ((1.0 - trip) + trip * std::exp(-t / tt));
  EXPECT_NEAR(kernel_at_position(kt, 4, 2), want, 4e-16 * want);
}

TEST_F(KernelTable, NoKernelWhereTheDenominatorIsNotPositive) {
  time[4] = -2.0f * tau[1];  // past the pole of grid point 1
  build({0.2f, 0.0f, 1.0f});
  EXPECT_TRUE(std::isnan(kernel_stored(kt, 4, 1)));  // stored as such
  EXPECT_EQ(kernel_at_position(kt, 4, 1), 0.0);     // fcs_model's term is 0 there
  EXPECT_EQ(kt.kvalid[1], 0);
  EXPECT_EQ(kt.kvalid[2], 1);
}

TEST_F(KernelTable, ReleaseEmptiesTheTable) {
  build({0.2f, 0.0f, 1.0f});
  release_kernel_table(kt);
  EXPECT_EQ(kt.ma, 0);
  EXPECT_EQ(kt.kern.size(), 0);
  step_work w;
  build({0.2f, 0.0f, 1.0f});
  build_step_work(w, kt);
  EXPECT_GT(w.resp.size(), 0);
  release_step_work(w);
  EXPECT_EQ(w.resp.size(), 0);
  EXPECT_EQ(w.curv.rows(), 0);
}

}  // namespace
