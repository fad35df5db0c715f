// The files korvel-batch reads and writes in a run directory: the figures
// of a result (result file, peak tables of --errors/--classic, the report's
// summary.json; edge mass left out), the record
// of a run and when a directory counts as done, the data-file name of a
// datkorve, the CSV fields of the summary, and the search for run
// directories. Files written here.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batch_locks.h"
#include "batch/batch_summary.h"
#include "batch/console_trim.h"
#include "batch/run_dirs.h"
#include "batch/run_figures.h"
#include "batch/run_status.h"
#include "batch/summary_json.h"
#include "report/answer_rows.h"

namespace {

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
  const fs::path p = fs::path(BATCH_SCRATCH_DIR) / ("files_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Sets the modification time of `path` to `t` seconds after an epoch of the test.
void stamp(const std::string& path, int t) {
  const timespec ts[2] = {{1700000000 + t, 0}, {1700000000 + t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

// A result file in the layout korvel writes, three stored cycles, and a
// distribution of two bumps, each below half its height at its ends: a
// small one symmetric about tau 10 (area 1.4) and a larger one symmetric
// about 1e4 (area 4.2).
const char* const res_text =
    "1 6 5 60 3\n1 5 1\nTWO.DAT\n0.000000 0.200000 0.000000 1.000000\n0.100000 1 1E+05\n0\n1\n1\n0.140000\n\n"
    "initial flat: \t0.100000\t0.100000\t0.100000\niter: \t\t12\t9\t30\nchi-square: \t1.2\t1.05\t1.3\n"
    "sum:\t \t8.000000\t8.000000\t8.000000\nEntropy: \t-0.1\t-0.2\t-0.3\n\ttau\tamp  $\n6\n"
    "\n3.16228\t0.200000\n10\t1.000000\n31.6228\t0.200000\n3162.28\t0.600000\n10000\t3.000000\n31622.8\t0.600000"
    "\n\nFluorescence Intensity:time (column 1), expt (column 2) + calc (rest)\n\n1\t1\t1";

TEST(RunFigures, ResultFileGivesTheBestChiSquareAndThePeaksLargestFirst) {
  const std::string d = scratch("res");
  put(d + "/TWO.DAT.RES", res_text);
  run_figures f;
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  EXPECT_DOUBLE_EQ(f.chi2_per_point, 1.05);
  ASSERT_EQ(f.peaks.size(), 2u);
  // The float grid values written with 6 digits: tau to 1e-6 relative.
  EXPECT_NEAR(f.peaks[0].tau, 1e4, 1e4 * 1e-5);
  EXPECT_NEAR(f.peaks[0].fraction, 0.75, 1e-12);
  EXPECT_NEAR(f.peaks[1].tau, 10, 10 * 1e-5);
  EXPECT_NEAR(f.peaks[1].fraction, 0.25, 1e-12);
  EXPECT_LT(f.peaks[0].tau_sd, 0);  // no sd without --errors
}

// A damaged count beyond what the peak regions can index (16-bit grid
// points) is refused; the largest count they index is read, its one peak
// (above 32000) where it lies.
TEST(RunFigures, AGridCountPastTheRegionsIndexIsRefused) {
  auto res_of = [](int ma) {
    std::string s = "chi-square: \t1.5\n\ttau\tamp  $\n" + std::to_string(ma) + "\n";
    for (int i = 1; i <= ma; ++i)
      s += std::to_string(i) + (i >= 32000 && i <= 32002 ? "\t1\n" : "\t0\n");
    return s;
  };
  run_figures f;
  EXPECT_FALSE(figures_of_texts(res_of(32768), "", peak_source::result_file, f));
  EXPECT_FALSE(figures_of_texts(res_of(40000), "", peak_source::result_file, f));
  ASSERT_TRUE(figures_of_texts(res_of(32767), "", peak_source::result_file, f));
  ASSERT_EQ(f.peaks.size(), 1u);
  EXPECT_NEAR(std::log10(f.peaks[0].tau), (std::log10(32000.0) + std::log10(32001.0) + std::log10(32002.0)) / 3,
              1e-6);
  EXPECT_DOUBLE_EQ(f.peaks[0].fraction, 1.0);
}

TEST(RunFigures, ErrorsFileGivesThePeaksWithTheirScatterSd) {
  const std::string d = scratch("err");
  put(d + "/TWO.DAT.RES", res_text);
  put(d + "/TWO.DAT.ERR",
      "alpha\t1.5\ngood\t3.2\ntest\t0.02\nchisq\t1.05\n\ttau\tamp\tsd  $\n6\n3.16228\t0.2\t0.1\n10\t1\t0.1\n"
      "31.6228\t0.2\t0.1\n3162.28\t0.6\t0.1\n10000\t3\t0.1\n31622.8\t0.6\t0.1\npeaks 2\n"
      "1\t3.16228\t31.6228\t1\t0.01\t0.02\t2\t0.1\t0.2\t0.25\t0.03\t0.04\n"
      "2\t3162.28\t31622.8\t4\t0.005\t0.006\t6\t0.1\t0.2\t0.75\t0.03\t0.04\n");
  run_figures f;
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::errors_file, "ns", f));
  ASSERT_EQ(f.peaks.size(), 2u);
  EXPECT_DOUBLE_EQ(f.peaks[0].tau, 1e4);
  EXPECT_DOUBLE_EQ(f.peaks[0].fraction_sd, 0.03);
  // sd(tau) = tau ln 10 sd(log10 tau), to first order.
  EXPECT_NEAR(f.peaks[0].tau_sd, 1e4 * std::log(10.0) * 0.005, 1e-9);
  EXPECT_NEAR(f.peaks[1].tau_sd, 10 * std::log(10.0) * 0.01, 1e-12);
  // Without a classic alpha the sd are "nan": no sd.
  put(d + "/TWO.DAT.CLS", "alpha\t0\n\ttau\tamp\tsd  $\n3\n1\t0\tnan\n100\t1\tnan\n1E+04\t0\tnan\n"
                          "peaks 1\n1\t1\t1E+04\t2\tnan\tnan\t1\tnan\tnan\t1\tnan\tnan\n");
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::classic_file, "ns", f));
  ASSERT_EQ(f.peaks.size(), 1u);
  EXPECT_DOUBLE_EQ(f.peaks[0].tau, 100);
  EXPECT_LT(f.peaks[0].fraction_sd, 0);
}

TEST(RunFigures, MissingOrCutFilesAreNotReadAsFigures) {
  const std::string d = scratch("cut");
  run_figures f;
  EXPECT_FALSE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  const std::string cut(res_text, std::string(res_text).find("31.6228"));
  put(d + "/TWO.DAT.RES", cut);  // the table ends early
  EXPECT_FALSE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  put(d + "/TWO.DAT.RES", res_text);
  EXPECT_FALSE(read_run_figures(d, "TWO.DAT", peak_source::errors_file, "ns", f));  // no .ERR
}

// Edge mass: a region that reaches a grid end at half its height or more is
// not a species. The result file's distribution above with a high first
// point: the region of the small bump (area 1.6) now starts at its top.
// The edge is neither counted nor shown, but stays in the total.
TEST(RunFigures, EdgeMassIsNoPeakInEveryFileButStaysInTheTotal) {
  const std::string d = scratch("edge");
  std::string res = res_text;
  const std::string small = "3.16228\t0.200000\n10\t1.000000\n31.6228\t0.200000";
  res.replace(res.find(small), small.size(), "3.16228\t1.000000\n10\t0.500000\n31.6228\t0.100000");
  put(d + "/TWO.DAT.RES", res);
  const double total = 1.6 + 4.2;
  run_figures f;
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  ASSERT_EQ(f.peaks.size(), 1u);
  EXPECT_NEAR(f.peaks[0].tau, 1e4, 1e4 * 1e-5);
  EXPECT_NEAR(f.peaks[0].fraction, 4.2 / total, 1e-12);

  // The peak table of .ERR names the edge row by its tau range; the kind
  // comes from the file's own distribution. The slow end likewise, in .CLS.
  const std::string grid_fast =
      "\ttau\tamp\tsd  $\n6\n3.16228\t1\t0.1\n10\t0.5\t0.1\n31.6228\t0.1\t0.1\n3162.28\t0.6\t0.1\n"
      "10000\t3\t0.1\n31622.8\t0.6\t0.1\npeaks 2\n";
  put(d + "/TWO.DAT.ERR", "alpha\t1.5\ngood\t3.2\ntest\t0.02\nchisq\t1.05\n" + grid_fast +
                              "1\t3.16228\t31.6228\t0.8\t0.01\t0.02\t1.6\t0.1\t0.2\t0.21\t0.03\t0.04\n"
                              "2\t3162.28\t31622.8\t4\t0.005\t0.006\t6\t0.1\t0.2\t0.79\t0.03\t0.04\n");
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::errors_file, "ns", f));
  ASSERT_EQ(f.peaks.size(), 1u);
  EXPECT_DOUBLE_EQ(f.peaks[0].fraction, 0.79);
  put(d + "/TWO.DAT.CLS",
      "alpha\t1.5\ngood\t3.2\ntest\t0.02\nchisq\t1.05\n\ttau\tamp\tsd  $\n4\n1\t0\t0.1\n10\t2\t0.1\n"
      "100\t0.01\t0.1\n1000\t0.5\t0.1\npeaks 2\n"
      "1\t1\t100\t1\t0.01\t0.02\t2.01\t0.1\t0.2\t0.8\t0.03\t0.04\n"
      "2\t1000\t1000\t3\t0.005\t0.006\t0.5\t0.1\t0.2\t0.2\t0.03\t0.04\n");
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::classic_file, "ns", f));
  ASSERT_EQ(f.peaks.size(), 1u);
  EXPECT_DOUBLE_EQ(f.peaks[0].tau, 10);
  // A peak row whose ends are not grid points of the file is not of its layout.
  put(d + "/TWO.DAT.ERR", "alpha\t1.5\n" + grid_fast + "1\t3.2\t31.6228\t0.8\t0\t0\t1.6\t0\t0\t0.21\t0\t0\n"
                              "2\t3162.28\t31622.8\t4\t0\t0\t6\t0\t0\t0.79\t0\t0\n");
  EXPECT_FALSE(read_run_figures(d, "TWO.DAT", peak_source::errors_file, "ns", f));
}

