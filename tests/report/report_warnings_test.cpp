// The warnings: each condition alone draws its warning, and only it.
#include "report/report_warnings.h"

#include <gtest/gtest.h>

#include <functional>

#include "report/report_answer.h"
#include "report/report_peaks.h"
#include "report/report_units.h"
#include "report_fixture.h"

namespace {

// The fixture with its second peak moved off the grid end: no warning.
report_data quiet_report() {
  report_data d = small_report();
  d.amp[3] = 0.2025, d.amp[4] = 0.0;
  return d;
}

struct warning_case {
  const char* name;
  std::function<void(report_data&)> change;
  const char* said;  // "" for none
};
void PrintTo(const warning_case& c, std::ostream* os) { *os << c.name; }
// An answer of one species inside the grid and a population the fit puts
// beyond taumax (log10 tau 4.5), in a run with a triplet term.
void beyond_taumax(report_data& d) {
  d.trip = 0.1;
  d.has_answer = true;
  d.answer.readings = {{"two_species", 0.99, {{"species", true, 2.0, 0.01, 0.8, 0.01, 0, 0}}}};
  d.answer.edges = {{"slow", true, 4.5, 0.1, 0.2, 0.01, 0, 0}};
}

const warning_case warning_cases[] = {
    {"none", [](report_data&) {}, ""},
    {"chi2_high", [](report_data& d) { d.cycles[1].chi2_per_point = 2.04; },
     "is 2.04, above 2: the model does not describe these data: the error bars are not meaningful"},
    {"chi2_at_2_is_fine", [](report_data& d) { d.cycles[1].chi2_per_point = 2.0; }, ""},
    {"chi2_low", [](report_data& d) { d.cycles[1].chi2_per_point = 0.31; }, "below 0.5: the SDs are probably too large"},
    // The grid's ends: the cause where a triplet term is missing, widening
    // only where the grid's end lies inside the lags (100 to 300 here).
    {"peak_at_first_grid_point", [](report_data& d) { d.amp[1] = 0.3, d.amp[2] = 0.0, d.amp[3] = 0.2; },
     "mass at the grid's short end in a run without a triplet term: probably a dark state (triplet) or afterpulsing, "
     "not a species; fit the triplet term with korvel-import's triplet fit, or set trip and tautrip in datkorve"},
    {"peak_at_first_grid_point_with_triplet",
     [](report_data& d) { d.amp[1] = 0.3, d.amp[2] = 0.0, d.amp[3] = 0.2, d.trip = 0.1; },
     "mass at the grid's short end, at or below the first lag 100 ns: not a species; widening taumin cannot resolve it"},
    {"peak_at_first_grid_point_inside_the_lags",
     [](report_data& d) {
       d.amp[1] = 0.3, d.amp[2] = 0.0, d.amp[3] = 0.2, d.trip = 0.1;
       for (int f = 1; f <= d.ntot; ++f) d.time[f] /= 100;
     },
     "a peak touches the grid's short end (taumin 10.0 ns, the first lag 1.00 ns): widen taumin"},
    {"peak_at_last_grid_point", [](report_data& d) { d.amp[3] = 0.0125, d.amp[4] = 0.19; },
     "mass at the grid's long end, at or beyond the last lag 300 ns: a slow process (drift, aggregates) the data cannot "
     "place; widening taumax cannot resolve it"},
    {"peak_at_last_grid_point_inside_the_lags",
     [](report_data& d) {
       d.amp[3] = 0.0125, d.amp[4] = 0.19;
       for (int f = 1; f <= d.ntot; ++f) d.time[f] *= 1000;
     },
     "a peak touches the grid's long end (taumax 10.0 us, the last lag 300 us): widen taumax"},
    {"edge_row_of_another_table",
     [](report_data& d) {
       d.trip = 0.1;
       d.peaks.push_back({"classic", 3, "edge", 1000, 10000, 9000, 0.01, 0.02, false, 0, 0, 0, "slow", NAN});
     },
     "mass at the grid's long end"},
    {"answer_beyond_taumax",
     [](report_data& d) {
       beyond_taumax(d);
     },
     "a population lies beyond taumax: the fit puts it at 31.6 us (sd 0.10 decades), taumax 10.0 us; it lies beyond "
     "the longest lags: widening taumax cannot place it"},
    // Where widening helps, the value to type into datkorve too.
    {"answer_beyond_taumax_inside_the_lags",
     [](report_data& d) {
       beyond_taumax(d);
       for (int f = 1; f <= d.ntot; ++f) d.time[f] *= 1000;  // the lags reach past the population
     },
     "the fit puts it at 31.6 us (sd 0.10 decades), taumax 10.0 us; widen taumax to about 100 us (1e+05 in "
     "datkorve)"},
    // A report in another unit than the data file's: the number to type is still datkorve's.
    {"answer_beyond_taumax_report_in_us",
     [](report_data& d) {
       beyond_taumax(d);
       for (int f = 1; f <= d.ntot; ++f) d.time[f] *= 1000;  // the lags reach past the population
       d.data_unit = "ns";
       express_report_in(d, "us");
     },
     "widen taumax to about 100 us (1e+05 in datkorve)"},
    // No record states the unit: the data file's numbers.
    {"answer_beyond_taumax_no_unit",
     [](report_data& d) {
       d.trip = 0.1;
       d.time_unit_known = false;
       d.has_answer = true;
       d.answer.readings = {{"two_species", 0.99, {{"species", true, 2.0, 0.01, 0.8, 0.01, 0, 0}}}};
       d.answer.edges = {{"slow", true, 4.5, 0.1, 0.2, 0.01, 0, 0}};
     },
     "the fit puts it at tau 3.16e+04 (sd 0.10 decades), taumax 1e+04; it lies beyond"},
    {"answer_fast_population_without_triplet",
     [](report_data& d) {
       d.has_answer = true;
       d.answer.readings = {{"one_species", 0.99, {{"species", true, 3.0, 0.01, 1.0, 0.0, 0, 0}}}};
     },
     "a population at 1.00 us in a run without a triplet term: probably a dark state (triplet) or afterpulsing"},
    // A dark state the answer set apart from its populations still draws it.
    {"answer_photophysics_without_triplet",
     [](report_data& d) {
       d.has_answer = true;
       d.answer.readings = {{"two_species", 0.99, {{"species", true, 5.0, 0.01, 0.8, 0.01, 0, 0}}}};
       d.answer.edges = {{"photophysics", true, 3.3, 0.2, 0.2, 0.03, 0, 0}};
     },
     "a population at 2.00 us in a run without a triplet term: probably a dark state (triplet) or afterpulsing"},
    {"answer_fast_population_with_triplet",
     [](report_data& d) {
       d.trip = 0.2;
       d.has_answer = true;
       d.answer.readings = {{"one_species", 0.99, {{"species", true, 3.0, 0.01, 1.0, 0.0, 0, 0}}}};
     },
     ""},
    // The species count fitted a triplet term in the leading reading's
    // model (the importer left it uncertain): the edge is that dark state.
    {"edge_is_the_dark_state_the_count_fitted",
     [](report_data& d) {
       d.amp[1] = 0.3, d.amp[2] = 0.0, d.amp[3] = 0.2;
       d.has_answer = true;
       d.answer.readings = {{"one_species", 0.99, {{"species", true, 4.0, 0.01, 1.0, 0.0, 0, 0}}, 0.22, 0.05, 2.9, 0.2}};
     },
     "mass at the grid's short end in a run without a triplet term: the species count's most probable model holds a "
     "dark state there (a fitted triplet term, T 0.22 +- 0.05, tautrip 794 ns, sd 0.20 decades), not a species; set "
     "trip 0.22 and tautrip 794.3 in datkorve"},
    // A triplet term in another reading than the leading one explains nothing.
    {"dark_state_of_another_reading",
     [](report_data& d) {
       d.amp[1] = 0.3, d.amp[2] = 0.0, d.amp[3] = 0.2;
       d.has_answer = true;
       d.answer.readings = {{"one_species", 0.6, {{"species", true, 4.0, 0.01, 1.0, 0.0, 0, 0}}},
                            {"one_lognormal", 0.4, {{"broad", true, 4.0, 0.01, 1.0, 0.0, 0.3, 0.01}}, 0.2, 0.05, 2.0, 0.2}};
     },
     "mass at the grid's short end in a run without a triplet term: probably a dark state (triplet) or afterpulsing"},
    {"sum_far_from_amptot", [](report_data& d) { d.amptot = 0.7; }, "the amplitudes sum to 0.5, far from amptot 0.7"},
    {"sum_near_amptot", [](report_data& d) { d.amptot = 0.6; }, ""},
    {"fewer_fitted_than_grid", [](report_data& d) { d.fitted[1] = d.fitted[2] = 0; },
     "only 3 points are fitted, fewer than the 4 grid points"},
    {"test_high", [](report_data& d) { d.test = 0.25; }, "TEST of the reported distribution is 0.25, above 0.1"},
    {"test_at_limit", [](report_data& d) { d.test = 0.1; }, ""},
    {"test_high_beside_the_classic_solution", [](report_data& d) { d.test = 0.25, d.has_classic = true; }, ""},
};

class Warnings : public ::testing::TestWithParam<warning_case> {};
TEST_P(Warnings, EachConditionAloneDrawsItsOwn) {
  const warning_case& c = GetParam();
  report_data d = quiet_report();
  c.change(d);
  const std::vector<std::string> w = report_warnings(d);
  if (std::string(c.said).empty()) {
    EXPECT_TRUE(w.empty()) << w.front();
  } else {
    ASSERT_EQ(w.size(), 1u) << w.front();
    EXPECT_NE(w[0].find(c.said), std::string::npos) << w[0];
  }
}
INSTANTIATE_TEST_SUITE_P(Table, Warnings, ::testing::ValuesIn(warning_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each reading takes the triplet term of its own model's fit, none where
// that fit has none (a model key shared by no reading takes nothing).
TEST(Warnings, ReadingsTakeTheTripletTermOfTheirModel) {
  report_species sc;
  sc.models = {{"one_species", 1.0, 0.0, 0.6,
                {{"amplitude", 0.5, 0.01}, {"log10_tau", 4.0, 0.01}, {"triplet_fraction", 0.22, 0.05},
                 {"log10_tautrip", 2.9, 0.2}}},
               {"two_species", 1.0, -1.0, 0.4,
                {{"amplitude", 0.2, 0.01}, {"log10_tau", 3.5, 0.01}, {"amplitude", 0.3, 0.01}, {"log10_tau", 4.2, 0.01}}},
               {"three_species", 1.0, -9.0, 0.0, {{"triplet_fraction", 0.3, 0.1}, {"log10_tautrip", 2.0, 0.2}}}};
  report_answer a;
  a.readings = {{"two_species", 0.4, {}}, {"one_species", 0.6, {}}};
  a.readings[0].trip = 0.5;  // a stale value is replaced
  attach_fitted_triplets(sc, a);
  EXPECT_EQ(a.readings[0].trip, 0.0);
  EXPECT_EQ(a.readings[1].trip, 0.22);
  EXPECT_EQ(a.readings[1].trip_sd, 0.05);
  EXPECT_EQ(a.readings[1].log_tautrip, 2.9);
  EXPECT_EQ(a.readings[1].log_tautrip_sd, 0.2);
  // The answer names the term after the reading's populations.
  a.readings[1].populations = {{"species", true, 4.0, 0.01, 1.0, 0.0, 0, 0}};
  std::swap(a.readings[0], a.readings[1]);
  a.decided = true;
  EXPECT_NE(answer_sentences(a, "ns").find("fraction 1.000 +- 0.000; and a dark state, triplet T 0.22 +- 0.05 at 794 ns"),
            std::string::npos)
      << answer_sentences(a, "ns");
}

TEST(Warnings, SeveralAtOnceInTheirOrder) {
  report_data d = quiet_report();
  d.cycles[1].chi2_per_point = 3.5;
  d.test = 0.5;
  d.amptot = 2.0;
  const std::vector<std::string> w = report_warnings(d);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NE(w[0].find("above 2"), std::string::npos);
  EXPECT_NE(w[1].find("amptot"), std::string::npos);
  EXPECT_NE(w[2].find("TEST"), std::string::npos);
}

// Without --errors the report lists the peaks of the distribution: area,
// fraction and centroid of each region, as the --errors table has them.
TEST(PlainPeaks, AreaFractionAndCentroidOfEachRegion) {
  const report_data d = quiet_report();  // 0.01 0.2875 0.2025 0 on 10 .. 1e4
  const std::vector<report_peak> p = plain_peaks(d.ma, d.tau, d.amp, "reported");
  ASSERT_EQ(p.size(), 1u);  // one maximum: one region over the whole grid
  EXPECT_DOUBLE_EQ(p[0].area, 0.5);
  EXPECT_DOUBLE_EQ(p[0].fraction, 1.0);
  EXPECT_NEAR(std::log10(p[0].centroid), (0.01 * 1 + 0.2875 * 2 + 0.2025 * 3) / 0.5, 1e-12);
  EXPECT_FALSE(p[0].has_sd);

  const report_data two = small_report();  // maxima at 100 and 1e4
  const std::vector<report_peak> q = plain_peaks(two.ma, two.tau, two.amp, "classic");
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].source, "classic");
  EXPECT_EQ(q[0].tau_low, 10);
  EXPECT_EQ(q[1].tau_high, 10000);
  EXPECT_NEAR(q[0].fraction + q[1].fraction, 1.0, 1e-12);
  // The second region reaches the grid's last point at its highest: slow edge mass.
  EXPECT_EQ(q[0].kind, "species");
  EXPECT_EQ(q[0].edge, "");
  EXPECT_EQ(q[1].kind, "edge");
  EXPECT_EQ(q[1].edge, "slow");
  EXPECT_TRUE(std::isnan(q[1].confidence));  // no draws without the posterior
  EXPECT_EQ(region_kind(two.ma, two.tau, two.amp, 1000, 10000), peak_kind::edge_slow);  // as a statistics file
  EXPECT_EQ(region_kind(two.ma, two.tau, two.amp, 10.0001, 99.9999), peak_kind::species);
  EXPECT_TRUE(plain_peaks(2, two.tau, dvec(1, 2), "reported").empty());  // nothing above 0
}

}  // namespace
