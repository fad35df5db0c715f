// korvel-batch on trees of small run directories: every result the same as
// a lone korvel --batch run, failures recorded while the rest finish, a
// second call that skips what is complete, an interrupted batch resumed
// without redoing what had finished, and the refusals of bad options.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string fake = FAKE_KORVEL;
const std::string real_env = std::string("KORVEL_REAL=") + KORVEL_BIN;

std::string batch_cmd(const std::vector<std::string>& env, const std::string& args) {
  return batch_env(env) + sh(BATCH_BIN) + " " + args;
}

command_result run_batch_in(const std::string& dir, const std::vector<std::string>& env, const std::string& args) {
  return run_in(dir, "/usr/bin/env", batch_cmd(env, args));
}

void expect_same_as_lone(const std::string& dir) {
  SCOPED_TRACE(dir);
  const lone_result& lone = lone_run_like(dir);
  EXPECT_EQ(read_all(result_file_of(dir)), lone.res);
  EXPECT_EQ(read_all(dir + "/korvel.out"), lone.out);
}

// The summary goes out in pieces of about 64 kB: over 1500 directories
// (about 100 kB of rows) every directory has its one row, and the file ends
// with a whole row.
TEST(BatchSummary, MoreRowsThanOnePieceAreEachWrittenOnce) {
  const std::string root = fresh_dir("summary_pieces");
  constexpr int n = 1500;
  for (int i = 0; i < n; ++i) {
    const fs::path d = fs::path(root) / "tree" / ("a-run-directory-" + std::to_string(10000 + i));
    fs::create_directories(d);
    std::ofstream(d / "datkorve") << "1 8 169 60 3 1 169 4 TWO.DAT 0\n";
  }
  const command_result r = run_batch_in(root, {"KORVEL_BATCH_KORVEL=/bin/false"}, "-j 4 tree");
  const std::string text = read_all(root + "/tree/batch-summary.csv");
  ASSERT_GT(text.size(), std::size_t{1} << 16) << r.out << r.err;
  EXPECT_EQ(text.back(), '\n');
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  EXPECT_EQ(lines, std::size_t{n + 1});
  const auto s = read_summary(root + "/tree/batch-summary.csv");
  EXPECT_EQ(s.size(), std::size_t{n + 1});
  for (int i = 0; i < n; i += 97) EXPECT_EQ(s.count("tree/a-run-directory-" + std::to_string(10000 + i)), 1u) << i;
}