// A report's summary.json, as korvel --report writes it: reported peaks
// with their sd (from --errors), a fast edge row and a broad peak, and
// classic peaks.
const char* const summary_text = R"({
  "korvel_version": "korvel 1.0", "status": "done", "data_file": "TWO.DAT", "time_unit": "us",
  "chi2_per_point": 1.04512345, "test": 0.01,
  "peaks": [
    {"source": "reported", "peak": 1, "kind": "edge", "edge": "fast", "confidence": null, "tau_low_us": 1, "tau_high_us": 3, "centroid_us": 2,
     "area": 0.5, "fraction": 0.1, "centroid_sd_log10": 0.1, "area_sd": 0.01, "fraction_sd": 0.01},
    {"source": "reported", "peak": 1, "kind": "species", "tau_low_us": 4, "tau_high_us": 100, "centroid_us": 30.5,
     "area": 1.5, "fraction": 0.3, "centroid_sd_log10": 0.002, "area_sd": 0.01, "fraction_sd": 0.02},
    {"source": "reported", "peak": 2, "kind": "broad", "confidence": 0.99, "tau_low_us": 101, "tau_high_us": 1e4, "centroid_us": 3000,
     "area": 3, "fraction": 0.6, "centroid_sd_log10": null, "area_sd": null, "fraction_sd": null},
    {"source": "classic", "peak": 1, "kind": "species", "tau_low_us": 4, "tau_high_us": 1e4, "centroid_us": 77,
     "area": 5, "fraction": 1, "centroid_sd_log10": 0.01, "area_sd": 0.01, "fraction_sd": 0.01}
  ],
  "warnings": [],
  "files": {"page": "index.html", "result_file": "TWO.DAT.RES", "errors_file": "TWO.DAT.ERR", "classic_file": null}
}
)";

