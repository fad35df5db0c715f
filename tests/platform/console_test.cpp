#include "platform/console.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pty_drain.h"
#include "pty_job.h"

namespace {

// A child on a pseudo-terminal waits for a key: it must go on waiting until
// a key arrives, must not echo the key, and must leave echo on afterwards.
TEST(ConsoleKeyWait, WaitsForOneKeyWithoutEchoAndRestoresTheTerminal) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::printf("waiting\n");
    console_wait_key();
    struct termios t;
    tcgetattr(0, &t);
    std::printf("done echo=%d canon=%d\n", (t.c_lflag & ECHO) ? 1 : 0, (t.c_lflag & ICANON) ? 1 : 0);
    std::fflush(stdout);
    _exit(0);
  }
  std::string out = drain(master, 1000);
  ASSERT_NE(out.find("waiting"), std::string::npos) << out;
  out = drain(master, 300);
  EXPECT_EQ(out.find("done"), std::string::npos) << "the wait returned without a key";
  ASSERT_EQ(write(master, "q", 1), 1);
  out = drain(master, 2000);
  EXPECT_NE(out.find("done echo=1 canon=1"), std::string::npos) << out;
  EXPECT_EQ(out.find('q'), std::string::npos) << "the key was echoed: " << out;
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
}

// An arrow key is one key: the bytes of its escape sequence end one wait,
// and the next wait still waits.
TEST(ConsoleKeyWait, EscapeSequenceCountsAsOneKey) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::printf("ready\n");
    console_wait_key();
    std::printf("first\n");
    std::fflush(stdout);
    console_wait_key();
    std::printf("second\n");
    std::fflush(stdout);
    _exit(0);
  }
  ASSERT_NE(drain(master, 1000).find("ready"), std::string::npos);
  ASSERT_EQ(write(master, "\033[A", 3), 3);
  std::string out = drain(master, 400);
  EXPECT_NE(out.find("first"), std::string::npos) << out;
  EXPECT_EQ(out.find("second"), std::string::npos) << "the arrow key ended two waits";
  ASSERT_EQ(write(master, " ", 1), 1);
  EXPECT_NE(drain(master, 2000).find("second"), std::string::npos);
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
}

// A signal during a wait restores the terminal before it takes effect.
TEST(ConsoleKeyWait, InterruptDuringWaitRestoresEcho) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::printf("ready\n");
    std::fflush(stdout);
    console_wait_key();
    _exit(0);
  }
  ASSERT_NE(drain(master, 1000).find("ready"), std::string::npos);
  drain(master, 200);
  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
  struct termios t;
  ASSERT_EQ(tcgetattr(master, &t), 0);
  EXPECT_TRUE(t.c_lflag & ECHO) << "the terminal was left without echo";
  close(master);
}

// Ctrl-Z during a wait stops the process with the terminal as the user left
// it; SIGCONT puts the key-wait mode back, and a key then ends the wait. Both
// ways of stopping: the terminal's suspend character and a SIGTSTP sent.
TEST(ConsoleKeyWait, StopDuringWaitRestoresTheTerminalAndContinueWaitsOn) {
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "Ctrl-Z typed" : "SIGTSTP sent");
    pty_job j = start_pty_job([] {
      std::printf("ready\n");
      std::fflush(stdout);
      console_wait_key();
      std::printf("done\n");
      std::fflush(stdout);
      if (!terminal_cooked(0)) _exit(3);
    });
    ASSERT_GE(j.job, 0);
    ASSERT_NE(drain(j.master, 1000).find("ready"), std::string::npos);
    ASSERT_TRUE(wait_until([&] { return terminal_key_wait(j.master); }));
    if (by_key) {
      ASSERT_EQ(write(j.master, "\x1a", 1), 1);  // VSUSP
    } else {
      kill(j.job, SIGTSTP);
    }
    EXPECT_TRUE(wait_until([&] { return proc_state(j.job) == 'T'; })) << "not stopped: " << proc_state(j.job);
    EXPECT_TRUE(terminal_cooked(j.master)) << "stopped with the terminal left raw";
    kill(j.job, SIGCONT);
    EXPECT_TRUE(wait_until([&] { return proc_state(j.job) != 'T' && terminal_key_wait(j.master); }))
        << "the wait did not take the terminal back after SIGCONT";
    EXPECT_EQ(drain(j.master, 200).find("done"), std::string::npos) << "SIGCONT ended the wait";
    ASSERT_EQ(write(j.master, "q", 1), 1);
    const std::string out = drain(j.master, 2000);
    EXPECT_NE(out.find("done"), std::string::npos) << out;
    EXPECT_EQ(out.find('q'), std::string::npos) << "the key was echoed: " << out;
    int st = 0;
    if (!wait_until([&] { return waitpid(j.leader, &st, WNOHANG) == j.leader; })) {
      kill(j.job, SIGKILL);
      waitpid(j.leader, &st, 0);
    }
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
    close(j.master);
  }
}

