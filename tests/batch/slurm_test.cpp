// korvel-batch --slurm on the one-node cluster of scripts/local-slurm
// (started and stopped by a CTest fixture): 20 directories through one job
// array give the summary of the local path, and --no-wait returns with the
// job id while the array runs on; hostile names: a run folder whose name
// holds a line break and an absolute path, a tree path with '%'.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "batch_fixture.h"
#include "batch_on_terminal.h"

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

// What korvel or korvel-batch would leave in a directory it ran in.
bool touched(const std::string& dir) {
  for (const char* f : {"korvel.out", "korvel.err", "korvel-batch.status"})
    if (path_exists(dir + "/" + f)) return true;
  return path_exists(result_file_of(dir));
}

// The folder "x\n" holds the copy of an outside path: read as lines, the
// list would name ".../x" and the outside run directory itself.
TEST(SlurmPath, ARunFolderWithALineBreakRunsInTheTreeAndNothingOutsideIsWritten) {
  const std::string root = fresh_dir("slurm_line_break");
  const std::vector<std::string> outside = make_tree(root + "/outside", 2);
  const std::vector<std::string> inside = make_tree(root + "/tree/x\n" + root + "/outside", 2);
  const command_result r = run_in(root, BATCH_BIN, "--slurm tree");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("2 runs: 2 finished (0 of them complete before), 0 failed, 0 not run"), std::string::npos)
      << r.out;
  for (const std::string& d : inside) EXPECT_EQ(read_all(result_file_of(d)), lone_run_like(d).res) << d;
  for (const std::string& d : outside) EXPECT_FALSE(touched(d)) << d;
  EXPECT_FALSE(path_exists(root + "/tree/x"));
}

// A task cuts the console of a finished run as the local path does, and
// keeps it whole with --whole-console, which the task script passes on.
TEST(SlurmPath, ATaskCutsAFinishedRunsConsoleUnlessWholeConsole) {
  const std::string root = fresh_dir("slurm_console");
  const std::string stand_in = root + "/korvel-stand-in.sh";
  write_console_stand_in(stand_in);
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "--whole-console" : "cut");
    const std::string tree = whole ? "whole" : "cut";
    console_stand_in_dir(root + "/" + tree + "/run", "1");
    const command_result r =
        run_in(root, "/usr/bin/env",
               batch_env({"KORVEL_BATCH_KORVEL=" + stand_in}) + sh(BATCH_BIN) + " --slurm " +
                   (whole ? "--whole-console " : "") + tree);
    // Finished, as its record says; "not run" in the summary, for want of a result file.
    EXPECT_NE(r.out.find("finished " + tree + "/run ("), std::string::npos) << r.out << r.err;
    const std::string out = read_all(root + "/" + tree + "/run/korvel.out");
    EXPECT_NE(out.find("iteration 3000 of a run that prints a line each\n"), std::string::npos);
    EXPECT_EQ(out.find("iteration 1500 of") == std::string::npos, !whole);
  }
}

// sbatch replaces "%x" (the job name), "%j" and the like in --output: a tree
// path holding them must reach it as written, or every task dies unlogged.
// The quotes and the command in the name must stay words of task.sh.
TEST(SlurmPath, APercentInTheTreePathIsNoPatternOfSbatch) {
  const std::string root = fresh_dir("slurm_percent");
  const std::string tree = "per%x%j%%cent 'q' `touch pwned`";
  const std::vector<std::string> dirs = make_tree(root + "/" + tree, 2);
  const command_result r = run_in(root, BATCH_BIN, "--slurm --array-max 2 " + sh(tree));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("2 runs: 2 finished"), std::string::npos) << r.out;
  for (const char* log : {"task-0.log", "task-1.log"})
    EXPECT_TRUE(path_exists(root + "/" + tree + "/.korvel-batch-slurm/" + log)) << log;
  for (const std::string& d : dirs) EXPECT_TRUE(read_all(result_file_of(d)) == lone_run_like(d).res) << d;
  EXPECT_FALSE(path_exists(root + "/pwned"));
  EXPECT_FALSE(path_exists(root + "/" + tree + "/.korvel-batch-slurm/pwned"));
}

// After a backslash sbatch replaces nothing, not even the task's %a, and
// drops it: no log could be named, so nothing is submitted.
TEST(SlurmPath, ABackslashInTheTreePathIsRefusedBeforeAnythingIsSubmitted) {
  const std::string root = fresh_dir("slurm_backslash");
  const std::string tree = "back\\slash";
  const std::vector<std::string> dirs = make_tree(root + "/" + tree, 2);
  const command_result r = run_in(root, BATCH_BIN, "--slurm " + sh(tree));
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("holds a backslash, which sbatch's --output cannot hold"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("submitted"), std::string::npos) << r.out;
  EXPECT_FALSE(path_exists(root + "/" + tree + "/.korvel-batch-slurm"));
  for (const std::string& d : dirs) EXPECT_FALSE(touched(d)) << d;
}

// On a terminal the wait shows the local path's progress line, counted from
// the run directories' records, with the runs under way, redrawn at least
// every few seconds; without one, a line per run that ends. One task runs
// 6 directories one after another, a second each (the stand-in korvel).
TEST(SlurmPath, TheWaitShowsTheProgressLineOfTheLocalPath) {
  const std::string root = fresh_dir("slurm_progress");
  const std::vector<std::string> dirs = make_tree(root + "/tree", 6);
  std::ofstream(dirs[2] + "/datkorve") << "1 8\n";  // one failure
  const std::string tree = root + "/tree";
  const terminal_run t = batch_on_terminal("1", {"--slurm", "--array-max", "1", tree});
  const std::string& out = t.out;
  const int st = t.status;
  const double seconds = t.seconds;
  ASSERT_TRUE(st >= 0 && WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 3) << out;
  EXPECT_NE(out.find("submitted job array"), std::string::npos) << out;
  EXPECT_NE(out.find("1 running"), std::string::npos) << out;      // a run under way, seen
  EXPECT_NE(out.find("6/6 done, 1 failed, 0 running"), std::string::npos) << out;
  EXPECT_NE(out.find("failed " + dirs[2]), std::string::npos) << out;  // the failure on a line of its own
  EXPECT_EQ(out.find("finished " + dirs[0]), std::string::npos) << out;
  // A redraw every 2 s at least, over the 6 s or more the runs take.
  int redraws = 0;
  for (std::size_t p = out.find("\r\033[K"); p != std::string::npos; p = out.find("\r\033[K", p + 1)) ++redraws;
  EXPECT_GE(redraws, static_cast<int>(seconds / 2.0) - 1) << redraws << " in " << seconds << " s\n" << out;

  // Without a terminal: a plain line per run that ends.
  for (const std::string& d : dirs) std::remove((d + "/korvel-batch.status").c_str());
  const command_result r = run_in(root, BATCH_BIN, "--slurm --force tree");
  auto relative = [&](const std::string& d) { return d.substr(root.size() + 1); };  // as "tree" names them
  EXPECT_NE(r.out.find("finished " + relative(dirs[0]) + " ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("failed " + relative(dirs[2]) + ": exit 2"), std::string::npos) << r.out;
}

}  // namespace
