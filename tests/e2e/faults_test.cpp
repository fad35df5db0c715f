// Faults while a run is going: signals, and a file-size limit reached while
// the result file is written. Nothing stored may be lost.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run/restart_reader.h"
#include "run_case.h"

namespace fs = std::filesystem;

namespace {

fs::path fresh_copy(const std::string& name) {
  const fs::path dir = fs::path(KORVEL_SCRATCH) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(fs::path(KORVEL_EXAMPLES) / "two-species"))
    fs::copy(e.path(), dir / e.path().filename());
  return dir;
}

// Starts korvel --batch in `dir`; a positive fsize limits the size of every
// file it writes (standard output goes to /dev/null, which has no size).
pid_t start_korvel(const fs::path& dir, rlim_t fsize = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(127);
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    freopen("errors.txt", "w", stderr);
    if (fsize > 0) {
      struct rlimit r = {fsize, fsize};
      setrlimit(RLIMIT_FSIZE, &r);
    }
    // On one thread: the cycles one after another, so that the signal falls
    // between two stored cycles rather than after a run computed at once.
    execl(KORVEL_BIN, KORVEL_BIN, "--batch", "--threads", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

struct signal_case {
  const char* name;
  int sig;
};

class Signal : public ::testing::TestWithParam<signal_case> {};

TEST_P(Signal, EndsWithTheSignalAndLeavesCompleteFiles) {
  const int sig = GetParam().sig;
  const fs::path dir = fresh_copy("signal" + std::to_string(sig));
  const pid_t pid = start_korvel(dir);
  // Well into the run: a cycle stored and snapshots taken (however fast or
  // slow this build is), then a little further.
  for (int k = 0; k < 6000 && !(fs::exists(dir / "TWO.DAT.RES") && fs::file_size(dir / "result") > 0); ++k)
    usleep(5 * 1000);
  usleep(20 * 1000);
  kill(pid, sig);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st)) << "exit status " << WEXITSTATUS(st);
  EXPECT_EQ(WTERMSIG(st), sig);

  const std::string res = read_file(dir / "TWO.DAT.RES");
  std::int16_t ma = 0;
  long count = 0;
  fvec tau = vector(1, 153), amp = vector(1, 153);
  EXPECT_EQ(parse_restart(res, ma, count, tau, amp), restart_status::ok);
  // Every snapshot in "result" is whole: its header and 60 grid lines.
  const std::string progress = read_file(dir / "result");
  std::size_t snapshots = 0, lines = 0;
  for (std::size_t at = progress.find("Iter="); at != std::string::npos; at = progress.find("Iter=", at + 1))
    ++snapshots;
  for (char c : progress) lines += c == '\n';
  EXPECT_GT(snapshots, 0u);
  EXPECT_EQ(lines, snapshots * (3 + 2 + 60));  // "\n\nIter=...\n", "\n\ttau\tamp  >\n", 60 rows
}

const signal_case signal_cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

INSTANTIATE_TEST_SUITE_P(Faults, Signal, ::testing::ValuesIn(signal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileSizeLimit, StopsWithAMessageAndKeepsTheEarlierResultFile) {
  const fs::path dir = fresh_copy("fsize");
  const std::string earlier = "an earlier result file, which must survive";
  std::ofstream(dir / "TWO.DAT.RES") << earlier;
  const pid_t pid = start_korvel(dir, 4096);  // the result file is larger than 4 KiB
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 2);
  const std::string err = read_file(dir / "errors.txt");
  EXPECT_NE(err.find("cannot write the result file 'TWO.DAT.RES'"), std::string::npos) << err;
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  EXPECT_EQ(read_file(dir / "TWO.DAT.RES"), earlier);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().rfind("TWO.DAT.RES.", 0), std::string::npos)
        << "temporary file left: " << e.path();
}

}  // namespace