TEST(BatchOfForty, FailuresAreRecordedTheRestFinishAndASecondCallSkipsThem) {
  const std::string root = fresh_dir("forty_failures");
  const std::vector<std::string> dirs = make_tree(root + "/tree", 40);
  const std::string bad = dirs[4], hang = dirs[32];
  std::ofstream(bad + "/datkorve") << "1 8 169 x\n";   // an unreadable field
  std::ofstream(hang + "/hang") << "";                 // the stand-in never ends here
  const std::vector<std::string> env = {"KORVEL_BATCH_KORVEL=" + fake, real_env};

  const command_result r = run_batch_in(root, env, "-j 4 --timeout 2 tree");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("40 runs: 38 finished (0 of them complete before), 2 failed, 0 not run"), std::string::npos)
      << r.out;
  const auto s = read_summary(root + "/tree/batch-summary.csv");
  ASSERT_EQ(s.size(), 41u);
  const int status = column(s, "status"), code = column(s, "exit_code"), msg = column(s, "message");
  auto row = [&](const std::string& d) { return s.at(d.substr(root.size() + 1)); };  // as found below "tree"
  EXPECT_EQ(row(bad)[static_cast<std::size_t>(status)], "failed");
  EXPECT_EQ(row(bad)[static_cast<std::size_t>(code)], "2");
  // The last line korvel wrote to standard error, which names the file and the field.
  const std::string why = row(bad)[static_cast<std::size_t>(msg)];
  EXPECT_NE(why.find("datkorve"), std::string::npos) << why;
  EXPECT_EQ(row(hang)[static_cast<std::size_t>(status)], "timeout");
  std::map<std::string, long long> stamp;
  for (const std::string& d : dirs) {
    if (d == bad || d == hang) continue;
    EXPECT_EQ(row(d)[static_cast<std::size_t>(status)], "finished") << d;
    expect_same_as_lone(d);
    stamp[d] = mtime_ns(d + "/korvel-batch.status");
  }

  // Again: the finished ones are skipped (their records untouched), the
  // failed ones are tried again and fail the same way.
  const command_result again = run_batch_in(root, env, "-j 4 --timeout 1 tree");
  EXPECT_EQ(again.status, 3);
  EXPECT_NE(again.out.find("38 finished (38 of them complete before), 2 failed"), std::string::npos) << again.out;
  for (const auto& [d, t] : stamp) EXPECT_EQ(mtime_ns(d + "/korvel-batch.status"), t) << d;

  // A changed datkorve makes its directory due again; --force redoes all.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fs::last_write_time(dirs[0] + "/datkorve", fs::file_time_type::clock::now());
  std::ofstream(hang + "/datkorve") << read_all(dirs[35] + "/datkorve");
  fs::remove(hang + "/hang");
  fs::copy_file(dirs[1] + "/datkorve", bad + "/datkorve", fs::copy_options::overwrite_existing);
  const command_result third = run_batch_in(root, env, "-j 4 tree");
  EXPECT_EQ(third.status, 0) << third.out;
  EXPECT_NE(third.out.find("40 finished (37 of them complete before), 0 failed"), std::string::npos) << third.out;
  const command_result forced = run_batch_in(root, env, "-j 4 --force --summary forced.csv tree");
  EXPECT_EQ(forced.status, 0);
  EXPECT_NE(forced.out.find("40 finished (0 of them complete before)"), std::string::npos) << forced.out;
  EXPECT_TRUE(path_exists(root + "/forced.csv"));
}

TEST(BatchOfForty, AnInterruptedBatchLosesOnlyTheRunsUnderWay) {
  const std::string root = fresh_dir("forty_interrupt");
  const std::vector<std::string> dirs = make_tree(root + "/tree", 40);
  const pid_t pid = start_background(BATCH_BIN, {"-j", "2", root + "/tree"},
                                     {"KORVEL_BATCH_KORVEL=" + fake, real_env, "KORVEL_FAKE_DELAY=0.1"},
                                     root + "/first.log");
  auto finished = [&] {
    int n = 0;
    for (const std::string& d : dirs) n += path_exists(d + "/korvel-batch.status");
    return n;
  };
  for (int k = 0; k < 600 && finished() < 6; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGINT);
  EXPECT_EQ(wait_for(pid), 130);
  const std::string log = read_all(root + "/first.log");
  EXPECT_NE(log.find("(interrupted)"), std::string::npos) << log;
  std::map<std::string, long long> stamp;
  for (const std::string& d : dirs)
    if (path_exists(d + "/korvel-batch.status")) stamp[d] = mtime_ns(d + "/korvel-batch.status");
  ASSERT_GE(stamp.size(), 6u);
  ASSERT_LT(stamp.size(), 40u) << "the batch ended before the interrupt";

  const command_result r = run_batch_in(root, {real_env}, "-j 4 tree");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("40 finished (" + std::to_string(stamp.size()) + " of them complete before)"),
            std::string::npos)
      << r.out;
  for (const auto& [d, t] : stamp) EXPECT_EQ(mtime_ns(d + "/korvel-batch.status"), t) << d << " was redone";
  for (const std::string& d : dirs) expect_same_as_lone(d);
}

