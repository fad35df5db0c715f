// The summary's figures from a run's report (summary.json) and from its
// result files are the same figures: the same runs summarised both ways,
// the report folders moved aside for the second, give the same rows to the
// six digits the result files hold. On a run with edge mass both leave the
// edge out of the peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch_fixture.h"

namespace {

namespace fs = std::filesystem;

using summary = std::map<std::string, std::vector<std::string>>;

// Moves every <datafile>.report folder below root to or from ".away".
void move_reports(const std::string& root, bool away) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string n = e.path().filename().string();
    if (e.is_directory() && n.size() > 7 && n.substr(n.size() - (away ? 7 : 12)) == (away ? ".report" : ".report.away"))
      found.push_back(e.path());
  }
  ASSERT_FALSE(found.empty()) << root;
  for (const fs::path& p : found) {
    const std::string s = p.string();
    fs::rename(p, away ? s + ".away" : s.substr(0, s.size() - 5));
  }
}

bool number(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0';
}

// Texts equal, numbers within the six digits of the result files' tables.
void expect_same_rows(const summary& a, const summary& b) {
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [dir, row] : a) {
    SCOPED_TRACE(dir);
    ASSERT_EQ(b.count(dir), 1u);
    const std::vector<std::string>& other = b.at(dir);
    ASSERT_EQ(row.size(), other.size());
    for (std::size_t k = 0; k < row.size(); ++k) {
      double x = 0, y = 0;
      if (number(row[k], x) && number(other[k], y))
        EXPECT_NEAR(x, y, 1e-4 * std::fabs(x) + 1e-7) << a.at("dir")[k];
      else
        EXPECT_EQ(row[k], other[k]) << a.at("dir")[k];
    }
  }
}

// The summary of the finished tree with `opts`, from the reports and then
// from the files alone.
void expect_report_and_files_agree(const std::string& root, const std::string& tree, const std::string& opts,
                                   summary& from_report) {
  SCOPED_TRACE(opts);
  const command_result r = run_in(root, BATCH_BIN, opts + " --summary from-report.csv " + tree);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  move_reports(root + "/" + tree, true);
  const command_result f = run_in(root, BATCH_BIN, opts + " --summary from-files.csv " + tree);
  move_reports(root + "/" + tree, false);
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_NE(f.out.find("(3 of them complete before)"), std::string::npos) << f.out;  // nothing rerun
  from_report = read_summary(root + "/from-report.csv");
  expect_same_rows(from_report, read_summary(root + "/from-files.csv"));
}

TEST(SummarySource, TheReportGivesTheRowsOfTheResultFiles) {
  const std::string root = fresh_dir("source_pixels");
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv";
  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --curves 1_0,2_0,1_1 --out px " + sh(sample)).status, 0);
  const command_result r = run_in(root, BATCH_BIN, "--errors --classic --report px");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* opts : {"", "--errors", "--classic"}) {
    summary s;
    expect_report_and_files_agree(root, "px", opts, s);
    const std::string peaks = s.at("px/0002")[static_cast<std::size_t>(column(s, "peaks"))];
    EXPECT_NE(peaks, "");
    EXPECT_NE(peaks, "0");
  }
  // Pixel 1_1's reported distribution reaches the fast end at half its
  // height: edge mass only, no species either way.
  summary s;
  expect_report_and_files_agree(root, "px", "--errors", s);
  EXPECT_EQ(s.at("px/0003")[static_cast<std::size_t>(column(s, "peaks"))], "0");  // 1_1, after 1_0 and 2_0
}

// One measurement imported twice, with korvel-import's --unit ns and --unit
// us, and a copy of the us run without its record: the summary gives every
// run's taus in the batch's --unit, converted from the run's record, from
// the result files and from the reports alike; the copy without a record is
// in the batch's unit.
TEST(SummaryUnits, ATreeMixingNsAndUsRunsGivesOneUnit) {
  const std::string root = fresh_dir("summary_units");
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv";
  fs::create_directories(root + "/tree/plain");
  for (const char* unit : {"ns", "us"})
    ASSERT_EQ(run_in(root, IMPORT_BIN, std::string("--each --curves 1_0,2_0 --unit ") + unit + " --out tree/" + unit +
                                           " " + sh(sample))
                  .status,
              0);
  ASSERT_EQ(read_all(root + "/tree/us/0001/korvel-run.txt"), "time_unit=us\ntriplet=untested\n");
  for (const char* f : {"datkorve", "pixels.dat"}) fs::copy_file(root + "/tree/us/0001/" + f, root + "/tree/plain/" + f);

  for (const char* how : {"", "--report --force"})
    for (const std::string unit : {"ns", "us"}) {
      SCOPED_TRACE(std::string(how) + " " + unit);
      const command_result r = run_in(root, BATCH_BIN, std::string(how) + " --unit " + unit + " tree");
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const summary s = read_summary(root + "/tree/batch-summary.csv");
      const std::size_t tau = static_cast<std::size_t>(column(s, "peak1_tau_" + unit));
      for (const char* run : {"0001", "0002"}) {
        const double in_ns = std::stod(s.at(std::string("tree/ns/") + run)[tau]);
        const double in_us = std::stod(s.at(std::string("tree/us/") + run)[tau]);
        EXPECT_NEAR(in_us, in_ns, 1e-3 * in_ns) << run;  // the same curve, planned and run in either unit
      }
      // Without a record the numbers are taken in the batch's unit: in ns
      // they are those of the us run divided by 1000.
      const double plain = std::stod(s.at("tree/plain")[tau]), us = std::stod(s.at("tree/us/0001")[tau]);
      EXPECT_NEAR(plain, unit == "us" ? us : us / 1000, 1e-5 * plain);
    }
}

// tests/data/classic_edge: the classic solution keeps some 9 % of its area
// at the grid's short end, a fast edge row in the report. Counted as a
// peak it would be the second species.
TEST(SummarySource, EdgeMassIsNoSpeciesFromTheReportNorFromTheFiles) {
  const std::string root = fresh_dir("source_edge");
  for (const char* d : {"edge/1", "edge/2", "edge/3"}) {
    fs::create_directories(root + "/" + d);
    for (const char* f : {"datkorve", "SYN.DAT"})
      fs::copy_file(std::string(BATCH_DATA_DIR) + "/classic_edge/" + f, root + "/" + d + "/" + f);
  }
  const command_result r = run_in(root, BATCH_BIN, "--classic --report edge");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(read_all(root + "/edge/1/SYN.DAT.report/summary.json").find("\"source\": \"classic\", \"peak\": \"fast edge\", \"kind\": \"edge\", \"edge\": \"fast\""),
            std::string::npos);
  summary s;
  expect_report_and_files_agree(root, "edge", "--classic", s);
  const std::vector<std::string>& row = s.at("edge/1");
  EXPECT_EQ(row[static_cast<std::size_t>(column(s, "peaks"))], "1");
  EXPECT_EQ(row[static_cast<std::size_t>(column(s, "peak2_fraction"))], "");
  // The edge stays in the total: the one species holds the rest.
  const double fraction = std::stod(row[static_cast<std::size_t>(column(s, "peak1_fraction"))]);
  EXPECT_GT(fraction, 0.8);
  EXPECT_LT(fraction, 0.97);
}

}  // namespace