TEST(SummaryJson, SpeciesRowsOfTheSourceWithTheirSdInTheReportsUnit) {
  run_figures f;
  std::string unit;
  ASSERT_TRUE(parse_summary_json(summary_text, "reported", "errors_file", f, unit));
  EXPECT_EQ(unit, "us");
  EXPECT_DOUBLE_EQ(f.chi2_per_point, 1.04512345);
  ASSERT_EQ(f.peaks.size(), 2u);  // the fast edge row left out, the broad peak counted as one
  EXPECT_DOUBLE_EQ(f.peaks[0].tau, 30.5);
  EXPECT_DOUBLE_EQ(f.peaks[0].fraction, 0.3);
  EXPECT_DOUBLE_EQ(f.peaks[0].area, 1.5);
  EXPECT_NEAR(f.peaks[0].tau_sd, 30.5 * std::log(10.0) * 0.002, 1e-12);
  EXPECT_DOUBLE_EQ(f.peaks[0].fraction_sd, 0.02);
  EXPECT_LT(f.peaks[1].tau_sd, 0);  // null: no sd
  EXPECT_LT(f.peaks[1].fraction_sd, 0);
  ASSERT_TRUE(parse_summary_json(summary_text, "reported", "", f, unit));
  EXPECT_EQ(f.peaks.size(), 2u);
  // The classic peaks are asked for with the classic file, which this report lacks.
  EXPECT_FALSE(parse_summary_json(summary_text, "classic", "classic_file", f, unit));
  ASSERT_TRUE(parse_summary_json(summary_text, "classic", "", f, unit));
  ASSERT_EQ(f.peaks.size(), 1u);
  EXPECT_DOUBLE_EQ(f.peaks[0].tau, 77);
}

TEST(SummaryJson, WhatIsNotSuchASummaryIsRefused) {
  const std::string s = summary_text;
  const auto without = [&](const std::string& part, const std::string& by) {
    std::string t = s;
    t.replace(t.find(part), part.size(), by);
    return t;
  };
  run_figures f;
  std::string unit;
  for (const std::string& t :
       {std::string(), s.substr(0, s.size() / 2), std::string("[1, 2]"),
        without("\"chi2_per_point\": 1.04512345", "\"chi2_per_point\": null"),
        without("\"time_unit\": \"us\"", "\"time_unit\": 3"),
        without("\"time_unit\": \"us\"", "\"time_unit\": \"fortnights\""),
        without("\"centroid_us\": 30.5", "\"centroid_ns\": 30.5"),  // a time not in the report's unit
        without("\"kind\": \"species\", \"tau_low_us\": 4, \"tau_high_us\": 100", "\"tau_low_us\": 4")})
    EXPECT_FALSE(parse_summary_json(t, "reported", "", f, unit)) << t;
}

// read_run_figures takes the figures from the report when it is as new as
// the result file, else from the result file: a report left by an earlier
// run is not this result's.
TEST(RunFigures, TheReportsSummaryWhenItIsNotOlderThanTheResultFile) {
  const std::string d = scratch("report");
  put(d + "/TWO.DAT.RES", res_text);
  fs::create_directory(d + "/TWO.DAT.report");
  put(d + "/TWO.DAT.report/summary.json", summary_text);
  stamp(d + "/TWO.DAT.RES", 10);
  stamp(d + "/TWO.DAT.report/summary.json", 10);
  run_figures f;
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  EXPECT_DOUBLE_EQ(f.chi2_per_point, 1.04512345);
  ASSERT_EQ(f.peaks.size(), 2u);
  // Largest area first. The summary is in us, the run has no record: korvel
  // took its numbers for ns, and they are in the batch's unit, here ns.
  EXPECT_DOUBLE_EQ(f.peaks[0].tau, 3e6);
  // A report without the classic file: the figures come from .CLS, and fail without it.
  EXPECT_FALSE(read_run_figures(d, "TWO.DAT", peak_source::classic_file, "ns", f));
  stamp(d + "/TWO.DAT.report/summary.json", 9);
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  EXPECT_DOUBLE_EQ(f.chi2_per_point, 1.05);
  put(d + "/TWO.DAT.report/summary.json", "{");  // damaged (and new): the result file
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  EXPECT_DOUBLE_EQ(f.chi2_per_point, 1.05);
}