// With no keyboard, or in batch mode, a wait returns at once. Tried in a child
// on a terminal, where a wait that waited would wait for ever; a bounded wait
// for the child catches that.
TEST(ConsoleKeyWait, NoKeyboardOrBatchNeverWaits) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    console_set_tty_path("");  // no terminal
    console_wait_key();
    std::printf("past the first\n");
    std::fflush(stdout);
    console_set_tty_path("/dev/tty");
    console_set_batch(true);
    console_wait_key();
    std::printf("past the second\n");
    std::fflush(stdout);
    _exit(0);
  }
  int st = 0;
  std::string out;
  const bool ended = wait_until([&] {
    out += drain(master, 10);
    return waitpid(pid, &st, WNOHANG) == pid;
  });
  out += drain(master, 100);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  EXPECT_TRUE(ended) << "a wait waited: " << out;
  EXPECT_NE(out.find("past the first"), std::string::npos) << out;
  EXPECT_NE(out.find("past the second"), std::string::npos) << out;
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  close(master);
}

TEST(ConsolePrintf, MirrorsTextToTheHook) {
  static std::string seen;
  console_hooks h;
  h.text = [](const char* s, std::size_t n) { seen.append(s, n); };
  console_set_hooks(h);
  console_printf("\nchisq=%f", 1.25);
  console_set_hooks(console_hooks{});
  EXPECT_EQ(seen, "\nchisq=1.250000");
}

// Texts short and long (a line is formatted in a buffer of 1024 bytes, a
// longer text once more in one of its size): standard output and the hook
// get all of it, the same bytes.
TEST(ConsolePrintf, TextsOfEveryLengthReachBothWhole) {
  static std::string seen;
  console_hooks h;
  h.text = [](const char* s, std::size_t n) { seen.append(s, n); };
  for (const int len : {0, 1, 1022, 1023, 1024, 1025, 5000}) {
    SCOPED_TRACE("length " + std::to_string(len));
    std::string want;
    for (int i = 0; i < len; ++i) want += static_cast<char>('a' + i % 26);
    seen.clear();
    console_set_hooks(h);
    ::testing::internal::CaptureStdout();
    console_printf("%s", want.c_str());
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    console_set_hooks(console_hooks{});
    EXPECT_EQ(out, want);
    EXPECT_EQ(seen, want);
  }
}

// The typed number: whole tokens only; every refused token is said on
// standard error and the prompt comes again; end of input stops with status 2.
// Run in a child, whose standard input is a file of what was typed.
TEST(ConsoleReadFloat, RefusesWhatIsNotANumberAndStopsAtEndOfInput) {
  const std::string path = ::testing::TempDir() + "korvel_typed_" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("abc\n 0.01x\t-2.5e-1\n\n 7\n", f);
  std::fclose(f);
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "r", stdin) == nullptr) std::exit(98);
        static std::string shown;
        console_hooks h;
        h.text = [](const char* s, std::size_t n) { shown.append(s, n); };
        console_set_hooks(h);
        if (console_read_float("the value", "\nAgain:") != -0.25f) std::exit(97);
        if (shown != "\nAgain:\nAgain:") std::exit(96);  // once per refused token
        if (console_read_float("the value", "\nAgain:") != 7.0f) std::exit(95);
        console_read_float("the value", "\nAgain:");  // nothing left
        std::exit(0);
      },
      ::testing::ExitedWithCode(2),
      "'abc' is not a number; type the value again\n.*'0.01x' is not a number.*"
      "standard input ended before the value was typed");
  std::remove(path.c_str());
}

// Text from input files on the terminal: no control character gets through
// raw (an escape sequence could recolour or retitle the terminal), printable
// text and UTF-8 letters stay as they are.
struct printable_case {
  const char* name;
  std::string in, out;
};
const printable_case printable_cases[] = {
    {"plain", "TWO.DAT", "TWO.DAT"},
    {"escape_sequence", "\x1b[31mred", "\\x1b[31mred"},
    {"bell_tab_return", "a\ab\tc\rd", "a\\x07b\\x09c\\x0dd"},
    {"nul_inside", std::string("x\0y", 3), "x\\x00y"},
    {"delete", "a\x7f", "a\\x7f"},
    {"utf8_letters_kept", "Fl\xc3\xbcssigkeit \xce\xbc" "s", "Fl\xc3\xbcssigkeit \xce\xbc" "s"},
    {"c1_csi_in_utf8", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
    {"nbsp_kept", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
    {"lone_c2_at_the_end", "a\xc2", "a\xc2"},
    {"backslash_kept", "a\\x1b", "a\\x1b"},
};

class Printable : public ::testing::TestWithParam<printable_case> {};

TEST_P(Printable, EscapesControlCharactersOnly) { EXPECT_EQ(printable(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Console, Printable, ::testing::ValuesIn(printable_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
