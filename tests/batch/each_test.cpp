// korvel-import --each: one run directory per curve and curves.csv, on the
// imaging sample (named pixels, one dead), a table of the sized form, and
// a correlator sample; then korvel-batch runs every directory written.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> run_dirs_in(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_directory()) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(ImportEach, ImagingSampleGivesOneDirectoryPerLivePixelAndTheirPositions) {
  const std::string root = fresh_dir("each_imaging");
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv";
  const command_result r = run_in(root, IMPORT_BIN, "--each --out cells " + sh(sample));
  ASSERT_EQ(r.status, 0) << r.err;
  // 4 x 3 pixels, 2_1 dead (all zeros): no directory, its number unused.
  EXPECT_NE(r.err.find("no run directory for 2_1"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("11 run directories"), std::string::npos) << r.out;
  const std::vector<std::string> expected = {"0001", "0002", "0003", "0004", "0005", "0006",
                                             "0008", "0009", "0010", "0011", "0012"};
  EXPECT_EQ(run_dirs_in(root + "/cells"), expected);
  std::string csv = "dir,source_file,curve,x,y\n";
  int k = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      char dir[16];
      std::snprintf(dir, sizeof dir, "%04d", ++k);
      const std::string name = std::to_string(x) + "_" + std::to_string(y);
      csv += (name == "2_1" ? std::string() : dir) + "," + sample + "," + name + "," + std::to_string(x) + "," +
             std::to_string(y) + "\n";
    }
  EXPECT_EQ(read_all(root + "/cells/curves.csv"), csv);
  for (const std::string& d : expected) {
    EXPECT_TRUE(path_exists(root + "/cells/" + d + "/datkorve")) << d;
    EXPECT_TRUE(path_exists(root + "/cells/" + d + "/pixels.dat")) << d;
    EXPECT_EQ(read_all(root + "/cells/" + d + "/README.txt").rfind("korvel-import run directory", 0), 0u) << d;
  }

  // Every directory runs to a complete result.
  const command_result b = run_in(root, BATCH_BIN, "-j 4 cells");
  EXPECT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_NE(b.out.find("11 runs: 11 finished"), std::string::npos) << b.out;

  // Again without --force: refused; with it: the tree (results and all) is
  // replaced; a file --each did not make stops the replacement.
  EXPECT_EQ(run_in(root, IMPORT_BIN, "--each --out cells " + sh(sample)).status, 2);
  const command_result f = run_in(root, IMPORT_BIN, "--each --force --out cells " + sh(sample));
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_FALSE(path_exists(root + "/cells/0001/korvel-batch.status"));
  std::ofstream(root + "/cells/notes.txt") << "mine\n";
  const command_result g = run_in(root, IMPORT_BIN, "--each --force --out cells " + sh(sample));
  EXPECT_EQ(g.status, 2);
  EXPECT_NE(g.err.find("holds notes.txt, which --each did not make"), std::string::npos) << g.err;
  EXPECT_TRUE(path_exists(root + "/cells/notes.txt"));
  EXPECT_EQ(count_entries_starting(root, ".cells"), 0);  // no temporary tree left behind
}

TEST(ImportEach, SizedTableNumbersThePixelsRowMajor) {
  const std::string root = fresh_dir("each_sized");
  std::string t = "width=3 height=2\nlag_s\tp\tq\tr\ts\tu\tv\n";
  for (int i = 0; i < 30; ++i) {
    const double lag = 1e-3 * std::pow(1.25, i);
    char b[64];
    std::snprintf(b, sizeof b, "%.6g", lag);
    t += b;
    for (int k = 0; k < 6; ++k) {
      std::snprintf(b, sizeof b, "\t%.6g", 0.05 / (1 + lag / (0.004 * (k + 1))) + 0.0004 * std::sin(3.1 * i + k));
      t += b;
    }
    t += "\n";
  }
  std::ofstream(root + "/sized.tsv") << t;
  const command_result r = run_in(root, IMPORT_BIN, "--each --out px sized.tsv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_all(root + "/px/curves.csv"),
            "dir,source_file,curve,x,y\n0001,sized.tsv,0_0,0,0\n0002,sized.tsv,1_0,1,0\n0003,sized.tsv,2_0,2,0\n"
            "0004,sized.tsv,0_1,0,1\n0005,sized.tsv,1_1,1,1\n0006,sized.tsv,2_1,2,1\n");
}

TEST(ImportEach, CorrelatorCurvesHaveNoPosition) {
  const std::string root = fresh_dir("each_confocor3");
  const std::string sample = std::string(IMPORT_SAMPLES_DIR) + "/confocor3-fcs/002_A488_excerpt.fcs";
  const command_result r = run_in(root, IMPORT_BIN, "--each --out runs " + sh(sample));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string csv = read_all(root + "/runs/curves.csv");
  EXPECT_EQ(csv.rfind("dir,source_file,curve,x,y\n0001,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\n0002,"), std::string::npos) << csv;  // both auto-correlations
  EXPECT_NE(csv.find(",,\n"), std::string::npos) << csv;     // x and y empty
  EXPECT_EQ(run_dirs_in(root + "/runs"), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_EQ(run_in(root, IMPORT_BIN, "--each --average --out other " + sh(sample)).status, 2);
}

}  // namespace
