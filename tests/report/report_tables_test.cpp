// The tables: header names by what ran, one row per record, final newline.
#include "report/report_tables.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "report/report_summary.h"
#include "report_fixture.h"

namespace {

// Splits a table into rows without their newlines. A final newline adds no empty last element, so
// size() is the header plus the data rows, but a missing final newline goes unnoticed here and has
// to be checked on the raw text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

TEST(Tables, DistributionColumnsFollowWhatRan) {
  report_data d = small_report();
  EXPECT_EQ(distribution_csv(d), "tau_ns,amplitude\n10,0.01\n100,0.2875\n1000,0.0125\n10000,0.19\n");
  // Only the header follows time_unit: the tau values are written as stored, so the last row below
  // still begins with 10000 after the switch to us.
  d.time_unit = "us";
  d.has_classic = true;
  // The arrays run from 1 to 4, like the grid, so row l[i] holds element i; the last classic value
  // is 0.125 * 4 = 0.5.
  d.classic = dvec(1, 4);
  for (int i = 1; i <= 4; ++i) d.classic[i] = 0.125 * i;
  EXPECT_EQ(lines_of(distribution_csv(d))[0], "tau_us,amplitude,classic");
  // Set after classic, yet its column comes before it: the order is fixed by the table, not by
  // what was filled in first.
  d.has_sd = true;
  d.sd = dvec(1, 4);
  for (int i = 1; i <= 4; ++i) d.sd[i] = 0.001;
  const std::vector<std::string> l = lines_of(distribution_csv(d));
  EXPECT_EQ(l[0], "tau_us,amplitude,sd,classic");
  EXPECT_EQ(l[4], "10000,0.19,0.001,0.5");
}

TEST(Tables, FitHasOneRowPerPointWithItsSetAndPositionAndFitFlag) {
  const report_data d = small_report();
  const std::string t = fit_csv(d);
  // Checked on the whole text because lines_of gives the same rows with or without the last
  // newline.
  ASSERT_EQ(t.back(), '\n');
  const std::vector<std::string> l = lines_of(t);
  ASSERT_EQ(l.size(), 1u + d.ntot);
  EXPECT_EQ(l[0], "set,point,lag_ns,g_measured,g_model,sd,weighted_residual,fitted");
  // The residual is model minus measured over the SD: (0.501 - 0.5) / 0.002 = 0.5.
  EXPECT_EQ(l[1], "1,1,100,0.5,0.501,0.002,0.5,1");
  // The point number starts again at 1 in the second set. A point left out of the fit keeps its
  // row, with residual 0 and flag 0.
  EXPECT_EQ(l[4], "2,1,100,0.5,0.501,0.002,0,0");
  EXPECT_EQ(l[6], "2,3,300,0.166666667,0.167666667,0.002,0.5,1");
}

TEST(Tables, CyclesListEveryCycleWithItsStoredFlag) {
  const std::vector<std::string> l = lines_of(cycles_csv(small_report()));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "cycle,stored,iterations,chi2_per_point,sum,entropy");
  EXPECT_EQ(l[2], "2,1,20,1.02345679,0.5,0.9");
  // A cycle that was not stored is still listed, with flag 0.
  EXPECT_EQ(l[3], "3,0,7,1.5,0.51,1.2");
}

TEST(Tables, PeakSdColumnsOnlyWhereAPeakHasThemAndNanInTheRowsWithout) {
  report_data d = small_report();
  EXPECT_EQ(lines_of(peaks_csv(d))[0], "source,peak,tau_low_ns,tau_high_ns,centroid_ns,area,fraction,kind,confidence,"
                                        "span_low_ns,span_high_ns,span_width_log10");
  // A narrow peak on a wide region: its own span, and that span's decades.
  d.peaks.push_back(
      {"classic", 1, "species", 10, 10000, 420, 0.5, 1.0, true, 0.012, 0.003, 0.0, "", 0.97, 200, 800});
  const std::vector<std::string> l = lines_of(peaks_csv(d));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "source,peak,tau_low_ns,tau_high_ns,centroid_ns,area,fraction,centroid_sd_log10,area_sd,"
                  "fraction_sd,kind,confidence,span_low_ns,span_high_ns,span_width_log10");
  // One peak with SDs brings in the three columns for all rows, so this one fills them with nan.
  // Its missing confidence and span are nan too.
  EXPECT_EQ(l[1], "reported,1,10,100,79.4328235,0.2975,0.595,nan,nan,nan,species,nan,nan,nan,nan");
  // has_sd decides, not the value: a fraction SD of 0 is written as 0. The width is log10(800 /
  // 200) = 0.602, from the peak's span and not from its region of 10 to 10000.
  EXPECT_EQ(l[3], "classic,1,10,10000,420,0.5,1,0.012,0.003,0,species,0.97,200,800,0.602059991");
}

