// The classic maximum-entropy solution on a noisy two-species curve: each
// alpha's minimum is a true maximum-entropy solution (TEST ~ 0) and the same
// from any start; along the scan chi-square falls as alpha falls; the
// chosen alpha meets -2 alpha S = s G; the noise scale finds a sigma that
// is too small.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "analysis/classic.h"
#include "analysis/fit_points.h"
#include "analysis/maxent_stats.h"
#include "noisy_case.h"

namespace {

// Below this TEST a distribution counts as a maximum-entropy solution.
constexpr double solution_test = 1e-4;

// Two species a decade apart.
noisy_case make_noisy(double noise_factor, unsigned seed = 2385) {
  return ::make_noisy({{3e-5, 0.3}, {3e-4, 0.2}}, noise_factor, seed);
}

const noisy_case& the_case() {
  static const noisy_case c = make_noisy(1.0);
  return c;
}

dvec flat(int ma, double m) {
  dvec f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) f[i] = m;
  return f;
}

class SolveAtAlpha : public ::testing::TestWithParam<double> {};

TEST_P(SolveAtAlpha, ReachesTheSameMaximumEntropySolutionFromAnyStart) {
  const noisy_case& c = the_case();
  const double alpha = GetParam();
  dvec from_flat = flat(c.ma, c.m);
  const newton_result r1 = solve_at_alpha(c.fp, c.b, c.m, alpha, from_flat);
  EXPECT_TRUE(r1.converged) << r1.iterations << " iterations";
  EXPECT_LT(maxent_test(c.fp, from_flat, c.m), solution_test);

  // A peaked start far from it, with points near 0.
  dvec peaked = dvector(1, c.ma);
  for (int i = 1; i <= c.ma; ++i) peaked[i] = i == 20 ? 0.45 : 1e-9;
  const newton_result r2 = solve_at_alpha(c.fp, c.b, c.m, alpha, peaked);
  EXPECT_TRUE(r2.converged) << r2.iterations << " iterations";
  // Q is strictly convex in f: one minimum.
  EXPECT_NEAR(r2.q, r1.q, 1e-10 * r1.q);
  for (int i = 1; i <= c.ma; ++i) EXPECT_NEAR(peaked[i], from_flat[i], 1e-6 * 0.5) << "grid point " << i;
  // Every element stays positive.
  for (int i = 1; i <= c.ma; ++i) EXPECT_GT(from_flat[i], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Alphas, SolveAtAlpha, ::testing::Values(300.0, 7.0, 0.2, 1e-3));

TEST(ClassicSolution, FindsTheClassicAlphaAlongAFallingChiSquare) {
  const noisy_case& c = the_case();
  classic_result cl;
  classic_solution(c.fp, c.b, flat(c.ma, c.m), c.m, 0.0, false, cl);
  ASSERT_TRUE(cl.found);
  EXPECT_EQ(cl.scale, 1.0);
  ASSERT_GE(cl.nscan, classic_nodes);
  for (int j = 2; j <= cl.nscan; ++j) {
    SCOPED_TRACE("node " + std::to_string(j));
    EXPECT_LT(cl.scan[j].alpha, cl.scan[j - 1].alpha);
    // Less regularisation: a closer fit, a lower entropy, more good measurements.
    EXPECT_LE(cl.scan[j].chisq, cl.scan[j - 1].chisq * (1 + 1e-12));
    EXPECT_LE(cl.scan[j].entropy, cl.scan[j - 1].entropy * (1 - 1e-12));
    EXPECT_GE(cl.scan[j].good, cl.scan[j - 1].good);
  }
  EXPECT_LT(maxent_test(c.fp, cl.f, c.m), solution_test);
  const double S = maxent_entropy(c.ma, cl.f, c.m);
  EXPECT_NEAR(-2.0 * cl.alpha * S, cl.good, 1e-6 * cl.good);
  EXPECT_NEAR(cl.chisq, fit_chi_square(c.fp, cl.f), 1e-12 * cl.chisq);
  // The statistics of the solution find the same alpha with f fixed.
  maxent_stats st;
  result_statistics(c.fp, c.b, cl.f, c.tau, c.m, 0.0, st);
  EXPECT_NEAR(st.alpha, cl.alpha, 1e-5 * cl.alpha);
  // The noise is that of sigma: chi^2 near N - G.
  EXPECT_NEAR(cl.chisq / (c.fp.n - cl.good), 1.0, 0.3);
}

TEST(ClassicSolution, NoiseScaleFindsASigmaTooSmall) {
  const double factor = 2.0;  // the noise is twice the sigma the data carry
  const noisy_case c = make_noisy(factor, 77);
  classic_result cl;
  classic_solution(c.fp, c.b, flat(c.ma, c.m), c.m, 0.0, true, cl);
  ASSERT_TRUE(cl.found);
  // chi^2 / (N - G) of 116 points scatters by about sqrt(2/116) = 13 %.
  EXPECT_NEAR(cl.scale, factor * factor, 0.4 * factor * factor);
  // The solution is classic for the scaled sigma.
  fit_points scaled = c.fp;
  scale_weights(scaled, cl.scale);
  dmat b = dmatrix(1, c.ma, 1, c.ma);
  normal_matrix(scaled, b);
  maxent_stats st;
  result_statistics(scaled, b, cl.f, c.tau, c.m, 0.0, st);
  EXPECT_NEAR(st.alpha, cl.alpha, 1e-5 * cl.alpha);
  EXPECT_NEAR(st.good, cl.good, 1e-4 * cl.good);
  EXPECT_NEAR(st.chisq, cl.chisq, 1e-10 * cl.chisq);
  EXPECT_LT(st.test, solution_test);
}

TEST(ClassicSolution, NoneWithoutData) {
  const noisy_case& c = the_case();
  fit_points none;
  none.ma = c.ma;
  none.a = dmatrix(1, 0, 1, c.ma);
  none.w = dvector(1, 0);
  none.d = dvector(1, 0);
  dmat b = dmatrix(1, c.ma, 1, c.ma);
  normal_matrix(none, b);
  dvec start = flat(c.ma, c.m);
  start[3] = 0.0;  // a point at 0 starts just above it
  classic_result cl;
  classic_solution(none, b, start, c.m, 0.0, false, cl);
  EXPECT_FALSE(cl.found);
  EXPECT_EQ(cl.nscan, 0);
  EXPECT_GT(cl.f[3], 0.0);
  EXPECT_EQ(cl.f[4], c.m);
}

}  // namespace
