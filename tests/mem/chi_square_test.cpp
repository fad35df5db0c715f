/*
 * Checks the chi-square sum, its gradient and its curvature on small hand-made sets laid end to
 * end in 1-based arrays, then against finite differences of a model. The two functions start one
 * position apart: chi_square takes the points after fitstart, chi_square_derivatives also takes
 * fitstart itself. chi_square sets its result anew, while the derivatives are added to gradc and
 * curv, so a caller must zero both first. Tests that expect a bad sigma to be reported, or not,
 * hold a console_capture and read the messages and the number of waits from it.
 */
#include "mem/chi_square.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "console_capture.h"
#include "mem/fcs_model.h"
#include "synthetic.h"

namespace {

// One set of four points, sigma 1, residuals expt - calc = 1, 2, 4, 8: the
// squares 1, 4, 16, 64 are exact, so each sum names the positions it took.
struct range_case {
  const char* name;
  int fitstart;
  float chisq;  // sum of squares over positions fitstart+1 .. 4
  float gradc;  // -2 * sum of residuals over positions fitstart .. 4 (resp 1)
};

// For fitstart 2 chi-square takes positions 3 and 4, 16 + 64 = 80, while the gradient takes 2 to
// 4, -2 * (2 + 4 + 8) = -28. A fitstart of 0 or below gives the full range in both, and one past
// the last point leaves both sums empty.
const range_case range_cases[] = {
    {"fitstart_negative_takes_all", -3, 85.0f, -30.0f},
    {"fitstart_zero_takes_all", 0, 85.0f, -30.0f},
    {"fitstart_one_drops_lag_zero_from_chisq_only", 1, 84.0f, -30.0f},
    {"fitstart_two", 2, 80.0f, -28.0f},
    {"fitstart_at_last_point", 4, 0.0f, -16.0f},
    {"fitstart_beyond_set", 6, 0.0f, 0.0f},
};

class ChiSquareRange : public ::testing::TestWithParam<range_case> {};

TEST_P(ChiSquareRange, PointRanges) {
  const range_case& c = GetParam();
  i16vec npts = ivector(1, 1), fitstart = ivector(1, 1);
  npts[1] = 4;
  fitstart[1] = static_cast<std::int16_t>(c.fitstart);
  fvec expt = vector(1, 4), calc = vector(1, 4), sigma = vector(1, 4), amp = vector(1, 1), gradc = vector(1, 1);
  fmat resp = matrix(1, 1, 1, 4), curv = matrix(1, 1, 1, 1);
  const float residual[] = {1, 2, 4, 8};
  for (int f = 1; f <= 4; ++f) {
    calc[f] = 0.5f;
    // 0.5 plus a small whole number is exact in float, so expt - calc gives the residual back
    // without rounding and the sums can be compared with EXPECT_EQ.
    expt[f] = 0.5f + residual[f - 1];
    sigma[f] = 1.0f;
    resp[1][f] = 1.0f;
  }
  // The amplitude has to lie above the floor of the derivatives, or gradc would stay 0 for every
  // fitstart.
  amp[1] = 0.3f;
  // No sum of squares is negative, so -1 would show up if chi_square left its result unset for an
  // empty range or added to the old value.
  float chisq = -1.0f;
  chi_square(1, npts, fitstart, expt, calc, chisq, sigma);
  EXPECT_EQ(chisq, c.chisq);
  gradc[1] = 0.0f;
  curv[1][1] = 0.0f;
  chi_square_derivatives(1, 1, npts, fitstart, expt, calc, resp, curv, gradc, amp, sigma);
  EXPECT_EQ(gradc[1], c.gradc);
}

INSTANTIATE_TEST_SUITE_P(Table, ChiSquareRange, ::testing::ValuesIn(range_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two sets (3 and 2 points); the second set's fitstart leaves its whole
// chi-square range empty; global numbering goes on.
TEST(ChiSquare, SetsKeepTheirOwnFitStart) {
  // Set 2 holds the global points 4 and 5. With its own fitstart of 2 it would have to begin at
  // position 3 of 2, so it adds nothing; with set 1's fitstart of 1 it would add point 5, which is
  // 4 * 25 = 100.
  i16vec npts = ivector(1, 2), fitstart = ivector(1, 2);
  npts[1] = 3;
  npts[2] = 2;
  fitstart[1] = 1;
  fitstart[2] = 2;
  fvec expt = vector(1, 5), calc = vector(1, 5), sigma = vector(1, 5);
  for (int f = 1; f <= 5; ++f) {
    calc[f] = 0.0f;
    expt[f] = static_cast<float>(f);
    sigma[f] = 0.5f;  // w = 4
  }
  float chisq = 0.0f;
  chi_square(1 + 1, npts, fitstart, expt, calc, chisq, sigma);
  EXPECT_EQ(chisq, 4.0f * (4 + 9));  // points 2 and 3 of set 1; set 2 none
}

// Each point has residual 1 and weight 1, so chi-square simply counts the points that were
// accepted: five points less two bad ones give 3.
TEST(ChiSquare, BadSigmaIsReportedWaitedForAndWeighsNothing) {
  console_capture console;
  i16vec npts = ivector(1, 2), fitstart = ivector(1, 2);
  npts[1] = 2;
  npts[2] = 3;
  fitstart[1] = 0;
  fitstart[2] = 0;
  fvec expt = vector(1, 5), calc = vector(1, 5), sigma = vector(1, 5), amp = vector(1, 1), gradc = vector(1, 1);
  fmat resp = matrix(1, 1, 1, 5), curv = matrix(1, 1, 1, 1);
  for (int f = 1; f <= 5; ++f) {
    calc[f] = 0.0f;
    expt[f] = 1.0f;
    sigma[f] = 1.0f;
    resp[1][f] = 1.0f;
  }
  // The messages name the global index: set 1 has 2 points, so position 2 of set 2 is point 4.
  sigma[4] = 0.0f;  // set 2, position 2
  sigma[5] = -0.25f;
  amp[1] = 1.0f;
  float chisq = 0.0f;
  chi_square(2, npts, fitstart, expt, calc, chisq, sigma);
  EXPECT_EQ(chisq, 3.0f);
  EXPECT_EQ(console.text(),
            "\nCheck sigma[4]=0.000000, which is wrong!"
            "\nCheck sigma[5]=-0.250000, which is wrong!");
  EXPECT_EQ(console.waits(), 2);

  console.clear();
  gradc[1] = 0.0f;
  curv[1][1] = 0.0f;
  chi_square_derivatives(2, 1, npts, fitstart, expt, calc, resp, curv, gradc, amp, sigma);
  // The three remaining points give -2 * 3 for the gradient and 2 * 3 for the curvature, so the
  // derivatives leave out the same two points as chi_square.
  EXPECT_EQ(gradc[1], -6.0f);
  EXPECT_EQ(curv[1][1], 6.0f);
  EXPECT_EQ(console.waits(), 2);

  console.clear();
  // NaN fails every ordered comparison, so a plain test for sigma <= 0 would let it through. It
  // must be reported like zero and negative values, and the sum must stay finite with the other
  // four points.
  sigma[4] = std::numeric_limits<float>::quiet_NaN();
  sigma[5] = 1.0f;
  chi_square(2, npts, fitstart, expt, calc, chisq, sigma);
  EXPECT_EQ(chisq, 4.0f);
  EXPECT_EQ(console.text(), "\nCheck sigma[4]=nan, which is wrong!");
}

// With fitstart 1 the sum covers positions 2 and 3 only, so sigma[1] must not even be looked at.
// This holds for chi_square alone, since the range of the derivatives begins at position 1 here.
TEST(ChiSquare, BadSigmaOutsideTheRangeIsNotReported) {
  console_capture console;
  i16vec npts = ivector(1, 1), fitstart = ivector(1, 1);
  npts[1] = 3;
  fitstart[1] = 1;
  fvec expt = vector(1, 3), calc = vector(1, 3), sigma = vector(1, 3);
  for (int f = 1; f <= 3; ++f) expt[f] = calc[f] = sigma[f] = 1.0f;
  sigma[1] = 0.0f;  // lag zero: outside chi_square's range
  float chisq = 0.0f;
  chi_square(1, npts, fitstart, expt, calc, chisq, sigma);
  EXPECT_EQ(console.waits(), 0);
  EXPECT_EQ(console.text(), "");
}

// amp: 1, 0, -1, 1e-8, 2e-8. Only grid points 1 and 5 pass the signed test.
TEST(ChiSquareDerivatives, OnlyAmplitudesAboveFloorContribute) {
  const int ma = 5;
  i16vec npts = ivector(1, 1), fitstart = ivector(1, 1);
  npts[1] = 3;
  fitstart[1] = 0;
  fvec expt = vector(1, 3), calc = vector(1, 3), sigma = vector(1, 3), amp = vector(1, ma), gradc = vector(1, ma);
  fmat resp = matrix(1, ma, 1, 3), curv = matrix(1, ma, 1, ma);
  const float a[] = {1.0f, 0.0f, -1.0f, 1e-8f, 2e-8f};
  for (int k = 1; k <= ma; ++k) {
    amp[k] = a[k - 1];
    gradc[k] = 0.0f;
    for (int l = 1; l <= ma; ++l) curv[k][l] = 0.0f;
    // Every response is positive and all residuals are 0.5, so no sum can cancel to 0: a zero
    // element means that the amplitude test skipped it.
    for (int f = 1; f <= 3; ++f) resp[k][f] = 0.25f * static_cast<float>(k + f);
  }
  for (int f = 1; f <= 3; ++f) {
    expt[f] = 1.0f;
    calc[f] = 0.5f;
    sigma[f] = 1.0f;
  }
  chi_square_derivatives(1, ma, npts, fitstart, expt, calc, resp, curv, gradc, amp, sigma);
  for (int k = 1; k <= ma; ++k) {
    const bool in = k == 1 || k == 5;
    EXPECT_EQ(gradc[k] != 0.0f, in) << k;
    for (int l = 1; l <= ma; ++l) {
      // The amplitude at the larger of the two indices decides for the pair. So curv[5][3] is
      // filled although amp[3] is -1, while curv[3][1] stays 0 although amp[1] is 1.
      const int big = k > l ? k : l;
      EXPECT_EQ(curv[k][l] != 0.0f, big == 1 || big == 5) << k << "," << l;
      EXPECT_EQ(curv[k][l], curv[l][k]);
    }
  }
  // gradc[1] = -2 * 0.5 * (0.5 + 0.75 + 1); curv[5][3] = 2 * sum resp5 resp3.
  EXPECT_FLOAT_EQ(gradc[1], -2.25f);
  EXPECT_FLOAT_EQ(curv[5][3], 2.0f * (1.5f * 1.0f + 1.75f * 1.25f + 2.0f * 1.5f));

  // A second call without zeroing doubles every element.
  fvec g1 = gradc;
  // The saved values must be separate from gradc and curv, which the next call changes. The inputs
  // are small binary fractions, so the doubled sums are exact and can be compared without a
  // tolerance.
  fmat c1 = curv;
  chi_square_derivatives(1, ma, npts, fitstart, expt, calc, resp, curv, gradc, amp, sigma);
  for (int k = 1; k <= ma; ++k) {
    EXPECT_EQ(gradc[k], 2.0f * g1[k]);
    for (int l = 1; l <= ma; ++l) EXPECT_EQ(curv[k][l], 2.0f * c1[k][l]);
  }
}

// The model is linear in the amplitudes, so chi-square is exactly quadratic
// and central differences are exact up to rounding for any step h. With
// chi_square given fitstart - 1 it runs over the derivatives' range.
TEST(ChiSquareDerivatives, AgreeWithFiniteDifferencesOfChiSquare) {
  fcs_case c = make_case({{2e-4, 0.4}, {3e-3, 0.6}}, 8, 24, 2, 1e-6, 1.0, 1e-5, 1e-1, 0.01f);
  // The amplitudes run through 0.08, 0.11 and 0.05. All lie far above the derivatives' floor, so
  // no gradient or curvature element is skipped, and a step of 0.02 keeps them positive.
  for (int k = 1; k <= c.ma; ++k) c.amp[k] = 0.05f + 0.03f * static_cast<float>(k % 3);
  c.fitstart[1] = 3;
  c.fitstart[2] = 1;
  fmat resp = matrix(1, c.ma, 1, c.ntot), curv = matrix(1, c.ma, 1, c.ma);
  fvec gradc = vector(1, c.ma);
  for (int k = 1; k <= c.ma; ++k) {
    gradc[k] = 0.0f;
    for (int l = 1; l <= c.ma; ++l) curv[k][l] = 0.0f;
  }
  fcs_model(c.time, c.jx, c.ma, c.npts, c.amp, c.tau, c.calc, resp, c.model);
  chi_square_derivatives(c.jx, c.ma, c.npts, c.fitstart, c.expt, c.calc, resp, curv, gradc, c.amp, c.sigma);

  i16vec before = ivector(1, c.jx);
  // For example, fitstart 3 becomes 2, and chi_square then starts at position 3, where the
  // derivatives start. The second set goes from 1 to 0 and is taken whole.
  for (int i = 1; i <= c.jx; ++i) before[i] = static_cast<std::int16_t>(c.fitstart[i] - 1);
  // Chi-square as a function of the amplitudes alone: each call runs the model into its own calc
  // and response arrays, so the results computed above are left untouched.
  auto chi = [&](const fvec& a) {
    fvec cal = vector(1, c.ntot);
    fmat r = matrix(1, c.ma, 1, c.ntot);
    fcs_model(c.time, c.jx, c.ma, c.npts, a, c.tau, cal, r, c.model);
    float x = 0.0f;
    chi_square(c.jx, c.npts, before, c.expt, cal, x, c.sigma);
    return static_cast<double>(x);
  };
  const double h = 0.02;
  const double c0 = chi(c.amp);
  for (int k = 1; k <= c.ma; ++k) {
    SCOPED_TRACE("k = " + std::to_string(k));
    fvec p = c.amp, m = c.amp;
    p[k] = static_cast<float>(p[k] + h);
    m[k] = static_cast<float>(m[k] - h);
    const double hp = p[k] - c.amp[k], hm = c.amp[k] - m[k];  // the steps as stored
    const double grad = (chi(p) - chi(m)) / (hp + hm);
    // Rounding of 48-point float sums of size c0 (about 48 eps c0), over a
    // step of 2h; one point more or less in the range would move it by ~2%.
    EXPECT_NEAR(gradc[k], grad, 1e-5 * c0 / h + 1e-5 * std::fabs(grad));
    // Mixed second difference: the first letter of pp, pm, mp and mm gives the sign of the step in
    // k, the second that in l.
    for (int l = 1; l <= c.ma; ++l) {
      fvec pp = c.amp, pm = c.amp, mp = c.amp, mm = c.amp;
      pp[k] = pm[k] = p[k];
      mp[k] = mm[k] = m[k];
      pp[l] = static_cast<float>(pp[l] + h);
      mp[l] = static_cast<float>(mp[l] + h);
      pm[l] = static_cast<float>(pm[l] - h);
      mm[l] = static_cast<float>(mm[l] - h);
      // The diagonal is checked after this loop with the three-point formula, which reuses c0 and
      // the points p and m.
      if (k == l) continue;
      const double second = (chi(pp) - chi(pm) - chi(mp) + chi(mm)) / (4 * h * h);
      // Dividing by h * h instead of h magnifies the rounding of chi-square, so the tolerance
      // grows with it: 0.025 c0 here against 0.0005 c0 for the gradient.
      EXPECT_NEAR(curv[k][l], second, 1e-5 * c0 / (h * h) + 1e-5 * std::fabs(second)) << "l = " << l;
    }
    const double diag = (chi(p) - 2 * c0 + chi(m)) / (h * h);
    EXPECT_NEAR(curv[k][k], diag, 1e-5 * c0 / (h * h) + 1e-5 * std::fabs(diag));
  }
}

}  // namespace