// Every tau in the batch's unit: the run's files in the unit of its record
// korvel-run.txt, or without one in the batch's; a report's summary.json in
// its own unit, from numbers korvel took for ns when the run has no record.
// A record naming an unknown unit is said, not guessed.
TEST(RunFigures, EveryTauInTheBatchsUnitFromTheRunsRecord) {
  struct row {
    const char* name;
    const char* record;  // "" = none
    bool report;         // the us summary beside the result file
    const char* batch_unit;
    double tau;          // of the largest peak
  };
  const row rows[] = {
      {"files_us_in_ns", "time_unit=us\n", false, "ns", 1e7},   {"files_us_in_us", "time_unit=us\n", false, "us", 1e4},
      {"files_none_in_ns", "", false, "ns", 1e4},                {"files_none_in_us", "", false, "us", 1e4},
      {"files_ms_in_s", "time_unit=ms\r\n", false, "s", 10},    {"report_ns_in_ns", "time_unit=ns\n", true, "ns", 3e6},
      {"report_ns_in_us", "time_unit=ns\n", true, "us", 3000},  {"report_us_in_ms", "time_unit=us\n", true, "ms", 3},
      {"report_none_in_us", "", true, "us", 3e6},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string d = scratch(std::string("unit_") + r.name);
    put(d + "/TWO.DAT.RES", res_text);
    if (*r.record) put(d + "/korvel-run.txt", r.record);
    if (r.report) {
      fs::create_directory(d + "/TWO.DAT.report");
      put(d + "/TWO.DAT.report/summary.json", summary_text);
    }
    run_figures f;
    ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::result_file, r.batch_unit, f));
    ASSERT_EQ(f.peaks.size(), 2u);
    EXPECT_NEAR(f.peaks[0].tau, r.tau, r.tau * 1e-5);
  }
  // The sd goes with its tau.
  const std::string d = scratch("unit_sd");
  put(d + "/korvel-run.txt", "time_unit=us\n");
  fs::create_directory(d + "/TWO.DAT.report");
  put(d + "/TWO.DAT.RES", res_text);
  put(d + "/TWO.DAT.report/summary.json", summary_text);
  run_figures f;
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::errors_file, "ns", f));
  ASSERT_EQ(f.peaks.size(), 2u);
  EXPECT_DOUBLE_EQ(f.peaks[1].tau, 30500);
  EXPECT_NEAR(f.peaks[1].tau_sd, 30500 * std::log(10.0) * 0.002, 1e-9);

  put(d + "/korvel-run.txt", "time_unit=fortnights\n");
  EXPECT_FALSE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  EXPECT_NE(f.problem.find("korvel-run.txt names the time unit 'fortnights'"), std::string::npos) << f.problem;
  // A FIFO of the record's name is no record, and is not waited on.
  fs::remove(d + "/korvel-run.txt");
  ASSERT_EQ(mkfifo((d + "/korvel-run.txt").c_str(), 0600), 0);
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::errors_file, "us", f));
  EXPECT_DOUBLE_EQ(f.peaks[1].tau, 30500);  // 30.5 us from numbers korvel took for ns
}

// The rows of a .SPC file before the answer, as korvel writes them (the
// batch reads past them).
const char* const species_rows =
    "count\t2\t0.97\nbest\ttwo_species\npoints\t142\npriors\tamplitude\t0\t0.4\tlog10_tau\t2\t10\twidth\t0.02\t1\n"
    "one_species\t2\t3861.56\t-1858.76\t0\tamplitude\t0.21\t0.0004\tlog10_tau\t5.11\t0.0017\n";

// An undecided answer whose leading reading is two species, the second of
// them without its sd, and whose second reading is a log-normal; an edge
// row of the fast end, which is no population.
report_answer two_readings() {
  report_answer a;
  a.decided = false, a.leading = 2, a.count = 2, a.count_probability = 0.97, a.count_decided = true;
  a.readings.push_back({"two_species", 0.62, {{"species", true, 4.4571, 0.0228, 0.5946, 0.0093, 0, 0},
                                               {"species", true, 5.4698, std::nan(""), 0.4054, 0.0093, 0, 0}}});
  a.readings.push_back({"one_lognormal", 0.38, {{"broad", true, 4.8855, 0.0055, 1, 0, 0.508, 0.0054}}});
  a.edges.push_back({"fast", false, std::nan(""), std::nan(""), 0.04, 0.01, 0, 0});
  return a;
}

TEST(AnswerOfSpeciesText, TheLeadingReadingsPopulationsInTheFilesUnit) {
  answer_figures a;
  ASSERT_TRUE(answer_of_species_text(species_rows + format_answer_rows(two_readings()), a));
  EXPECT_TRUE(a.made);
  EXPECT_FALSE(a.decided);
  EXPECT_EQ(a.model, "two_species");
  EXPECT_DOUBLE_EQ(a.probability, 0.62);
  EXPECT_EQ(a.count, 2);
  EXPECT_TRUE(a.count_decided);
  ASSERT_EQ(a.populations.size(), 2u);  // the log-normal reading's and the edge are not the answer's
  EXPECT_NEAR(a.populations[0].tau, std::pow(10.0, 4.4571), 1e-9 * std::pow(10.0, 4.4571));
  EXPECT_DOUBLE_EQ(a.populations[0].tau_sd_log10, 0.0228);
  EXPECT_LT(a.populations[1].tau_sd_log10, 0);  // nan in the file: no sd
  EXPECT_LT(a.populations[0].width, 0);         // a species has no width
  report_answer broad = two_readings();
  std::swap(broad.readings[0], broad.readings[1]);
  ASSERT_TRUE(answer_of_species_text(species_rows + format_answer_rows(broad), a));
  ASSERT_EQ(a.populations.size(), 1u);
  EXPECT_EQ(a.populations[0].kind, "broad");
  EXPECT_DOUBLE_EQ(a.populations[0].width, 0.508);
  EXPECT_DOUBLE_EQ(a.populations[0].width_sd, 0.0054);
}

