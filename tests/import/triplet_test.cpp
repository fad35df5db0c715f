// What the importer decides from the curves' shapes: whether they support a
// triplet term (triplet_choice), and whether they belong in one run
// (curve_groups), on synthetic multiple-tau curves and on measured ones.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "import/curve_build.h"
#include "import/curve_groups.h"
#include "import/plan_run.h"
#include "import/read_curves.h"
#include "import/text_file.h"
#include "import/triplet_choice.h"
#include "import/write_run_dir.h"
#include "synthetic_curves.h"

namespace {

constexpr double kstr = 0.2;

struct shape {
  double a1, tau1_s;  // first species
  double a2, tau2_s;  // second species (a2 0: none)
  double trip, tautrip_s;
  double a3 = 0, tau3_s = 1;  // third species (a3 0: none)
};

// The lags of a multiple-tau correlator: 16 of `step` s, then 8 per
// octave, n rows; the SD of a point falls with the square root of its
// channel width (noise `rel` of G(0) at the first channels, 5 % of that
// floor at long lags), as photon-count noise does.
curve synthetic(const shape& sh, double rel, unsigned long long seed, double step = 2e-7, int n = 180,
                const std::string& name = "AC1") {
  curve c = new_curve("synthetic", n);
  c.name = name;
  c.type = "AC";
  c.sd = dvector(1, n);
  c.sd_from = "file SD";
  normal_source rng{seed};
  const double g0 = sh.a1 + sh.a2, w0 = step;
  double t = 0.0, w = step;
  for (int i = 1; i <= n; ++i) {
    t += w;
    c.t[i] = t;
    auto diffusion = [&](double a, double tau) {
      const double x = t / tau;
      return a / ((1.0 + x) * std::sqrt(1.0 + kstr * kstr * x));
    };
    double g = diffusion(sh.a1, sh.tau1_s) + (sh.a2 > 0 ? diffusion(sh.a2, sh.tau2_s) : 0.0) +
               (sh.a3 > 0 ? diffusion(sh.a3, sh.tau3_s) : 0.0);
    if (sh.trip > 0) g *= 1.0 - sh.trip + sh.trip * std::exp(-t / sh.tautrip_s);
    c.sd[i] = rel * g0 * (std::sqrt(w0 / w) + 0.05);
    c.g[i] = g + c.sd[i] * rng.next();
    c.line[i] = i;
    if (i >= 16 && (i - 16) % 8 == 0) w *= 2.0;
  }
  return c;
}

struct triplet_case {
  const char* name;
  shape sh;
  double rel;
  double sd_scale;  // the SD the importer is given, over the true one
  bool supported;
};
void PrintTo(const triplet_case& c, std::ostream* os) { *os << c.name; }

// 1 % noise, Alexa-like times (tau_D 30 us) and slower ones; a triplet of
// 10 % at 3 us (8 us as the measured Alexa 488 curve has), and an SD that is half or twice the truth, which the F-test
// must not mistake for support.
const triplet_case triplet_cases[] = {
    {"one_species", {0.15, 3e-5, 0, 0, 0, 0}, 0.01, 1.0, false},
    {"one_species_sd_halved", {0.15, 3e-5, 0, 0, 0, 0}, 0.01, 0.5, false},
    {"two_species", {0.08, 3e-5, 0.07, 1e-3, 0, 0}, 0.01, 1.0, false},
    // One species with a triplet at about 20 us fits these as well as two species do.
    {"two_species_a_third_of_a_decade_apart", {0.08, 3e-5, 0.07, 1e-4, 0, 0}, 0.01, 1.0, false},
    // Two species with a factor on the fastest of three (30 us beside 300 us
    // and 3 ms) fit as well as three species do: not a dark state.
    {"three_species_a_decade_apart", {0.05, 3e-5, 0.05, 3e-4, 0, 0, 0.05, 3e-3}, 0.01, 1.0, false},
    {"one_species_triplet", {0.15, 3e-5, 0, 0, 0.1, 3e-6}, 0.01, 1.0, true},
    {"one_species_triplet_sd_doubled", {0.15, 3e-5, 0, 0, 0.1, 3e-6}, 0.01, 2.0, true},
    {"one_species_slow_triplet", {0.15, 3e-5, 0, 0, 0.1, 8e-6}, 0.01, 1.0, true},
    {"two_species_triplet", {0.08, 3e-5, 0.07, 1e-3, 0.15, 2e-6}, 0.01, 1.0, true},
};

class TripletChoice : public ::testing::TestWithParam<triplet_case> {};

TEST_P(TripletChoice, SupportedExactlyWhenTheCurveHasOne) {
  const triplet_case& c = GetParam();
  for (unsigned long long seed : {3ULL, 4ULL, 5ULL}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    curve s = synthetic(c.sh, c.rel, seed);
    for (int i = 1; i <= s.n; ++i) s.sd[i] *= c.sd_scale;
    triplet_choice tc;
    choose_triplet({s}, 1, s.n, kstr, tc);
    ASSERT_TRUE(tc.tested);
    ASSERT_EQ(tc.report.size(), 3u);  // the choice, the fits, the F-tests
    EXPECT_EQ(tc.supported, c.supported) << tc.report.front();
    if (!c.supported) continue;
    // Within 4 of its sd (widened by the SD scale, which the fit's sd follows) and 0.03 absolute.
    EXPECT_NEAR(tc.trip, c.sh.trip, 4 * tc.trip_sd + 0.03);
    EXPECT_NEAR(std::log10(tc.tautrip_s), std::log10(c.sh.tautrip_s), 4 * tc.log_tautrip_sd + 0.1);
    EXPECT_NE(tc.report.front().find("supports a triplet term"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TripletChoice, ::testing::ValuesIn(triplet_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TripletChoice, NotTriedWithoutLagsBelowTenMicroseconds) {
  // A correlator whose first channels are 2 us wide: 4 lags below 10 us.
  const curve s = synthetic({0.15, 3e-5, 0, 0, 0.1, 3e-6}, 0.01, 9, 2e-6, 140);
  triplet_choice tc;
  choose_triplet({s}, 1, s.n, kstr, tc);
  EXPECT_FALSE(tc.tested);
  EXPECT_FALSE(tc.supported);
  EXPECT_EQ(tc.short_points, 4);
  ASSERT_EQ(tc.report.size(), 1u);
  EXPECT_NE(tc.report.front().find("4 lags below 10 us"), std::string::npos) << tc.report.front();
}

// The run record carries the choice for korvel's species count, which fits
// the term itself where it is uncertain: a supported term is fixed in
// datkorve; one refused although it improves the fit (a factor at 60 us,
// not below half the 100 us diffusion time) is uncertain; one that does not
// improve it absent; one the lags cannot test untested.
TEST(TripletChoice, TheRunRecordSaysWhatBecameOfTheTerm) {
  const struct {
    const char* name;
    shape sh;
    double step;  // the first channels' width, s
    std::string state;
  } cases[] = {
      {"supported", {0.15, 3e-5, 0, 0, 0.1, 3e-6}, 2e-7, "fixed"},
      {"near_the_diffusion_time", {0.15, 1e-4, 0, 0, 0.2, 6e-5}, 2e-7, "uncertain"},
      {"refused_by_the_f_test", {0.15, 3e-5, 0, 0, 0, 0}, 2e-7, "absent"},
      {"too_few_short_lags", {0.15, 3e-5, 0, 0, 0.1, 3e-6}, 2e-6, "untested"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<file_curves> files{synthetic_file("one.tsv", {synthetic(c.sh, 0.01, 7, c.step, 140)})};
    run_plan p;
    plan_run(files, import_options(), p);
    EXPECT_EQ(p.trip > 0, c.state == "fixed");
    EXPECT_NE(run_record_text(p).find("\ntriplet=" + c.state + "\n"), std::string::npos) << run_record_text(p);
    EXPECT_NE(readme_text(p, "korvel-import one.tsv").find("(triplet=" + c.state + ")"), std::string::npos);
  }
}

// Draws of curves whose triplet the fit can drift from: how often the term
// is set, and that a term set is the dark state's, never a diffusion time.
// A triplet above 10 us (as EGFP's blinking and the PyCorrFit Alexa 488
// curve's 15 us) is kept: there is no fixed bound. Rule c (a second species
// in the factor's place fits better, by 2 in chi-square) refuses a true
// triplet now and then; at 15 us and 100 us it did in 1 of 30 draws.
TEST(TripletChoice, DrawsKeepTheDarkStateAndNeverADiffusionTime) {
  const struct {
    const char* name;
    shape sh;
    int min_supported;  // of 20 draws
  } cases[] = {
      {"triplet_15_us_species_100_us", {0.15, 1e-4, 0, 0, 0.15, 1.5e-5}, 18},
      {"triplet_5_us_species_316_us", {0.15, 3.16e-4, 0, 0, 0.15, 5e-6}, 19},
      // Two species, 30 and 316 us: the two-species fit's free factor can take a
      // diffusion decay; those draws are refused (about half, by the F-test or the rule).
      {"triplet_5_us_species_30_and_316_us", {0.08, 3e-5, 0.07, 3.16e-4, 0.15, 5e-6}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int supported = 0;
    for (unsigned long long seed = 1; seed <= 20; ++seed) {
      const curve s = synthetic(c.sh, 0.01, seed);
      triplet_choice tc;
      choose_triplet({s}, 1, s.n, kstr, tc);
      ASSERT_TRUE(tc.tested);
      if (!tc.supported) continue;
      ++supported;
      EXPECT_NEAR(std::log10(tc.tautrip_s), std::log10(c.sh.tautrip_s), 0.3) << "seed " << seed;
      EXPECT_LT(tc.tautrip_s * triplet_diffusion_factor, tc.tau_s) << "seed " << seed;
    }
    EXPECT_GE(supported, c.min_supported);
  }
}

// Repeats of one curve enter as their mean: three noisy repeats of a curve
// with a triplet say what one curve with a third of the variance says.
TEST(TripletChoice, RepeatsTogether) {
  const shape sh{0.15, 3e-5, 0, 0, 0.06, 3e-6};
  std::vector<curve> sets;
  for (unsigned long long seed : {21ULL, 22ULL, 23ULL}) sets.push_back(synthetic(sh, 0.02, seed));
  triplet_choice tc;
  choose_triplet(sets, 1, sets.front().n, kstr, tc);
  EXPECT_TRUE(tc.supported) << tc.report.front();
  EXPECT_EQ(tc.points, sets.front().n - 1);
  ASSERT_EQ(tc.report.size(), 3u);
  EXPECT_NE(tc.report[1].find("the sets' weighted mean"), std::string::npos);
}

std::string report_text(const run_plan& p) {
  std::string s;
  for (const std::string& l : p.report) s += l + "\n";
  return s;
}

// The measured Alexa 488 curve (tests/data/import/real/README.md): the plan
// writes the triplet term that the curve carries, near the fit of the
// source's own notes (T 0.12, 8.5 us).
TEST(TripletChoice, MeasuredAlexa488CurveGetsItsTripletTerm) {
  std::vector<file_curves> files(1);
  read_curves(std::string(IMPORT_FIXTURES_DIR) + "/real/alexa488_mean.dat", read_options(), files[0]);
  run_plan p;
  plan_run(files, import_options(), p);
  EXPECT_GT(p.trip, 0.08);
  EXPECT_LT(p.trip, 0.16);
  EXPECT_GT(p.tautrip, 4e3);  // ns
  EXPECT_LT(p.tautrip, 15e3);
  const std::string r = report_text(p);
  EXPECT_NE(r.find("The curve supports a triplet term"), std::string::npos) << r;
  EXPECT_EQ(r.find("  trip tautrip = 0 "), std::string::npos) << r;  // not the default's "0 1000"
}

// Measured curves: the choice and the rule that made it. A supported term
// at 15 us is kept; a free fit that drifts onto a diffusion decay, and a
// fast species taken for a dark state, are refused.
struct measured_triplet_case {
  const char* name;
  const char* path;  // under the importer's fixtures (real/) or the format samples (formats/)
  bool supported;
  const char* said;  // in the triplet report
  double trip_lo, trip_hi, tautrip_lo_us, tautrip_hi_us;  // when supported
};
void PrintTo(const measured_triplet_case& c, std::ostream* os) { *os << c.name; }
const measured_triplet_case measured_triplet_cases[] = {
    {"alexa488_confocor3_8_us", "real/alexa488_mean.dat", true, "The curve supports a triplet term", 0.08, 0.16, 4, 15},
    {"alexa488_pycorrfit_15_us", "formats/pycorrfit-csv/PyCorrFit_CC_A488_withVariance.csv", true,
     "The curve supports a triplet term", 0.08, 0.2, 10, 25},
    {"egfp1x_drifts_onto_diffusion", "real/egfp1x_repeats.dat", false, "is a diffusion decay's, not a dark state's", 0, 0,
     0, 0},
    // Inside its priors the factor of egfp3x no longer drifts as far, and
    // the F-test alone refuses it (P 0.0011).
    {"egfp3x_drifts_onto_diffusion", "real/egfp3x_repeats.dat", false,
     "trip 0: the triplet term does not improve the fit enough", 0, 0, 0, 0},
    {"atto488_fast_species", "real/atto488_mean.dat", false, "a second diffusing species in its place fits better", 0,
     0, 0, 0},
    // The same protein's six PT3 files as korvel-import correlates them: one
    // species with T 0.44 at 32 us fits as well as two species (1.501 and
    // 1.504 per point); a term that large is not taken for a dark state.
    {"atto488_photons_ambiguous", "real/atto488_photons.dat", false,
     "a second diffusing species in its place fits as well", 0, 0, 0, 0},
};

class MeasuredTriplet : public ::testing::TestWithParam<measured_triplet_case> {};

TEST_P(MeasuredTriplet, ChoiceAndItsRule) {
  const measured_triplet_case& c = GetParam();
  const std::string path = std::string(c.path).rfind("real/", 0) == 0
                               ? std::string(IMPORT_FIXTURES_DIR) + "/" + c.path
                               : std::string(IMPORT_SAMPLES_DIR) + "/" + (c.path + 8);
  std::vector<file_curves> files(1);
  read_curves(path, read_options(), files[0]);
  run_plan p;
  plan_run(files, import_options(), p);
  const std::string r = report_text(p);
  EXPECT_NE(r.find(c.said), std::string::npos) << r;
  // Every refused term of these improves the fit (F-test P below 0.05):
  // korvel's species count is to fit it.
  EXPECT_NE(run_record_text(p).find(c.supported ? "\ntriplet=fixed\n" : "\ntriplet=uncertain\n"), std::string::npos)
      << run_record_text(p);
  if (!c.supported) {
    EXPECT_EQ(p.trip, 0.0);
    return;
  }
  EXPECT_GT(p.trip, c.trip_lo);
  EXPECT_LT(p.trip, c.trip_hi);
  EXPECT_GT(p.tautrip, c.tautrip_lo_us * 1e3);  // ns
  EXPECT_LT(p.tautrip, c.tautrip_hi_us * 1e3);
}

INSTANTIATE_TEST_SUITE_P(Table, MeasuredTriplet, ::testing::ValuesIn(measured_triplet_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The EGFP repeats: their SDs hold the cells' repeat-to-repeat variability,
// and every repeat agrees with the mean of the others within them (the
// lowest P is about 2e-4, repeat 3 of egfp1x). A repeat made 30 % larger
// is left out, and said so with its chi-square.
TEST(CurveGroups, MeasuredEgfpRepeatsAreKeptUnlessOneDiffersBeyondItsSds) {
  for (const char* name : {"egfp1x_repeats.dat", "egfp3x_repeats.dat"}) {
    SCOPED_TRACE(name);
    std::vector<file_curves> files(1);
    read_curves(std::string(IMPORT_FIXTURES_DIR) + "/real/" + name, read_options(), files[0]);
    ASSERT_EQ(files[0].curves.size(), 4u);
    run_plan p;
    plan_run(files, import_options(), p);
    EXPECT_EQ(p.jx, 4);
    EXPECT_EQ(report_text(p).find("do not belong"), std::string::npos) << report_text(p);
    curve& third = files[0].curves[2];
    for (int i = 1; i <= third.n; ++i) third.g[i] *= 1.3;
    plan_run(files, import_options(), p);
    ASSERT_EQ(p.jx, 3);
    for (const curve& s : p.sets) EXPECT_NE(s.repetition, 3);
    const std::string r = report_text(p);
    EXPECT_NE(r.find("group 2: AC repetition 3 of"), std::string::npos) << r;
    EXPECT_NE(r.find("Kept: group 1, the most complete (3 curves"), std::string::npos) << r;
    // The run record names what the sets are: set 3 is repetition 4.
    EXPECT_NE(run_record_text(p).find("set_label=3 AC repetition 4\n"), std::string::npos) << run_record_text(p);
  }
}

// The test itself: the tail of a chi-square distribution.
TEST(CurveGroups, ChiSquareTail) {
  const struct {
    double x;
    int nu;
    double p, tol;
  } cases[] = {
      {0.0, 10, 1.0, 0.0},        // nothing off
      {183.0, 183, 0.49, 0.01},   // the median is a little below nu
      {250.0, 183, 7.5e-4, 1e-4}, // the upper tail: a few per cent of P
      {23.21, 10, 0.01, 5e-4},    // chi-square table: nu 10, P 0.01
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.nu));
    EXPECT_NEAR(chi_square_tail(c.x, c.nu), c.p, c.tol);
  }
}

// Curves that agree within their SDs stay in one run; one that does not is
// left out, and the reason is given with both fits.
TEST(CurveGroups, RepeatsStayTogetherAndAnOddCurveIsLeftOut) {
  const shape sh{0.15, 3e-5, 0, 0, 0, 0};
  std::vector<curve> cs;
  for (int k = 1; k <= 3; ++k) cs.push_back(synthetic(sh, 0.01, 30 + k, 2e-7, 180, "AC" + std::to_string(k)));
  {
    std::vector<file_curves> files{synthetic_file("repeats.tsv", cs)};
    run_plan p;
    plan_run(files, import_options(), p);
    EXPECT_EQ(p.jx, 3);
    EXPECT_EQ(report_text(p).find("do not belong"), std::string::npos);
  }
  // A fourth curve, first in the file, with 20 % more amplitude (a smaller
  // focus, another concentration): the three repeats are the most complete group.
  std::vector<curve> with_odd{synthetic({0.18, 3e-5, 0, 0, 0, 0}, 0.01, 40, 2e-7, 180, "AC0")};
  for (const curve& c : cs) with_odd.push_back(c);
  std::vector<file_curves> files{synthetic_file("four.tsv", with_odd)};
  run_plan p;
  plan_run(files, import_options(), p);
  ASSERT_EQ(p.jx, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(p.sets[static_cast<std::size_t>(k)].name, "AC" + std::to_string(k + 1));
  const std::string r = report_text(p);
  EXPECT_NE(r.find("They fall into 2 groups"), std::string::npos) << r;
  EXPECT_NE(r.find("group 1: AC0 of four.tsv: chi-square per point"), std::string::npos) << r;
  EXPECT_NE(r.find("one species: amplitude 0.1"), std::string::npos) << r;
  EXPECT_NE(r.find("Kept: group 2, the most complete (3 curves"), std::string::npos) << r;
}

// Two curves of one decay time whose amplitudes differ: only the amplitude
// tells them apart; and a decay time twice as long with the same
// amplitude: only the time does.
TEST(CurveGroups, AmplitudeOrDecayTimeAloneSeparates) {
  const struct {
    const char* name;
    shape other;
  } cases[] = {
      {"amplitude", {0.12, 3e-5, 0, 0, 0, 0}},
      {"decay_time", {0.15, 6e-5, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<curve> sets{synthetic({0.15, 3e-5, 0, 0, 0, 0}, 0.01, 51), synthetic(c.other, 0.01, 52)};
    curve_grouping g;
    group_curves(sets, {"first", "second"}, {180, 180}, 1, 180, kstr, g);
    ASSERT_EQ(g.groups, 2);
    EXPECT_EQ(g.kept, 0);  // equal in curves and rows: the first
    ASSERT_TRUE(g.sets[0].fitted && g.sets[1].fitted);
    EXPECT_NEAR(g.sets[1].a, c.other.a1, 5 * g.sets[1].a_sd);
    EXPECT_NEAR(g.sets[1].x, std::log10(c.other.tau1_s), 5 * g.sets[1].x_sd);
  }
  // The same shape twice, independent noise: one group.
  const std::vector<curve> same{synthetic({0.15, 3e-5, 0, 0, 0, 0}, 0.01, 53),
                                synthetic({0.15, 3e-5, 0, 0, 0, 0}, 0.01, 54)};
  curve_grouping g;
  group_curves(same, {"first", "second"}, {180, 180}, 1, 180, kstr, g);
  EXPECT_EQ(g.groups, 1);
  EXPECT_TRUE(g.report.empty());
}

// The ALV sample whose two auto-correlations differ (ALV-7004USB_ac01_cc01_10.ASC;
// fitted alone with one species, amplitudes 0.064 and 0.034): never one run;
// the curve with more usable rows after its bad first lags is kept.
TEST(CurveGroups, AlvAutocorrelationsOfDifferentAmplitudeAreNotFittedTogether) {
  std::vector<file_curves> files(1);
  read_curves(std::string(IMPORT_SAMPLES_DIR) + "/alv-asc/ALV-7004USB_ac01_cc01_10.ASC", read_options(), files[0]);
  run_plan p;
  plan_run(files, import_options(), p);
  ASSERT_EQ(p.jx, 1);
  const std::string r = report_text(p);
  EXPECT_NE(r.find("The curves do not belong in one run"), std::string::npos) << r;
  EXPECT_NE(r.find("group 1: AC0 of"), std::string::npos) << r;
  EXPECT_NE(r.find("group 2: AC1 of"), std::string::npos) << r;
  const std::size_t kept = r.find("Kept: group ");
  ASSERT_NE(kept, std::string::npos) << r;
  EXPECT_EQ(p.sets.front().name, r.substr(kept + 12, 1) == "1" ? "AC0" : "AC1");
  // Asked for by name, each curve still makes its own run.
  import_options one;
  one.curves = "AC0";
  plan_run(files, one, p);
  EXPECT_EQ(p.jx, 1);
  EXPECT_EQ(report_text(p).find("do not belong"), std::string::npos);
}

}  // namespace
