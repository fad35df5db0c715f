// The statistics of a distribution: Lambda and its spectrum against direct
// sums, the covariances against their defining inverses, the classic alpha
// against its equation, TEST on gradients of known angle, and the peak
// integrals' gradients against finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/fit_points.h"
#include "analysis/maxent_stats.h"
#include "hand_points.h"
#include "one_based.h"

namespace {

// Spacing of doubles at 1. The tolerances of the spectrum and covariance tests multiply it by the
// size of the terms that are summed, since entries of B near 1e4 leave rounding errors far above
// eps itself.
constexpr double eps = std::numeric_limits<double>::epsilon();

// Five points, four grid points: rows of a smooth kernel, uneven weights.
fit_points small_points() {
  // The outer vectors count from 0 while i and k count from 1, so that the formula never divides
  // by zero. The product starts with the double 0.37, which keeps i * i / (k * k) out of integer
  // division. Row 5 runs from 1/10.25 = 0.098 at k = 1 to about 0.634 at k = 4.
  std::vector<std::vector<double>> a(5, std::vector<double>(4));
  for (int i = 1; i <= 5; ++i)
    for (int k = 1; k <= 4; ++k) a[i - 1][k - 1] = 1.0 / (1.0 + 0.37 * i * i / (k * k));
  return five_points(a);
}

struct dist_case {
  const char* name;
  std::vector<double> f;  // four values
};

// Between them the cases drop a zero, a negative value and all points but one. The last leaves a 1
// by 1 Lambda, the smallest spectrum tested here.
const dist_case dist_cases[] = {
    {"all_positive", {0.11, 0.27, 0.043, 0.0925}},
    {"one_zero", {0.11, 0.0, 0.043, 0.0925}},
    {"one_negative", {0.11, 0.27, -0.02, 0.0925}},
    {"one_left", {0.0, 0.0, 0.2385, 0.0}},
};

class Spectrum : public ::testing::TestWithParam<dist_case> {};

TEST_P(Spectrum, DiagonalisesLambdaOnThePositivePoints) {
  const fit_points fp = small_points();
  const dvec f = doubles(GetParam().f);
  dmat b = dmatrix(1, 4, 1, 4);
  normal_matrix(fp, b);
  lambda_spectrum sp;
  lambda_spectrum_of(4, f, b, sp);
  // The expected map from position in the spectrum to grid point, in rising order: one_zero gives
  // 1, 3, 4. The size is asserted before sp.index is compared, because the loops below use sp.p to
  // index this vector.
  std::vector<int> positive;
  for (int i = 1; i <= 4; ++i)
    if (f[i] > 0.0) positive.push_back(i);
  ASSERT_EQ(sp.p, static_cast<int>(positive.size()));
  double largest = 0.0;
  for (int k = 1; k <= sp.p; ++k) largest = std::fmax(largest, sp.lambda[k]);
  // An eigenvalue solver's error scales with the norm of the matrix, so small eigenvalues are held
  // to the same absolute bound as the largest one.
  const double tol = 64 * eps * largest;
  for (int p = 1; p <= sp.p; ++p) EXPECT_EQ(sp.index[p], positive[p - 1]);
  for (int k = 1; k <= sp.p; ++k) {
    SCOPED_TRACE("eigenpair " + std::to_string(k));
    // The eigenvalues must come in rising order. The arrays count from 1, so the first one has no
    // predecessor to compare with.
    if (k > 1) {
      EXPECT_LE(sp.lambda[k - 1], sp.lambda[k]);
    }
    for (int p = 1; p <= sp.p; ++p) {  // (Lambda u)_p = lambda u_p, Lambda by its definition
      double lu = 0.0;
      for (int q = 1; q <= sp.p; ++q) {
        const int i = positive[p - 1], j = positive[q - 1];
        // Row k of u holds eigenvector k, and its components count the positive points only. B and
        // f are therefore addressed through the grid points i and j, but u through q.
        lu += std::sqrt(f[i]) * b[i][j] * std::sqrt(f[j]) * sp.u[k][q];
      }
      EXPECT_NEAR(lu, sp.lambda[k] * sp.u[k][p], tol);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Spectrum, ::testing::ValuesIn(dist_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class Covariance : public ::testing::TestWithParam<double> {};

// C = [alpha D^-1 + B]^-1 for f > 0, and Cs = C B C.
TEST_P(Covariance, IsTheInverseOfThePosteriorCurvature) {
  const double alpha = GetParam();
  const fit_points fp = small_points();
  const dvec f = doubles({0.11, 0.27, 0.043, 0.0925});
  // Both matrices come from one spectrum: alpha enters only in covariance_matrix, so the
  // decomposition does not have to be repeated for another alpha.
  dmat b = dmatrix(1, 4, 1, 4), c = dmatrix(1, 4, 1, 4), cs = dmatrix(1, 4, 1, 4);
  normal_matrix(fp, b);
  lambda_spectrum sp;
  lambda_spectrum_of(4, f, b, sp);
  covariance_matrix(sp, alpha, 4, covariance_kind::posterior, c);
  covariance_matrix(sp, alpha, 4, covariance_kind::scatter, cs);
  // The product is formed from B of size |B| ~ 1e4 and C ~ f / alpha.
  const double tol = 1e3 * eps * (1.0 + b[4][4] * 0.27 / alpha);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      double prod = 0.0, cbc = 0.0;
      for (int k = 1; k <= 4; ++k) {
        // The term alpha / f[j] is the diagonal of alpha D^-1 with D = diag(f). It exists only for
        // positive f, which is why this test uses four positive values and the zero rows have
        // their own test.
        prod += c[i][k] * (b[k][j] + (k == j ? alpha / f[j] : 0.0));
        for (int l = 1; l <= 4; ++l) cbc += c[i][k] * b[k][l] * c[l][j];
      }
      EXPECT_NEAR(prod, i == j ? 1.0 : 0.0, tol) << i << "," << j;
      // The error of C B C is measured against the diagonal entry of C for the row, because
      // off-diagonal entries can be small through cancellation.
      EXPECT_NEAR(cs[i][j], cbc, tol * std::fabs(c[i][i])) << i << "," << j;
      // Symmetry is required bit for bit, not within a tolerance, so computing the two triangles
      // with different rounding would fail here.
      EXPECT_EQ(c[i][j], c[j][i]);
    }
}

// A small alpha makes the tolerance wide, a large one narrow: with b[4][4] near 1.2e4 it is about
// 6e-9 at 0.13 and 3e-12 at 250.
INSTANTIATE_TEST_SUITE_P(Alphas, Covariance, ::testing::Values(0.13, 3.7, 250.0));

TEST(Covariance, HasNoRowsForNonPositivePoints) {
  const fit_points fp = small_points();
  // Points 2 and 4 have no place in the spectrum, so their rows and columns in the full 4 by 4
  // matrix must be written as exact zeros.
  const dvec f = doubles({0.11, 0.0, 0.043, -0.01});
  dmat b = dmatrix(1, 4, 1, 4), c = dmatrix(1, 4, 1, 4);
  normal_matrix(fp, b);
  lambda_spectrum sp;
  lambda_spectrum_of(4, f, b, sp);
  covariance_matrix(sp, 2.0, 4, covariance_kind::posterior, c);
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(c[2][j], 0.0);
    EXPECT_EQ(c[j][2], 0.0);
    EXPECT_EQ(c[4][j], 0.0);
    EXPECT_EQ(c[j][4], 0.0);
  }
  EXPECT_GT(c[1][1], 0.0);
  // covariance_form is g^T C g of the same matrix.
  const dvec g = doubles({0.7, -1.3, 2.2, 5.0});
  // The entries -1.3 and 5.0 of g fall on the two excluded points and meet only zero rows. A
  // covariance_form that indexed g by position in the spectrum instead of by grid point would pick
  // up -1.3 and miss this sum.
  double direct = 0.0;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) direct += g[i] * c[i][j] * g[j];
  EXPECT_NEAR(covariance_form(sp, 2.0, g, covariance_kind::posterior), direct, 1e-12 * direct);
}

TEST(Entropy, CountsZeroAndNegativePointsAsMinusM) {
  const double m = 0.05;
  // At f = m each term is m - m - m ln 1, which is zero without rounding, so equality is exact.
  EXPECT_EQ(maxent_entropy(3, doubles({m, m, m}), m), 0.0);
  const double f1 = 0.2385;
  // A negative value adds -m just as a zero does: the -0.3 contributes -0.05, not -0.35. The total
  // is 0.1885 - 0.3726 - 0.1, about -0.284.
  EXPECT_NEAR(maxent_entropy(3, doubles({f1, 0.0, -0.3}), m), f1 - m - f1 * std::log(f1 / m) - 2 * m, 1e-15);
}

struct alpha_case {
  const char* name;
  std::vector<double> f;
  double m;
};

const alpha_case alpha_cases[] = {
    {"near_the_default", {0.06, 0.045, 0.052, 0.049}, 0.05},
    {"peaked", {0.001, 0.19, 0.004, 0.0007}, 0.05},
    {"one_zero", {0.11, 0.0, 0.043, 0.0925}, 0.05},
    {"large_amplitudes", {21.0, 37.0, 4.4, 0.9}, 10.0},
};

class ClassicAlpha : public ::testing::TestWithParam<alpha_case> {};

TEST_P(ClassicAlpha, SolvesMinusTwoAlphaSEqualsG) {
  const alpha_case& c = GetParam();
  const fit_points fp = small_points();
  const dvec f = doubles(c.f);
  dmat b = dmatrix(1, 4, 1, 4);
  normal_matrix(fp, b);
  lambda_spectrum sp;
  lambda_spectrum_of(4, f, b, sp);
  const double S = maxent_entropy(4, f, c.m);
  const double alpha = classic_alpha(sp, S);
  // Zero is the return value for no solution, so the equation is only checked once a positive
  // alpha is certain.
  ASSERT_GT(alpha, 0.0);
  const double g = good_measurements(sp, alpha);
  EXPECT_NEAR(-2.0 * alpha * S, g, 1e-10 * g);
  EXPECT_GT(g, 0.0);
  // G stays below the number of positive points, not below the grid size: the bound is 3 for
  // one_zero and 4 for the other cases.
  EXPECT_LT(g, sp.p);
  // G falls as alpha grows.
  EXPECT_GT(good_measurements(sp, alpha / 2), g);
  // With S < 0 the side -2 alpha S rises with alpha while G falls, so the two can cross only once
  // and the alpha found is the only one.
  EXPECT_LT(good_measurements(sp, alpha * 2), g);
}

INSTANTIATE_TEST_SUITE_P(Table, ClassicAlpha, ::testing::ValuesIn(alpha_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClassicAlpha, NoneForTheDefaultModelOrWithoutData) {
  const fit_points fp = small_points();
  dmat b = dmatrix(1, 4, 1, 4);
  normal_matrix(fp, b);
  const double m = 0.05;
  lambda_spectrum sp;
  const dvec flat = doubles({m, m, m, m});
  lambda_spectrum_of(4, flat, b, sp);
  // With S = 0 the left side of the equation is zero for every alpha while G stays positive, so
  // there is no crossing.
  EXPECT_EQ(classic_alpha(sp, maxent_entropy(4, flat, m)), 0.0);  // S = 0
  dmat zero = dmatrix(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) zero[i][j] = 0.0;
  const dvec f = doubles({0.11, 0.27, 0.043, 0.0925});
  lambda_spectrum_of(4, f, zero, sp);
  // Here the roles are swapped: S is negative, so -2 alpha S is positive for every alpha above 0
  // and never meets G.
  EXPECT_EQ(classic_alpha(sp, maxent_entropy(4, f, m)), 0.0);  // G = 0 for every alpha
}

// Two points, A = I, W = I: grad chi^2/2 = f - d, so d sets the angle.
fit_points identity_points(const dvec& d) { return points_of({{1.0, 0.0}, {0.0, 1.0}}, {1.0, 1.0}, {d[1], d[2]}); }
struct test_case {
  const char* name;
  double gx, gy;  // grad chi^2/2 as a multiple of (grad S), rotated: g = gx gradS + gy perp
  double want;
};

// The expected value is 1 - gx / sqrt(gx^2 + gy^2), as both directions have the same length:
// sixty_degrees gives 1 - 1/2. With both factors zero there is no angle, and the value is set to
// 1, as for orthogonal gradients.
const test_case test_cases[] = {
    {"parallel", 2.5, 0.0, 0.0},
    {"antiparallel", -0.7, 0.0, 2.0},
    {"orthogonal", 0.0, 1.3, 1.0},
    {"sixty_degrees", 1.0, std::sqrt(3.0), 0.5},
    {"no_misfit_gradient", 0.0, 0.0, 1.0},
};

class MaxentTest : public ::testing::TestWithParam<test_case> {};

TEST_P(MaxentTest, IsOneMinusTheCosineInTheMetricF) {
  const test_case& c = GetParam();
  const double m = 0.1;
  const dvec f = doubles({0.4, 0.025});
  // The gradient of S is -ln(f / m) at each point: about -1.386 for f = 0.4 and +1.386 for f =
  // 0.025.
  const double s1 = -std::log(f[1] / m), s2 = -std::log(f[2] / m);
  // perp: orthogonal to grad S in the metric f (sum f s q = 0), of the same length.
  const double norm = std::sqrt(f[1] * s1 * s1 + f[2] * s2 * s2);
  // The sum f s q becomes -f1 s1 s2 f2 + f2 s2 s1 f1, which cancels. A plain perpendicular (-s2,
  // s1) would not be orthogonal here, because the metric weights the two points differently.
  double q1 = -s2 * f[2], q2 = s1 * f[1];
  const double qn = std::sqrt(f[1] * q1 * q1 + f[2] * q2 * q2);
  q1 *= norm / qn;
  q2 *= norm / qn;
  const double g1 = c.gx * s1 + c.gy * q1, g2 = c.gx * s2 + c.gy * q2;
  // The misfit gradient is f - d for these points, so choosing d = f - g makes it exactly the
  // wanted g, up to rounding.
  const fit_points fp = identity_points(doubles({f[1] - g1, f[2] - g2}));
  EXPECT_NEAR(maxent_test(fp, f, m), c.want, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Table, MaxentTest, ::testing::ValuesIn(test_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Gradients (anti)parallel up to rounding: the cosine may round beyond +-1,
// yet TEST stays in [0, 2], so a solution never shows a TEST below 0.
TEST(MaxentTestRange, StaysInZeroToTwoThroughRounding) {
  const double m = 0.1;
  // None of the values equals m, so the gradient of S never vanishes and the angle is defined for
  // every pair.
  const double values[] = {0.4, 0.3, 0.15, 0.07, 0.025, 0.011};
  const double factors[] = {0.3, 1.0, 1.7, 3.3, -0.3, -1.0, -2.5};
  for (double f1 : values)
    for (double f2 : values)
      for (double k : factors) {
        const dvec f = doubles({f1, f2});
        const double s1 = -std::log(f1 / m), s2 = -std::log(f2 / m);
        const fit_points fp = identity_points(doubles({f1 - k * s1, f2 - k * s2}));
        const double test = maxent_test(fp, f, m);
        SCOPED_TRACE(testing::Message() << "f " << f1 << " " << f2 << " factor " << k);
        EXPECT_GE(test, 0.0);
        EXPECT_LE(test, 2.0);
        // The sign of the factor alone decides the result: a positive multiple is parallel and
        // gives 0, a negative one is antiparallel and gives 2.
        EXPECT_NEAR(test, k > 0 ? 0.0 : 2.0, 1e-12);
      }
}

TEST(LogTau, GivesNonPositiveGridValuesTheSmallestPositiveOne) {
  // The logarithm is to base 10. The smallest positive value is 10, so the entries 0 and -1 at the
  // two ends get 1 as well, which keeps x finite.
  const fvec tau = floats({0.0f, 10.0f, 1000.0f, -1.0f});
  dvec x = dvector(1, 4);
  log_tau(4, tau, x);
  EXPECT_DOUBLE_EQ(x[1], 1.0);
  EXPECT_DOUBLE_EQ(x[2], 1.0);
  EXPECT_DOUBLE_EQ(x[3], 3.0);
  EXPECT_DOUBLE_EQ(x[4], 1.0);
}

struct region_case {
  const char* name;
  int lo, hi;
};

// Both bounds are inclusive. The whole grid has a fraction that stays at 1, and a single point has
// a fixed centroid, so the gradients there must vanish.
const region_case region_cases[] = {
    {"first", 1, 2}, {"middle", 3, 5}, {"last", 5, 7}, {"whole", 1, 7}, {"single_point", 4, 4}};

class PeakGradients : public ::testing::TestWithParam<region_case> {};

// Area and fraction are linear and rational in f, the centroid a ratio: a
// central difference with h = 1e-5 f has a truncation error of order h^2
// and a rounding error of about eps |value| / h, below 1e-9 here.
TEST_P(PeakGradients, MatchFiniteDifferences) {
  const region_case& rc = GetParam();
  // The zero at point 3 and the negative value at point 6 lie inside some of the regions, so the
  // gradients are also tested where a region holds points that add nothing.
  dvec f = doubles({0.031, 0.27, 0.0, 0.12, 0.44, -0.01, 0.083});
  dvec x = doubles({3.0, 3.3, 3.6, 3.9, 4.2, 4.5, 4.8});
  dvec ga = dvector(1, 7), gf = dvector(1, 7), gc = dvector(1, 7);
  peak_gradients(7, f, x, rc.lo, rc.hi, ga, gf, gc);
  auto integrals = [&](const dvec& v, double& area, double& fraction, double& centroid) {
    double total = 0.0, a = 0.0, ax = 0.0;
    for (int i = 1; i <= 7; ++i) {
      // Non-positive values count as zero in all three integrals. For the region 3 to 5 this gives
      // an area of 0.56, a fraction of 0.56 / 0.944 = 0.593 and a centroid of 2.316 / 0.56 =
      // 4.136.
      const double vi = v[i] > 0.0 ? v[i] : 0.0;
      total += vi;
      if (i >= rc.lo && i <= rc.hi) {
        a += vi;
        ax += vi * x[i];
      }
    }
    area = a;
    fraction = a / total;
    centroid = ax / a;
  };
  // Points outside the region are checked too: the area and centroid do not depend on them, but
  // the fraction does, through the total.
  for (int k = 1; k <= 7; ++k) {
    if (!(f[k] > 0.0)) continue;  // no derivative where f is not positive (no covariance there)
    SCOPED_TRACE("grid point " + std::to_string(k));
    // The step is relative to f[k], so f[k] - h stays positive and never reaches the kink that the
    // clamp makes at zero.
    const double h = 1e-5 * f[k], keep = f[k];
    double a1, f1, c1, a2, f2, c2;
    f[k] = keep + h;
    integrals(f, a1, f1, c1);
    f[k] = keep - h;
    integrals(f, a2, f2, c2);
    // The saved value is put back, since undoing the steps by arithmetic could leave a rounding
    // error for the next grid point.
    f[k] = keep;
    EXPECT_NEAR(ga[k], (a1 - a2) / (2 * h), 1e-8);
    // The added 1 keeps an absolute tolerance where the gradient is zero or tiny and a purely
    // relative one would demand exact agreement.
    EXPECT_NEAR(gf[k], (f1 - f2) / (2 * h), 1e-8 * (1 + std::fabs(gf[k])));
    EXPECT_NEAR(gc[k], (c1 - c2) / (2 * h), 1e-8 * (1 + std::fabs(gc[k])));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PeakGradients, ::testing::ValuesIn(region_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResultStatistics, PeakErrorsAreTheQuadraticFormsOfTheirGradients) {
  const fit_points fp = small_points();
  const dvec f = doubles({0.21, 0.011, 0.003, 0.16});  // two peaks: 1..3 | 4 (valley at 3)
  dmat b = dmatrix(1, 4, 1, 4), c = dmatrix(1, 4, 1, 4), cs = dmatrix(1, 4, 1, 4);
  normal_matrix(fp, b);
  fvec tau = vector(1, 4);
  // Powers of ten make log10 tau equal to the index, so the centroids can be written out by hand.
  for (int i = 1; i <= 4; ++i) tau[i] = static_cast<float>(std::pow(10.0, i));
  const double m = 0.1;
  maxent_stats st;
  result_statistics(fp, b, f, tau, m, 0.0, st);
  ASSERT_TRUE(st.alpha_found);
  ASSERT_EQ(st.npeaks, 2);
  EXPECT_EQ(st.peaks[1].lo, 1);
  // The valley point belongs to the peak on its left, so the areas are 0.21 + 0.011 + 0.003 =
  // 0.224 and 0.16, which add up to the total of 0.384.
  EXPECT_EQ(st.peaks[1].hi, 3);
  EXPECT_EQ(st.peaks[2].lo, 4);
  EXPECT_NEAR(st.peaks[1].area, 0.224, 1e-15);
  EXPECT_NEAR(st.peaks[2].fraction, 0.16 / 0.384, 1e-15);
  EXPECT_NEAR(st.peaks[1].centroid, (0.21 * 1 + 0.011 * 2 + 0.003 * 3) / 0.224, 1e-14);
  // Both tops sit at an end of the grid: edge mass, not species.
  EXPECT_EQ(static_cast<int>(st.peaks[1].kind), static_cast<int>(peak_kind::edge_fast));
  EXPECT_EQ(static_cast<int>(st.peaks[2].kind), static_cast<int>(peak_kind::edge_slow));

  lambda_spectrum sp;
  lambda_spectrum_of(4, f, b, sp);
  // A tolerance of 0.0 asks for equality. The test repeats the same steps on the same input, so
  // the alpha that result_statistics reports must be the classic one.
  EXPECT_NEAR(st.alpha, classic_alpha(sp, maxent_entropy(4, f, m)), 0.0);
  EXPECT_NEAR(st.good, good_measurements(sp, st.alpha), 0.0);
  covariance_matrix(sp, st.alpha, 4, covariance_kind::posterior, c);
  covariance_matrix(sp, st.alpha, 4, covariance_kind::scatter, cs);
  dvec x = dvector(1, 4), ga = dvector(1, 4), gf = dvector(1, 4), gc = dvector(1, 4);
  log_tau(4, tau, x);
  // Returns the square root of the quadratic form, a standard deviation, because the peak fields
  // hold errors and not variances.
  auto form = [](const dmat& k, const dvec& g) {
    double s = 0.0;
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) s += g[i] * k[i][j] * g[j];
    return std::sqrt(s);
  };
  for (int r = 1; r <= 2; ++r) {
    SCOPED_TRACE("peak " + std::to_string(r));
    const peak_stat& pk = st.peaks[r];
    // The gradients are taken over the bounds that the result reports, so the errors are checked
    // for the same regions as the areas. The _sd fields use the scatter matrix and the _psd fields
    // the posterior one.
    peak_gradients(4, f, x, pk.lo, pk.hi, ga, gf, gc);
    EXPECT_NEAR(pk.area_sd, form(cs, ga), 1e-10 * pk.area_sd);
    EXPECT_NEAR(pk.area_psd, form(c, ga), 1e-10 * pk.area_psd);
    EXPECT_NEAR(pk.fraction_sd, form(cs, gf), 1e-10 * pk.fraction_sd);
    EXPECT_NEAR(pk.fraction_psd, form(c, gf), 1e-10 * pk.fraction_psd);
    EXPECT_NEAR(pk.centroid_sd, form(cs, gc), 1e-10 * pk.centroid_sd);
    EXPECT_NEAR(pk.centroid_psd, form(c, gc), 1e-10 * pk.centroid_psd);
    // The scatter is never above the posterior: lambda/(alpha+lambda)^2 <= 1/(alpha+lambda).
    EXPECT_LE(pk.area_sd, pk.area_psd);
  }
  // Unlike the _sd fields of a peak, the sd of a grid point comes from the posterior matrix.
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(st.sd[i], std::sqrt(c[i][i]), 1e-12 * st.sd[i]);
}

TEST(ResultStatistics, NoErrorBarsForTheDefaultModel) {
  const fit_points fp = small_points();
  dmat b = dmatrix(1, 4, 1, 4);
  normal_matrix(fp, b);
  fvec tau = vector(1, 4);
  for (int i = 1; i <= 4; ++i) tau[i] = static_cast<float>(i);
  const double m = 0.05;
  maxent_stats st;
  // Every value equals m, so S = 0 and no classic alpha exists. Without an alpha there is no
  // covariance, and the error bars are reported as exact zeros.
  result_statistics(fp, b, doubles({m, m, m, m}), tau, m, 0.0, st);
  EXPECT_FALSE(st.alpha_found);
  EXPECT_EQ(st.good, 0.0);
  EXPECT_EQ(st.test, 1.0);  // grad S = 0: no angle
  ASSERT_EQ(st.npeaks, 1);  // one plateau
  EXPECT_EQ(st.peaks[1].area_sd, 0.0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(st.sd[i], 0.0);
}

}  // namespace
