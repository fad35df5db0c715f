// korvel-batch --slurm on the one-node cluster of scripts/local-slurm
// (started and stopped by a CTest fixture): 20 directories through one job
// array give the summary of the local path, and --no-wait returns with the
// job id while the array runs on.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "batch_fixture.h"

namespace {

// The summary without its seconds column and with `prefix` taken off the dirs.
std::string comparable(const std::string& path, const std::string& prefix) {
  const auto s = read_summary(path);
  const std::size_t sec = static_cast<std::size_t>(column(s, "seconds"));
  std::string out, header;
  for (const auto& [dir, row] : s) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k == sec) continue;
      std::string f = row[k];
      if (k == 0 && f.rfind(prefix, 0) == 0) f = f.substr(prefix.size());
      line += f + ",";
    }
    (dir == "dir" ? header : out) += line + "\n";
  }
  return header + out;
}

TEST(SlurmPath, TwentyDirectoriesGiveTheSummaryOfTheLocalPath) {
  const std::string root = fresh_dir("slurm_twenty");
  const std::vector<std::string> local = make_tree(root + "/local", 20);
  const std::vector<std::string> cluster = make_tree(root + "/cluster", 20);
  std::ofstream(local[3] + "/datkorve") << "1 8\n";  // one failure in both
  std::ofstream(cluster[3] + "/datkorve") << "1 8\n";

  const command_result l = run_in(root, BATCH_BIN, "-j 4 local");
  EXPECT_EQ(l.status, 3) << l.out << l.err;
  const command_result c = run_in(root, BATCH_BIN, "--slurm --array-max 5 cluster");
  EXPECT_EQ(c.status, 3) << c.out << c.err;
  EXPECT_NE(c.out.find("submitted job array"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("20 runs: 19 finished (0 of them complete before), 1 failed, 0 not run"), std::string::npos)
      << c.out;
  EXPECT_EQ(comparable(root + "/cluster/batch-summary.csv", "cluster/"),
            comparable(root + "/local/batch-summary.csv", "local/"));
  for (const std::string& d : cluster)
    if (d != cluster[3]) {
      EXPECT_EQ(read_all(result_file_of(d)), lone_run_like(d).res) << d;
    }
}

TEST(SlurmPath, NoWaitReturnsWithTheJobIdAndALaterCallSummarises) {
  const std::string root = fresh_dir("slurm_no_wait");
  const std::vector<std::string> dirs = make_tree(root + "/tree", 4);
  const command_result r = run_in(root, BATCH_BIN, "--slurm --no-wait tree");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("submitted job array"), std::string::npos) << r.out;
  EXPECT_FALSE(path_exists(root + "/tree/batch-summary.csv"));
  auto done = [&] {
    for (const std::string& d : dirs)
      if (!path_exists(d + "/korvel-batch.status")) return false;
    return true;
  };
  for (int k = 0; k < 600 && !done(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(done());
  const command_result s = run_in(root, BATCH_BIN, "tree");
  EXPECT_EQ(s.status, 0);
  EXPECT_NE(s.out.find("4 runs: 4 finished (4 of them complete before)"), std::string::npos) << s.out;
}

}  // namespace
