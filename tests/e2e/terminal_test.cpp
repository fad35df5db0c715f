// The program on a terminal: every key wait waits for a key, the keys are
// not echoed, and the terminal is left as it was.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "pty_drain.h"
#include "run_case.h"

namespace fs = std::filesystem;

namespace {

TEST(Terminal, KeyWaitsWaitAndEchoNothing) {
  const fs::path dir = fs::path(KORVEL_SCRATCH) / "terminal";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(std::string(KORVEL_TEST_DATA) + "/startup_fresh"))
    if (e.path().filename() == "datkorve" || e.path().filename() == "SAMPLE") fs::copy(e.path(), dir / e.path().filename());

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
  std::string out = drain(master, 1500);
  EXPECT_NE(out.find("Okay?"), std::string::npos) << out;
  EXPECT_EQ(out.find("i=1 tau"), std::string::npos) << "went past the first key wait without a key";

  ASSERT_EQ(write(master, "z", 1), 1);
  out = drain(master, 500);
  EXPECT_NE(out.find("i=4 tau[i]= 1000"), std::string::npos) << out;
  EXPECT_EQ(out.find("jx=1 ma=4"), std::string::npos) << "went past the grid's key wait without a key";
  ASSERT_EQ(write(master, "z", 1), 1);
  out += drain(master, 300);
  EXPECT_NE(out.find("jx=1 ma=4"), std::string::npos) << out;
  // The two keys arrived during waits: neither is echoed. (Keys typed while
  // the run computes are the terminal's own to echo, as in any program.)
  EXPECT_EQ(out.find('z'), std::string::npos) << "a key was echoed: " << out;

  // From here on every key moves the run on, to its end.
  std::string all = out;
  int status = -1;
  // A key every 50 ms, for at most a minute (a loaded machine runs slowly).
  // A key that cannot be written means the run has closed the terminal: it
  // has ended, or is ending, so its status is still waited for.
  bool closed = false;
  for (int k = 0; k < 1200 && status < 0; ++k) {
    if (!closed && write(master, "z", 1) != 1) closed = true;
    all += drain(master, 50);
    if (closed) usleep(50000);  // drain returns at once on a closed terminal
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  }
  if (status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  all += drain(master, 100);
  EXPECT_EQ(status, 1) << all;
  EXPECT_NE(all.find("DONE"), std::string::npos);
  struct termios t;
  ASSERT_EQ(tcgetattr(master, &t), 0);
  EXPECT_TRUE((t.c_lflag & ECHO) && (t.c_lflag & ICANON)) << "the terminal was not restored";
  close(master);
}

}  // namespace