// A --force batch first forgets every record, so when it is stopped the
// directories it did not reach count as not run, and the next call runs
// them (and only those, with the ones under way).
TEST(BatchOfForty, AnInterruptedForceLeavesTheUnreachedRunsNotDone) {
  const std::string root = fresh_dir("forty_force_interrupt");
  const std::vector<std::string> dirs = make_tree(root + "/tree", 12);
  ASSERT_EQ(run_batch_in(root, {real_env}, "-j 4 tree").status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ofstream(root + "/forced.start") << "";
  const long long start = mtime_ns(root + "/forced.start");
  const pid_t pid = start_background(BATCH_BIN, {"-j", "1", "--force", root + "/tree"},
                                     {"KORVEL_BATCH_KORVEL=" + fake, real_env, "KORVEL_FAKE_DELAY=0.2"},
                                     root + "/forced.log");
  // The runs of the forced batch that ended, their records new.
  auto redone = [&] {
    int n = 0;
    for (const std::string& d : dirs) n += mtime_ns(d + "/korvel-batch.status") > start;
    return n;
  };
  for (int k = 0; k < 600 && redone() < 3; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGINT);
  EXPECT_EQ(wait_for(pid), 130);
  const int done = redone();
  ASSERT_GE(done, 3);
  ASSERT_LT(done, 12) << "the batch ended before the interrupt";
  const std::string log = read_all(root + "/forced.log");
  EXPECT_NE(log.find(std::to_string(done) + " finished (0 of them complete before), 0 failed, " +
                     std::to_string(12 - done) + " not run (interrupted)"),
            std::string::npos)
      << log;

  const command_result r = run_batch_in(root, {real_env}, "-j 4 tree");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("12 finished (" + std::to_string(done) + " of them complete before)"), std::string::npos)
      << r.out;
}

// --errors reaches every run (its .ERR written) and the summary's peaks
// gain their sd; a run whose noise model asks for a typed SD reads
// /dev/null, stops with exit status 2, and says why.
TEST(BatchOptions, ErrorsGiveTheSdColumnsAndATypedNoiseStopsCleanly) {
  const std::string root = fresh_dir("options_errors");
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv";
  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --curves 0_0,1_0 --out px " + sh(sample)).status, 0);
  const command_result r = run_in(root, BATCH_BIN, "--errors px");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const auto s = read_summary(root + "/px/batch-summary.csv");
  const std::vector<std::string>& h = s.at("dir");
  EXPECT_EQ(std::vector<std::string>(h.begin() + 6, h.begin() + 10),
            (std::vector<std::string>{"peak1_tau_ns", "peak1_tau_ns_sd", "peak1_fraction", "peak1_fraction_sd"}));
  const std::vector<std::string>& row = s.at("px/0002");  // pixel 1_0
  EXPECT_GT(std::stod(row[static_cast<std::size_t>(column(s, "peak1_tau_ns_sd"))]), 0.0);
  EXPECT_TRUE(path_exists(root + "/px/0001/pixels.dat.ERR"));

  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --curves 0_0 --sd typed --out typed " + sh(sample)).status, 0);
  const command_result t = run_in(root, BATCH_BIN, "typed");
  EXPECT_EQ(t.status, 3);
  const auto ts = read_summary(root + "/typed/batch-summary.csv");
  const std::vector<std::string>& tr = ts.at("typed/0001");
  EXPECT_EQ(tr[static_cast<std::size_t>(column(ts, "status"))], "failed");
  EXPECT_EQ(tr[static_cast<std::size_t>(column(ts, "exit_code"))], "2");
  EXPECT_NE(tr[static_cast<std::size_t>(column(ts, "message"))].find("standard input ended"), std::string::npos);
}

