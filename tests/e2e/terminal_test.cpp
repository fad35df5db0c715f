// The program on a terminal: every key wait waits for a key, the keys are
// not echoed, and the terminal is left as it was.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "pty_drain.h"
#include "pty_job.h"
#include "run_case.h"

namespace fs = std::filesystem;

namespace {

// A scratch copy of the fresh-start case: its parameter file and data file.
fs::path fresh_case(const std::string& name) {
  const fs::path dir = fs::path(KORVEL_SCRATCH) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(std::string(KORVEL_TEST_DATA) + "/startup_fresh"))
    if (e.path().filename() == "datkorve" || e.path().filename() == "SAMPLE") fs::copy(e.path(), dir / e.path().filename());
  return dir;
}

// Sends a key every 50 ms until the child `pid` ends (at most a minute: a
// loaded machine runs slowly); returns its exit status, or -1 (it is killed).
int keys_to_the_end(int master, pid_t pid, pid_t kill_too, std::string& all) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int st = 0;
  bool ended = false;
  // Once the terminal is closed on the child's side, a write may fail and a
  // read return at once: the deadline, not a count of keys, bounds the loop.
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    if (write(master, "z", 1) != 1) usleep(10000);
    all += drain(master, 50);
    ended = waitpid(pid, &st, WNOHANG) == pid;
    if (!ended) usleep(5000);
  }
  if (!ended) {
    if (kill_too > 0) kill(kill_too, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  all += drain(master, 100);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

TEST(Terminal, KeyWaitsWaitAndEchoNothing) {
  const fs::path dir = fresh_case("terminal");

  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execl(KORVEL_BIN, KORVEL_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out = drain_until(master, "Okay?", 20000);
  EXPECT_NE(out.find("Okay?"), std::string::npos) << out;
  EXPECT_EQ(out.find("i=1 tau"), std::string::npos) << "went past the first key wait without a key";

  ASSERT_EQ(write(master, "z", 1), 1);
  out = drain_until(master, "i=4 tau[i]= 1000", 20000);
  EXPECT_NE(out.find("i=4 tau[i]= 1000"), std::string::npos) << out;
  EXPECT_EQ(out.find("jx=1 ma=4"), std::string::npos) << "went past the grid's key wait without a key";
  ASSERT_EQ(write(master, "z", 1), 1);
  out += drain_until(master, "jx=1 ma=4", 20000);
  EXPECT_NE(out.find("jx=1 ma=4"), std::string::npos) << out;
  // The two keys arrived during waits: neither is echoed. (Keys typed while
  // the run computes are the terminal's own to echo, as in any program.)
  EXPECT_EQ(out.find('z'), std::string::npos) << "a key was echoed: " << out;

  // From here on every key moves the run on, to its end.
  std::string all = out;
  const int status = keys_to_the_end(master, pid, -1, all);
  EXPECT_EQ(status, 1) << all;
  EXPECT_NE(all.find("DONE"), std::string::npos);
  struct termios t;
  ASSERT_EQ(tcgetattr(master, &t), 0);
  EXPECT_TRUE((t.c_lflag & ECHO) && (t.c_lflag & ICANON)) << "the terminal was not restored";
  close(master);
}

// Ctrl-Z at a key wait, as a shell's job: the run stops (and the terminal is
// the user's again while it is stopped); continued, it waits for the key
// again in the wait's mode, and goes on to its end.
TEST(Terminal, CtrlZAtAKeyWaitStopsAndTheRunGoesOnAfterContinue) {
  const fs::path dir = fresh_case("terminal_stop");
  pty_job j = start_pty_job([&] {
    if (chdir(dir.c_str()) != 0) _exit(127);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execl(KORVEL_BIN, KORVEL_BIN, static_cast<char*>(nullptr));
    _exit(127);
  });
  ASSERT_GE(j.job, 0);
  std::string all = drain(j.master, 1500);
  ASSERT_NE(all.find("Okay?"), std::string::npos) << all;
  ASSERT_TRUE(wait_until([&] { return terminal_key_wait(j.master); }));

  ASSERT_EQ(write(j.master, "\x1a", 1), 1);  // Ctrl-Z
  EXPECT_TRUE(wait_until([&] { return proc_state(j.job) == 'T'; })) << "not stopped: " << proc_state(j.job);
  EXPECT_TRUE(terminal_cooked(j.master)) << "stopped with the terminal left raw";
  kill(j.job, SIGCONT);
  EXPECT_TRUE(wait_until([&] { return proc_state(j.job) != 'T' && terminal_key_wait(j.master); }));
  all += drain(j.master, 300);
  EXPECT_EQ(all.find("i=1 tau"), std::string::npos) << "went past the key wait without a key";

  const int status = keys_to_the_end(j.master, j.leader, j.job, all);
  EXPECT_EQ(status, 1) << all;
  EXPECT_NE(all.find("DONE"), std::string::npos);
  EXPECT_TRUE(terminal_cooked(j.master)) << "the terminal was not restored";
  close(j.master);
}

}  // namespace
