// The worked example of README.md's batch section, run as written: from
// the imaging sample to the summary and the maps, with the output it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "batch_fixture.h"

namespace {

namespace fs = std::filesystem;

// The text of the first ``` block after `from` in text (its opening line
// left out), "" when there is none.
std::string block_after(const std::string& text, std::size_t from) {
  const std::size_t open = text.find("\n```", from);
  if (open == std::string::npos) return "";
  const std::size_t body = text.find('\n', open + 1);
  const std::size_t close = text.find("\n```", body);
  return close == std::string::npos ? "" : text.substr(body + 1, close - body);
}

TEST(ReadmeExample, FromTheImagingSampleToTheMaps) {
  const std::string readme = read_all(README_MD);
  const std::size_t at = readme.find("\nA worked example, from the imaging sample");
  ASSERT_NE(at, std::string::npos) << "README.md has no worked batch example";
  const std::string commands = block_after(readme, at);
  const std::string shown = block_after(readme, readme.find(commands, at) + commands.size());
  ASSERT_NE(commands.find("korvel-batch"), std::string::npos) << commands;

  // A copy of the source tree's part that the example reads.
  const std::string root = fresh_dir("readme_example");
  fs::create_directories(root + "/tests/data/imaging");
  fs::copy_file(std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv", root + "/tests/data/imaging/pixels.tsv");
  const char* path = std::getenv("PATH");
  const std::string env = "PATH=" + sh(fs::path(BATCH_BIN).parent_path().string() + ":" + (path ? path : "/usr/bin"));
  const std::string run = env + " /bin/sh -ec " + sh(commands);
  const command_result r = run_in(root, "/usr/bin/env", run);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::istringstream lines(shown);
  for (std::string l; std::getline(lines, l);) {
    if (l.empty()) continue;
    EXPECT_NE(r.out.find(l + "\n"), std::string::npos) << l << "\nin\n" << r.out;
  }
  EXPECT_NE(r.err.find("no run directory for 2_1"), std::string::npos) << r.err;
  for (const char* f : {"map-tau.png", "map-fraction.png", "map-chi2.png", "map-tau.svg", "0001/pixels.dat.report/summary.json"})
    EXPECT_TRUE(path_exists(root + "/cells/" + f)) << f;
  const auto s = read_summary(root + "/cells/batch-summary.csv");
  EXPECT_EQ(s.size(), 12u);  // the header and 11 pixels

  // The batch line again, as the README says: nothing is rerun.
  const std::size_t batch = commands.find("korvel-batch");
  const std::string batch_line = commands.substr(batch, commands.find('\n', batch) - batch);
  const command_result again = run_in(root, "/usr/bin/env", env + " /bin/sh -ec " + sh(batch_line));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("11 finished (11 of them complete before)"), std::string::npos) << again.out;
}

}  // namespace
