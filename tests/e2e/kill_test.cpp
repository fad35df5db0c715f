// A run killed at any moment (SIGKILL, so nothing of the program runs after
// it) leaves either no result file or a complete one, which a restart reads.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "run/restart_reader.h"
#include "run_case.h"

namespace fs = std::filesystem;

namespace {

pid_t start_korvel(const fs::path& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(127);
    freopen("/dev/null", "r", stdin);
    freopen("console.txt", "w", stdout);
    freopen("errors.txt", "w", stderr);
    execl(KORVEL_BIN, KORVEL_BIN, "--batch", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Milliseconds a whole run of the example takes here, measured once.
int run_length_ms(const fs::path& example) {
  const fs::path dir = fs::path(KORVEL_SCRATCH) / "kill-timing";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(example)) fs::copy(e.path(), dir / e.path().filename());
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = start_korvel(dir);
  int st = 0;
  waitpid(pid, &st, 0);
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// KORVEL_KILL_TRIALS sets the number of kills (default 6; `make kill-test`
// runs 200). The moments are spread uniformly over the length of a whole run.
TEST(KillTest, ResultFileIsAlwaysCompleteAndRestartable) {
  const char* env = std::getenv("KORVEL_KILL_TRIALS");
  const int trials = env != nullptr ? std::atoi(env) : 6;
  const fs::path example = fs::path(KORVEL_EXAMPLES) / "two-species";
  const int length = run_length_ms(example);
  int jx = 0, ma_run = 0, np = 0;  // the example's sizes
  std::ifstream(example / "datkorve") >> jx >> ma_run >> np;
  std::mt19937 rng(20261222);  // fixed seed: the same moments on every run
  std::uniform_int_distribution<int> delay_ms(1, length > 2 ? length - 1 : 1);
  int files_left = 0;
  for (int trial = 1; trial <= trials; ++trial) {
    const int ms = delay_ms(rng);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " + std::to_string(ms) + " of " +
                 std::to_string(length) + " ms");
    const fs::path dir = fs::path(KORVEL_SCRATCH) / ("kill" + std::to_string(trial));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(example)) fs::copy(e.path(), dir / e.path().filename());

    const pid_t pid = start_korvel(dir);
    usleep(static_cast<useconds_t>(ms) * 1000);
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    const fs::path res = dir / "TWO.DAT.RES";
    if (!fs::exists(res)) continue;  // killed before the first stored cycle
    ++files_left;
    const std::string text = read_file(res);
    std::int16_t ma = 0;
    long count = 0;
    fvec tau = vector(1, 153), amp = vector(1, 153);
    ASSERT_EQ(parse_restart(text, ma, count, tau, amp), restart_status::ok);
    EXPECT_EQ(ma, ma_run);
    // Complete: the residual table is there with all the points, and the
    // file ends with the last one.
    const std::string header = "\n\ntime (col 1), Residuals (rest) \n";
    const std::size_t table = text.find(header);
    ASSERT_NE(table, std::string::npos);
    int rows = 0;  // every row begins with a line break
    for (std::size_t i = table + header.size(); i < text.size(); ++i) rows += text[i] == '\n';
    EXPECT_EQ(rows, jx * np);
    EXPECT_NE(text.back(), '\n');

    // A restart from it runs to the end.
    std::ofstream(dir / "datkorve") << "1 " << ma_run << " " << np << " 3 1\n1 " << np
                                    << " 1\nTWO.DAT 0\n0 0.2 0 1\n0.5 1000 1e8\n1\n1\n1\n0.1\n1\n0\n2\n1.0\n";
    const pid_t again = start_korvel(dir);
    waitpid(again, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << read_file(dir / "errors.txt");
  }
  // The moments are spread over the run, so some kills find a stored cycle.
  EXPECT_GT(files_left, 0);
  std::printf("kill test: %d kills over a run of %d ms, %d left a result file, all complete\n", trials, length,
              files_left);
}

}  // namespace