// A number decided against a more probable reading the data exclude: the
// answer is the decided number's reading, not the most probable one.
TEST(AnswerOfSpeciesText, ANumberDecidedAgainstTheMostProbableReadingIsItsOwnReading) {
  report_answer a = two_readings();
  std::swap(a.readings[0], a.readings[1]);  // the log-normal first, at 0.62
  a.readings[0].probability = 0.62, a.readings[1].probability = 0.38;
  a.count_reading = 1, a.count_probability = 0.38;
  answer_figures f;
  ASSERT_TRUE(answer_of_species_text(species_rows + format_answer_rows(a), f));
  EXPECT_EQ(f.model, "two_species");
  EXPECT_DOUBLE_EQ(f.probability, 0.38);
  EXPECT_EQ(f.count, 2);
  ASSERT_EQ(f.populations.size(), 2u);
  EXPECT_EQ(f.populations[0].kind, "species");
  a.count_decided = false;  // undecided: the most probable reading
  ASSERT_TRUE(answer_of_species_text(species_rows + format_answer_rows(a), f));
  EXPECT_EQ(f.model, "one_lognormal");
  ASSERT_EQ(f.populations.size(), 1u);
}

TEST(AnswerOfSpeciesText, AnswersWithoutPopulationsAndDamagedRows) {
  const std::string rows = format_answer_rows(two_readings());
  const std::string answer_row = rows.substr(0, rows.find('\n') + 1);
  const struct {
    const char* name;
    std::string text;
    bool read, made;
  } cases[] = {
      {"no_model_inside_its_priors", species_rows + answer_row, true, true},
      {"a_file_from_before_the_answer", species_rows, true, false},
      {"empty", "", true, false},
      {"cut_off", (species_rows + rows).substr(0, (species_rows + rows).size() - 1), false, false},
      {"a_reading_before_the_answer_row", species_rows + rows.substr(answer_row.size()) + answer_row, false, false},
      {"two_answer_rows", species_rows + answer_row + rows, false, false},
      {"a_model_row_after_the_answer", species_rows + rows + "one_species\t2\t1\t0\t1\ta\t1\t1\tb\t2\t0\n", false, false},
      {"a_population_of_an_edge_kind", species_rows + answer_row + "reading\tx\t1\npopulation\t1\tfast\t1\t1\t1\t1\t0\t0\n",
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer_figures a;
    EXPECT_EQ(answer_of_species_text(c.text, a), c.read);
    if (!c.read) continue;
    EXPECT_EQ(a.made, c.made);
    EXPECT_TRUE(a.populations.empty());
    EXPECT_EQ(a.model, "");
  }
}

// The answer of a report: "answer" null, an object (its populations'
// centroids in the report's unit, a broad one's width), or damaged.
TEST(SummaryJson, TheAnswerObjectOrNull) {
  const std::string s = summary_text;
  const auto with_answer = [&](const std::string& answer) {
    std::string t = s;
    t.insert(t.find("\"warnings\""), "\"answer\": " + answer + ",\n  ");
    return t;
  };
  const std::string two =
      R"({"decided": true, "count": 2, "count_probability": 0.99, "count_decided": true, "model": "two_species",
      "probability": 0.985, "populations": [
        {"kind": "species", "centroid_us": 28.8, "centroid_sd_log10": 0.02, "fraction": 0.6, "fraction_sd": null},
        {"kind": "broad", "centroid_us": 290, "centroid_sd_log10": null, "fraction": 0.4, "fraction_sd": 0.01,
         "width_log10": 0.3, "width_sd_log10": 0.05}],
      "edges": [], "alternatives": [], "text": "two populations"})";
  run_figures f;
  std::string unit;
  ASSERT_TRUE(parse_summary_json(with_answer(two), "reported", "", f, unit));
  EXPECT_TRUE(f.answer.made);
  EXPECT_TRUE(f.answer.decided);
  EXPECT_EQ(f.answer.model, "two_species");
  EXPECT_DOUBLE_EQ(f.answer.probability, 0.985);
  ASSERT_EQ(f.answer.populations.size(), 2u);
  EXPECT_DOUBLE_EQ(f.answer.populations[0].tau, 28.8);
  EXPECT_LT(f.answer.populations[0].fraction_sd, 0);
  EXPECT_LT(f.answer.populations[1].tau_sd_log10, 0);
  EXPECT_DOUBLE_EQ(f.answer.populations[1].width, 0.3);
  ASSERT_TRUE(parse_summary_json(with_answer("null"), "reported", "", f, unit));
  EXPECT_FALSE(f.answer.made);
  const std::string none = R"({"decided": false, "count": 0, "count_probability": null, "count_decided": false,
      "model": null, "probability": null, "populations": [], "edges": [], "alternatives": [], "text": "none"})";
  ASSERT_TRUE(parse_summary_json(with_answer(none), "reported", "", f, unit));
  EXPECT_TRUE(f.answer.made);
  EXPECT_EQ(f.answer.model, "");
  EXPECT_LT(f.answer.probability, 0);
  const auto damaged = [&](const std::string& part, const std::string& by) {
    std::string t = two;
    t.replace(t.find(part), part.size(), by);
    return with_answer(t);
  };
  for (const std::string& t : {with_answer("[]"), damaged("\"centroid_us\": 28.8", "\"centroid_ns\": 28.8"),
                               damaged("\"kind\": \"species\"", "\"kind\": \"fast\""),
                               damaged(", \"width_sd_log10\": 0.05", ""), damaged("\"decided\": true", "\"decided\": 1")})
    EXPECT_FALSE(parse_summary_json(t, "reported", "", f, unit)) << t;
}