TEST(Summary, NamesThePeakFieldsAsTheTableAndNullsWhatIsMissing) {
  report_data d = small_report();
  d.peaks.push_back(
      {"classic", 1, "species", 10, 10000, 420, 0.5, 1.0, true, 0.012, 0.003, 0.0, "", 0.97, 200, 800});
  const std::string j = summary_json(d, {"a \"quoted\" warning"});
  // Each text is searched for on its own, so the order of the fields is pinned only within one
  // string. The same key can be wanted both as null and as a number because the peaks differ.
  for (const char* want :
       {"\"chi2_per_point\": 1.02345679,", "\"reported_cycle\": 2,", "\"fitted_points\": 5,", "\"test\": null,",
        "\"centroid_ns\": 79.4328235", "\"area_sd\": null", "\"area_sd\": 0.003",
        "\"warnings\": [\"a \\\"quoted\\\" warning\"]", "\"errors_file\": null", "\"result_file\": \"S.DAT.RES\"",
        "\"spacing\": \"log\"", "\"kind\": \"species\", \"confidence\": null", "\"confidence\": 0.97",
        "\"species_count\": null,", "\"species_file\": null",
        "\"span_low_ns\": 200, \"span_high_ns\": 800, \"span_width_log10\": 0.602059991",
        "\"span_low_ns\": null, \"span_high_ns\": null, \"span_width_log10\": null"})
    EXPECT_NE(j.find(want), std::string::npos) << want << "\n" << j;
  EXPECT_EQ(j.find("\"edge\""), std::string::npos);  // only an edge peak says which end
  EXPECT_EQ(j.back(), '\n');
}

TEST(Summary, AnEdgePeakNamesItsEndAndTheSpeciesCountListsEveryModel) {
  report_data d = small_report();
  d.peaks[1].kind = "edge", d.peaks[1].edge = "slow";
  d.has_species = true;
  d.species_file = "S.DAT.SPC";
  d.species.count = 1, d.species.probability = 0.96, d.species.best = "lognormal";
  // Each model holds its name, chi2 per point, ln evidence, probability and parameters as name,
  // value, SD. The NAN entries must come out as null, while a probability of 0 stays a number.
  d.species.models = {{"one_species", 3.5, -40.25, 0.0, {{"amplitude", 0.25, 0.001}, {"log10_tau", 2.0, 0.01}}},
                      {"lognormal", 1.01, 0, 0.96, {{"width", 0.41, 0.05}}},
                      {"two_lognormals", NAN, NAN, 0, {{"width", NAN, NAN}}}};
  const std::string j = summary_json(d, {});
  for (const char* want :
       {"\"kind\": \"edge\", \"edge\": \"slow\", \"confidence\": null",
        "\"species_count\": {\"supported\": 1, \"probability\": 0.96, \"best\": \"lognormal\", \"models\": [",
        "{\"model\": \"one_species\", \"chi2_per_point\": 3.5, \"ln_evidence\": -40.25, \"probability\": 0, "
        "\"parameters\": [{\"name\": \"amplitude\", \"value\": 0.25, \"sd\": 0.001}, {\"name\": \"log10_tau\"",
        "{\"name\": \"width\", \"value\": 0.41, \"sd\": 0.05}",
        "\"model\": \"two_lognormals\", \"chi2_per_point\": null, \"ln_evidence\": null",
        "\"species_file\": \"S.DAT.SPC\""})
    EXPECT_NE(j.find(want), std::string::npos) << want << "\n" << j;
}

}  // namespace
