// What korvel-batch leaves in a pixel directory: after the answer
// (--classic, with or without --errors) and without a report, at most
// 200 kB a pixel, the answer in the summary; korvel's console of a finished
// run cut to its start and end, of a failed one kept whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t max_pixel_bytes = 200000;


std::uintmax_t bytes_below(const std::string& dir) {
  std::uintmax_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

// Multi-tau pixels (142 lags from 1 us, two species and a triplet term:
// bench/make_multitau_pixels.py --width 3 --height 2 --seed 7). Pixel 1_1
// takes 640 iterations, and its console alone was 123 kB.
TEST(PixelFootprint, EveryPixelDirectoryWithTheAnswerHoldsAtMost200kB) {
  const std::string root = fresh_dir("footprint");
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/multitau_pixels.tsv";
  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --out px " + sh(sample)).status, 0);
  for (const char* opts : {"--classic", "--errors --classic"}) {
    SCOPED_TRACE(opts);
    const command_result r = run_in(root, BATCH_BIN, std::string("--force ") + opts + " px");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto s = read_summary(root + "/px/batch-summary.csv");
    ASSERT_EQ(s.size(), 7u);  // the header and six pixels
    const std::size_t model = static_cast<std::size_t>(column(s, "answer_model"));
    for (const auto& [dir, row] : s) {
      if (dir == "dir") continue;
      SCOPED_TRACE(dir);
      EXPECT_NE(row[model], "");  // the answer is in the summary, from the .SPC
      EXPECT_TRUE(path_exists(root + "/" + dir + "/multitau_pixels.dat.SPC"));
      EXPECT_FALSE(path_exists(root + "/" + dir + "/multitau_pixels.dat.report"));
      EXPECT_LE(bytes_below(root + "/" + dir), max_pixel_bytes);
    }
  }
}

TEST(BatchConsole, AFinishedRunsIsCutToItsStartAndEndAFailedOnesIsKeptWhole) {
  const std::string root = fresh_dir("console_cut");
  const std::string stand_in = root + "/korvel-stand-in.sh";
  write_console_stand_in(stand_in);
  const struct {
    const char* name;
    const char* status;  // the stand-in's exit status: 1 a complete run
    const char* opts;
    bool cut;
  } cases[] = {
      {"finished", "1", "", true},
      {"failed", "2", "", false},
      {"finished_whole_console", "1", "--whole-console", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = root + "/" + c.name + "/run";
    console_stand_in_dir(dir, c.status);
    const command_result r =
        run_in(root, "/usr/bin/env",
               batch_env({"KORVEL_BATCH_KORVEL=" + stand_in}) + sh(BATCH_BIN) + " " + c.opts + " " + c.name);
    // Status 3 either way: the stand-in writes no result file to take figures from.
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(read_all(dir + "/korvel-batch.status").find(c.status == std::string("1") ? "finished" : "failed"),
              std::string::npos);
    const std::string out = read_all(dir + "/korvel.out");
    EXPECT_NE(out.find("iteration 1 of"), std::string::npos);
    EXPECT_NE(out.find("iteration 3000 of a run that prints a line each\n"), std::string::npos);
    EXPECT_EQ(out.find("iteration 1500 of") == std::string::npos, c.cut);
    EXPECT_EQ(out.find(" lines of the console left out here") != std::string::npos, c.cut);
    EXPECT_EQ(out.size() < 50000, c.cut);  // 3000 lines of 48 bytes, or the 48 KiB kept
  }
}

}  // namespace