// The .SPC that korvel --classic wrote with the result file gives the
// answer, in the batch's unit; one older than the result file is an earlier
// run's, and a damaged one leaves the run without figures.
TEST(RunFigures, TheAnswerOfTheSpeciesFileWrittenWithTheResult) {
  const std::string d = scratch("answer");
  put(d + "/TWO.DAT.RES", res_text);
  put(d + "/korvel-run.txt", "time_unit=us\n");
  put(d + "/TWO.DAT.SPC", species_rows + format_answer_rows(two_readings()));
  stamp(d + "/TWO.DAT.RES", 10);
  stamp(d + "/TWO.DAT.SPC", 10);
  run_figures f;
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  ASSERT_TRUE(f.answer.made);
  ASSERT_EQ(f.answer.populations.size(), 2u);
  EXPECT_NEAR(f.answer.populations[0].tau, 1000 * std::pow(10.0, 4.4571), 1e-6 * std::pow(10.0, 7.4571));
  EXPECT_EQ(f.peaks.size(), 2u);  // the peaks as before
  stamp(d + "/TWO.DAT.SPC", 9);
  ASSERT_TRUE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
  EXPECT_FALSE(f.answer.made);
  put(d + "/TWO.DAT.SPC", species_rows + std::string("answer\t1\t1\n"));
  stamp(d + "/TWO.DAT.SPC", 11);
  EXPECT_FALSE(read_run_figures(d, "TWO.DAT", peak_source::result_file, "ns", f));
}

// A console of `lines` numbered lines of `width` bytes each, line breaks included.
std::string numbered_console(int lines, std::size_t width) {
  std::string o;
  for (int k = 1; k <= lines; ++k) {
    std::string l = "line " + std::to_string(k) + " ";
    l.resize(width - 1, '.');
    o += l + "\n";
  }
  return o;
}