// Options that change a run's files rerun the runs made without them, and
// the summary keeps its figures; options a run was made with beyond those
// asked rerun nothing. A finished run whose figures are gone is said, and
// the batch ends with status 3.
TEST(BatchOptions, ChangedOptionsRunAgainAndTheSummaryKeepsItsFigures) {
  const std::string root = fresh_dir("options_changed");
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv";
  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --curves 0_0,1_0 --out px " + sh(sample)).status, 0);
  ASSERT_EQ(run_in(root, BATCH_BIN, "--errors px").status, 0);
  EXPECT_NE(read_all(root + "/px/0002/korvel-batch.status").find("\noptions=--errors\n"), std::string::npos);

  const command_result r = run_in(root, BATCH_BIN, "--classic --report px");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("2 runs: 2 finished (0 of them complete before)"), std::string::npos) << r.out;
  // korvel --report made the files of --errors and --classic: recorded with them.
  EXPECT_NE(read_all(root + "/px/0002/korvel-batch.status").find("\noptions=--errors --classic --report\n"),
            std::string::npos);
  EXPECT_TRUE(path_exists(root + "/px/0002/pixels.dat.CLS"));
  const auto s = read_summary(root + "/px/batch-summary.csv");
  const std::vector<std::string>& row = s.at("px/0002");
  EXPECT_EQ(row[static_cast<std::size_t>(column(s, "message"))], "");
  EXPECT_NE(row[static_cast<std::size_t>(column(s, "peak1_tau_ns"))], "");
  EXPECT_NE(row[static_cast<std::size_t>(column(s, "peak1_tau_ns_sd"))], "");

  // Made with --classic --report: --classic alone, or none, reruns nothing.
  for (const char* opts : {"--classic px", "px"}) {
    const command_result same = run_in(root, BATCH_BIN, opts);
    EXPECT_EQ(same.status, 0) << opts << same.out << same.err;
    EXPECT_NE(same.out.find("2 finished (2 of them complete before)"), std::string::npos) << same.out;
  }

  // Figures lost: said, and exit 3.
  fs::remove_all(root + "/px/0002/pixels.dat.report");
  fs::remove(root + "/px/0002/pixels.dat.CLS");
  const command_result lost = run_in(root, BATCH_BIN, "--classic px");
  EXPECT_EQ(lost.status, 3) << lost.out << lost.err;
  EXPECT_NE(lost.err.find("korvel-batch: 1 finished run without figures in the summary: the result files cannot be "
                          "read (px/0002)"),
            std::string::npos)
      << lost.err;
}

// Every run gets one thread unless --threads says otherwise; the count is
// not what a run is made with, so a second call with another count skips
// the complete runs.
TEST(BatchOptions, RunsGetOneThreadUnlessToldAndOtherThreadsRerunNothing) {
  const std::string root = fresh_dir("threads");
  const std::vector<std::string> dirs = make_tree(root + "/tree", 3);
  const std::vector<std::string> env = {"KORVEL_BATCH_KORVEL=" + fake, real_env, "KORVEL_FAKE_ARGS=1"};
  const auto threads_of = [](const std::string& dir) {
    const std::string args = read_all(dir + "/korvel.args");
    const std::size_t at = args.find("--threads\n");
    return at == std::string::npos ? std::string("none") : args.substr(at + 10, args.find('\n', at + 10) - at - 10);
  };
  const struct {
    const char* args;
    const char* threads;  // what each run was given
    const char* says;
  } calls[] = {
      {"-j 2 --errors tree", "1", "3 finished (0 of them complete before)"},
      {"-j 2 --errors --threads 4 tree", "1", "3 finished (3 of them complete before)"},  // nothing rerun
      {"-j 2 --errors --threads 4 --force tree", "4", "3 finished (0 of them complete before)"},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.args);
    const command_result r = run_batch_in(root, env, c.args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    for (const std::string& d : dirs) {
      EXPECT_EQ(threads_of(d), c.threads) << d;
      EXPECT_NE(read_all(d + "/korvel-batch.status").find("\noptions=--errors\n"), std::string::npos) << d;
    }
  }
}

// korvel.out and korvel.err are opened by korvel-batch, never through a
// link and only as regular files: a link or a FIFO planted in their place
// fails the run without one, and what the link points to stays as it was.
struct console_case {
  const char* name;
  const char* file;  // korvel.out or korvel.err
  bool fifo;         // else a symbolic link to ../target.txt
  const char* says;
};
void PrintTo(const console_case& c, std::ostream* os) { *os << c.name; }

class BatchConsole : public ::testing::TestWithParam<console_case> {};