TEST(TrimmedConsole, WholeLinesOfTheStartAndTheEndAndACountOfWhatIsLeftOut) {
  const std::size_t keep = console_kept_head + console_kept_tail;
  const struct {
    const char* name;
    std::string text;
    bool cut;
  } cases[] = {
      {"empty", "", false},
      {"short", numbered_console(10, 37), false},
      {"exactly_the_kept_bytes", std::string(keep - 1, 'x') + "\n", false},
      {"a_byte_more", std::string(keep, 'x') + "\n", true},  // one line: cut at the bytes
      {"many_lines", numbered_console(5000, 37), true},
      {"lines_longer_than_the_head", numbered_console(8, 20000), true},
      {"no_break_at_the_end", numbered_console(5000, 37) + "Answer: two species", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string t = trimmed_console(c.text);
    if (!c.cut) {
      EXPECT_EQ(t, c.text);
      continue;
    }
    const std::size_t at = t.find("korvel-batch: ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = t.find('\n', at) + 1;
    EXPECT_LE(at, console_kept_head);
    EXPECT_LE(t.size() - end, console_kept_tail);
    EXPECT_EQ(c.text.compare(0, at, t, 0, at), 0);  // the start as it was
    const std::size_t tail = t.size() - end;
    EXPECT_EQ(c.text.compare(c.text.size() - tail, tail, t, end, tail), 0);  // the end as it was
    // Whole lines where the text has line breaks to cut at.
    const bool lines = c.text.find('\n') < console_kept_head;
    if (lines) {
      EXPECT_EQ(t[at - 1], '\n');
      EXPECT_EQ(c.text[c.text.size() - tail - 1], '\n');
    }
    // The count says how many line breaks were left out.
    const std::string left = c.text.substr(at, c.text.size() - tail - at);
    EXPECT_EQ(t.substr(at, end - at), "korvel-batch: " + std::to_string(std::count(left.begin(), left.end(), '\n')) +
                                          " lines of the console left out here (the run finished; --whole-console "
                                          "keeps them)\n");
  }
}

struct state_case {
  const char* name;
  const char* status;  // recorded status, "" = no record
  bool res;            // the result file is there
  int t_status, t_datkorve, t_data;
  const char* state;
};

class RunState : public ::testing::TestWithParam<state_case> {};

TEST_P(RunState, CompleteOnlyWhenFinishedWithItsResultAndNewerThanTheInputs) {
  const state_case& c = GetParam();
  const std::string d = scratch(std::string("state_") + c.name);
  put(d + "/datkorve", "1 8 169 60 3\n1 169 4\nTWO.DAT 0\n");
  put(d + "/TWO.DAT", "1 1 1\n");
  stamp(d + "/datkorve", c.t_datkorve);
  stamp(d + "/TWO.DAT", c.t_data);
  if (c.res) put(d + "/TWO.DAT.RES", res_text);
  if (*c.status) {
    ASSERT_TRUE(write_status(d, {c.status, 1, 0.5, "", ""}));
    stamp(d + "/korvel-batch.status", c.t_status);
  }
  ASSERT_EQ(datafile_of(d), "TWO.DAT");
  run_record rec;
  EXPECT_EQ(run_state(d, "TWO.DAT", {}, rec), c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunState,
    ::testing::Values(state_case{"finished", "finished", true, 10, 5, 5, "finished"},
                      state_case{"no_record", "", true, 10, 5, 5, "not_run"},
                      state_case{"result_missing", "finished", false, 10, 5, 5, "not_run"},
                      state_case{"datkorve_changed", "finished", true, 10, 11, 5, "not_run"},
                      state_case{"data_changed", "finished", true, 10, 5, 10, "not_run"},
                      state_case{"failed_after_the_change", "timeout", false, 10, 5, 5, "timeout"},
                      state_case{"failed_before_the_change", "failed", false, 10, 12, 5, "not_run"}),
    [](const auto& info) { return std::string(info.param.name); });

struct options_case {
  const char* name;
  const char* made_with;           // as recorded
  std::vector<std::string> asked;  // the batch's
  const char* mismatch;
};

class OptionsMismatch : public ::testing::TestWithParam<options_case> {};

TEST_P(OptionsMismatch, ARunServesTheBatchWhenItMadeEveryFileItsOptionsMake) {
  const options_case& c = GetParam();
  EXPECT_EQ(options_mismatch(c.made_with, c.asked), c.mismatch);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionsMismatch,
    ::testing::Values(options_case{"none_for_none", "", {}, ""},
                      options_case{"more_than_asked", "--errors --classic --report", {"--classic"}, ""},
                      options_case{"errors_missing", "--classic --report", {"--errors", "--report"}, "made without --errors"},
                      options_case{"report_missing", "--errors", {"--errors", "--report"}, "made without --report"},
                      options_case{"scaled_classic_unscaled_asked", "--classic --scale", {"--classic"}, "made with --scale"},
                      options_case{"unscaled_classic_scaled_asked", "--classic", {"--classic", "--scale"},
                                   "made without --scale"},
                      options_case{"scale_without_classic_asked", "--classic --scale", {"--errors"}, "made without --errors"},
                      options_case{"scale_irrelevant", "--errors --classic --scale", {"--errors"}, ""},
                      // --report makes the files of --errors and --classic too: a record of
                      // --report alone was made without them, and a scaled classic
                      // solution is not the one --report makes.
                      options_case{"report_alone_recorded", "--report", {"--report"}, "made without --errors"},
                      options_case{"report_made_its_files", "--errors --classic --report", {"--report"}, ""},
                      options_case{"report_scaled_asked_unscaled", "--errors --classic --scale --report", {"--report"},
                                   "made with --scale"},
                      options_case{"report_serves_classic", "--errors --classic --report", {"--classic", "--errors"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunRecord, TheOptionsInTheirOrderAndARecordWithoutThemMadeWithNone) {
  EXPECT_EQ(recorded_options({"--report", "--scale", "--errors", "--classic", "--errors"}),
            "--errors --classic --scale --report");
  EXPECT_EQ(recorded_options({}), "");
  EXPECT_EQ(recorded_options({"--report"}), "--errors --classic --report");  // what korvel --report makes
  EXPECT_EQ(recorded_options({"--scale", "--report"}), "--errors --classic --scale --report");
  const std::string d = scratch("old_record");
  put(d + "/datkorve", "1 8 169 60 3\n1 169 4\nTWO.DAT 0\n");
  put(d + "/TWO.DAT", "1 1 1\n");
  stamp(d + "/datkorve", 5);
  stamp(d + "/TWO.DAT", 5);
  put(d + "/TWO.DAT.RES", res_text);
  put(d + "/korvel-batch.status", "status=finished\nexit_code=1\nseconds=0.5\nmessage=\n");  // no options line
  stamp(d + "/korvel-batch.status", 10);
  run_record rec;
  EXPECT_EQ(run_state(d, "TWO.DAT", {}, rec), "finished");
  EXPECT_EQ(rec.options, "");
  EXPECT_EQ(run_state(d, "TWO.DAT", {"--errors"}, rec), "not_run");
}

TEST(RunRecord, RoundTripsAndKeepsAMessageOnOneLine) {
  const std::string d = scratch("record");
  ASSERT_TRUE(write_status(d, {"failed", 2, 0.125, "korvel: datkorve line 2\nfield np", "--errors --report"}));
  run_record r;
  ASSERT_TRUE(read_status(d, r));
  EXPECT_EQ(r.status, "failed");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_DOUBLE_EQ(r.seconds, 0.125);
  EXPECT_EQ(r.message, "korvel: datkorve line 2 field np");
  EXPECT_EQ(r.options, "--errors --report");
  EXPECT_FALSE(fs::exists(d + "/korvel-batch.status.tmp"));
  remove_status(d);
  EXPECT_FALSE(read_status(d, r));
  put(d + "/korvel.err", "first\nthe last words\n\n  \n");
  EXPECT_EQ(last_line(d + "/korvel.err"), "the last words");
  EXPECT_EQ(last_line(d + "/none"), "");
}

// A record that write_status did not write (edited, cut off, damaged) tells
// nothing: the directory is not complete, so it runs again.
TEST(RunRecord, ADamagedRecordIsNoRecord) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"unknown_status", "status=done\nexit_code=1\nseconds=0.5\nmessage=\n"},
      {"status_with_a_blank", "status=finished \nexit_code=1\nseconds=0.5\n"},
      {"exit_code_text", "status=finished\nexit_code=one\nseconds=0.5\n"},
      {"exit_code_past_an_int", "status=finished\nexit_code=99999999999\nseconds=0.5\n"},
      {"exit_code_cut", "status=finished\nexit_code=\nseconds=0.5\n"},
      {"seconds_nan", "status=finished\nexit_code=1\nseconds=nan\n"},
      {"seconds_negative", "status=finished\nexit_code=1\nseconds=-2\n"},
      {"seconds_trailing_text", "status=finished\nexit_code=1\nseconds=0.5s\n"},
  };
  const std::string d = scratch("damaged_record");
  put(d + "/datkorve", "1 8 169 60 3\n1 169 4\nTWO.DAT 0\n");
  put(d + "/TWO.DAT", "1 1 1\n");
  put(d + "/TWO.DAT.RES", res_text);
  stamp(d + "/datkorve", 5);
  stamp(d + "/TWO.DAT", 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(d + "/korvel-batch.status", c.text);
    stamp(d + "/korvel-batch.status", 10);
    run_record rec;
    EXPECT_FALSE(read_status(d, rec));
    EXPECT_EQ(rec.status, "");
    EXPECT_EQ(run_state(d, "TWO.DAT", {}, rec), "not_run");
  }
  // What write_status writes, also with CRLF line ends and a key it does not know.
  put(d + "/korvel-batch.status", "status=finished\r\nexit_code=1\r\nseconds=1e-05\r\nnew_key=x\r\nmessage=\r\n");
  stamp(d + "/korvel-batch.status", 10);
  run_record rec;
  EXPECT_EQ(run_state(d, "TWO.DAT", {}, rec), "finished");
  EXPECT_EQ(rec.exit_code, 1);
  EXPECT_DOUBLE_EQ(rec.seconds, 1e-5);
}

// The locks korvel-batch takes follow korvel's rule: held against every
// other open of the file, removed on release when empty, a user's file of
// that name kept, nothing taken through a link.
TEST(BatchLocks, TakenHeldAndReleasedAsKorvelDoes) {
  const std::string d = scratch("locks");
  const std::string name = run_lock_name(d, "TWO.DAT");
  EXPECT_EQ(name, d + "/TWO.DAT.lock");
  EXPECT_EQ(run_lock_name(d, "/data/TWO.DAT"), "/data/TWO.DAT.lock");
  EXPECT_FALSE(lock_is_held(name));  // missing
  std::string problem;
  {
    file_lock first, second;
    ASSERT_TRUE(take_lock(name, first, problem));
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(lock_is_held(name));
    EXPECT_FALSE(take_lock(name, second, problem));  // another open of it, as korvel's would be
    EXPECT_EQ(problem, "its lock file '" + name + "' is held");
    EXPECT_FALSE(second.held());
  }
  EXPECT_FALSE(fs::exists(name));  // released: removed
  put(name, "the user's notes\n");
  {
    file_lock l;
    ASSERT_TRUE(take_lock(name, l, problem));
    EXPECT_TRUE(l.held());
  }
  std::ifstream kept(name);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's notes\n");
  fs::remove(name);
  put(d + "/elsewhere", "");
  fs::create_symlink(d + "/elsewhere", name);
  file_lock through_link;
  EXPECT_TRUE(take_lock(name, through_link, problem));  // no one can hold it: korvel refuses the link too
  EXPECT_FALSE(through_link.held());
  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_FALSE(lock_is_held(name));
}

TEST(DatafileOf, TheTokenAfterTheWindowLinesOfEverySet) {
  const std::string d = scratch("datafile");
  put(d + "/datkorve", "2 6 169 30 2\n1 169 4\n1 169 4\nTWO2.DAT 0\n");
  EXPECT_EQ(datafile_of(d), "TWO2.DAT");
  put(d + "/datkorve", "2 6 169 30 2\n1 169 4\n");
  EXPECT_EQ(datafile_of(d), "");
  put(d + "/datkorve", "x\n");
  EXPECT_EQ(datafile_of(d), "");
}

TEST(CsvFields, QuotedFieldsWithCommasAndQuotes) {
  EXPECT_EQ(csv_fields("a,,\"b, c\",\"say \"\"hi\"\"\",d\r"),
            (std::vector<std::string>{"a", "", "b, c", "say \"hi\"", "d"}));
  EXPECT_EQ(csv_fields(""), (std::vector<std::string>{""}));
}

TEST(CsvRecords, ALineBreakInAQuotedFieldStaysInTheFieldAndEachRecordKnowsItsLine) {
  const std::vector<csv_record> r = csv_records("dir,x\r\n\n\"a\nb\",1\n\"say \"\"hi\"\"\",2\n\nlast,3");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].fields, (std::vector<std::string>{"dir", "x"}));
  EXPECT_EQ(r[0].line, 1);
  EXPECT_EQ(r[1].fields, (std::vector<std::string>{"a\nb", "1"}));
  EXPECT_EQ(r[1].line, 3);
  EXPECT_EQ(r[2].fields, (std::vector<std::string>{"say \"hi\"", "2"}));
  EXPECT_EQ(r[2].line, 5);
  EXPECT_EQ(r[3].fields, (std::vector<std::string>{"last", "3"}));  // no line break at the end
  EXPECT_EQ(r[3].line, 7);
  EXPECT_TRUE(csv_records("").empty());
}

TEST(FindRunDirs, BelowTheRootsNotBelowARunNotHiddenSortedOnce) {
  const std::string d = scratch("find");
  for (const char* p : {"t/b/2", "t/a/1", "t/a/1/screens/x", "t/.hidden/3", "t/c"}) fs::create_directories(d + "/" + p);
  for (const char* p : {"t/b/2", "t/a/1", "t/a/1/screens/x", "t/.hidden/3"}) put(d + "/" + p + "/datkorve", "1\n");
  fs::create_directory_symlink(d + "/t/b", d + "/t/link");
  std::vector<std::string> out;
  std::string why;
  ASSERT_TRUE(find_run_dirs({d + "/t", d + "/t/a/1/"}, out, why)) << why;
  EXPECT_EQ(out, (std::vector<std::string>{d + "/t/a/1", d + "/t/b/2"}));
  EXPECT_FALSE(find_run_dirs({d + "/none"}, out, why));
  EXPECT_NE(why.find("not a directory"), std::string::npos);
}

}  // namespace