TEST_P(BatchConsole, ALinkOrAFifoInPlaceOfAConsoleFileFailsTheRunWithoutOne) {
  const console_case& c = GetParam();
  const std::string root = fresh_dir(std::string("console_") + c.name);
  const std::vector<std::string> dirs = make_tree(root + "/tree", 2);
  const std::string planted = dirs[0] + "/" + c.file;
  std::ofstream(dirs[0] + "/../target.txt") << "the user's file\n";
  if (c.fifo) ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0);
  else fs::create_symlink("../target.txt", planted);
  // --timeout: a run that opened the FIFO would wait for a reader.
  const command_result r = run_in(root, BATCH_BIN, "--timeout 5 tree");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(read_all(dirs[0] + "/../target.txt"), "the user's file\n");
  const auto s = read_summary(root + "/tree/batch-summary.csv");
  const std::vector<std::string>& row = s.at(dirs[0].substr(root.size() + 1));
  EXPECT_EQ(row[static_cast<std::size_t>(column(s, "status"))], "failed");
  EXPECT_EQ(row[static_cast<std::size_t>(column(s, "message"))], std::string("cannot write ") + c.file + ": " + c.says +
                                                                     "; nothing was run");
  EXPECT_FALSE(path_exists(dirs[0] + "/TWO.DAT.RES"));
  EXPECT_EQ(s.at(dirs[1].substr(root.size() + 1))[static_cast<std::size_t>(column(s, "status"))], "finished");
}

const console_case console_cases[] = {
    {"out_link", "korvel.out", false, "a symbolic link, not a regular file"},
    {"err_link", "korvel.err", false, "a symbolic link, not a regular file"},
    {"out_fifo", "korvel.out", true, "a FIFO, not a regular file"},
    {"err_fifo", "korvel.err", true, "a FIFO, not a regular file"},
};

INSTANTIATE_TEST_SUITE_P(Table, BatchConsole, ::testing::ValuesIn(console_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct bad_option_case {
  const char* name;
  const char* args;
  const char* says;
};
void PrintTo(const bad_option_case& c, std::ostream* os) { *os << c.name; }

class BatchBadOptions : public ::testing::TestWithParam<bad_option_case> {};

TEST_P(BatchBadOptions, ExitTwoNamingTheArgument) {
  const bad_option_case& c = GetParam();
  const std::string root = fresh_dir(std::string("bad_option_") + c.name);
  make_tree(root + "/tree", 2);
  fs::create_directories(root + "/empty");
  const command_result r = run_in(root, BATCH_BIN, c.args);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_FALSE(path_exists(root + "/tree/a/01/korvel-batch.status"));  // nothing ran
}

const bad_option_case bad_option_cases[] = {
    {"no_dir", "-j 2", "no DIR"},
    {"zero_jobs", "-j 0 tree", "-j 0: expected a number of runs >= 1"},
    {"timeout_not_a_number", "--timeout soon tree", "--timeout soon"},
    {"unknown_option", "--fast tree", "unknown option --fast"},
    {"missing_value", "tree --summary", "option --summary needs a value"},
    {"not_a_directory", "tree/a/01/datkorve", "not a directory"},
    {"no_run_directory", "empty", "no run directory (one holding a datkorve) below empty"},
    {"partition_without_slurm", "--partition p tree", "go with --slurm"},
    {"zero_threads", "--threads 0 tree", "--threads 0: expected a number of threads 1..1024"},
    {"too_many_threads", "--threads 1025 tree", "--threads 1025: expected a number of threads 1..1024"},
};

INSTANTIATE_TEST_SUITE_P(Table, BatchBadOptions, ::testing::ValuesIn(bad_option_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run directory whose name holds control characters (a terminal's escape
// sequences): the progress lines show them escaped, the terminal gets none.
TEST(BatchText, ControlCharactersInADirectoryNameAreShownEscaped) {
  const std::string root = fresh_dir("batch_control_characters");
  const std::vector<std::string> dirs = make_tree(root + "/tree", 2);
  const std::string hostile = root + "/tree/a/\x1b]0;x\x07\x1b[2J";
  std::filesystem::rename(dirs[0], hostile);
  const command_result r = run_in(root, BATCH_BIN, "tree");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("finished tree/a/\\x1b]0;x\\x07\\x1b[2J ("), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

}  // namespace
