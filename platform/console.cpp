#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool batch_mode = false;
thread_local console_sink sink = nullptr;
thread_local void* sink_data = nullptr;
thread_local console_wait_hook wait_hook = nullptr;
thread_local void* wait_hook_data = nullptr;
bool quiet_mode = false;
console_hooks hooks;
std::string tty_path = "/dev/tty";

// Terminal state of the wait in progress; read by the signal handlers, so
// kept in plain statics.
int raw_fd = -1;
struct termios saved_tio;
volatile sig_atomic_t raw_active = 0;

const int restoring_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
struct sigaction old_actions[sizeof restoring_signals / sizeof restoring_signals[0]];

void set_raw(int fd) {
  struct termios tio = saved_tio;
  tio.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &tio);
}

void on_signal(int sig);

void install_handler(int sig) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// Everything here is async-signal-safe: tcsetattr, sigaction, sigprocmask,
// raise, and reads of the statics above.
void on_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGCONT) {  // back from a stop: the wait goes on, raw again
    if (raw_active) set_raw(raw_fd);
    errno = saved_errno;
    return;
  }
  if (raw_active) tcsetattr(raw_fd, TCSANOW, &saved_tio);
  if (sig == SIGTSTP) {
    // Stop with the terminal as the user left it. The signal is blocked while
    // its handler runs, so with the default action back it must also be
    // unblocked, or raise() would only leave it pending and the handler,
    // reinstalled, would take it again on return, for ever.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigset_t before;
    sigprocmask(SIG_UNBLOCK, &tstp, &before);
    raise(SIGTSTP);  // stopped here until SIGCONT
    sigprocmask(SIG_SETMASK, &before, nullptr);
    install_handler(SIGTSTP);  // SIGCONT's handler has put the terminal back
    errno = saved_errno;
    return;
  }
  // Take the signal's usual effect.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved_errno;
}

void arm_signals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < sizeof restoring_signals / sizeof restoring_signals[0]; ++i)
    sigaction(restoring_signals[i], &sa, &old_actions[i]);
}

void disarm_signals() {
  for (std::size_t i = 0; i < sizeof restoring_signals / sizeof restoring_signals[0]; ++i)
    sigaction(restoring_signals[i], &old_actions[i], nullptr);
}

// After the first byte of a key: swallow the rest of an escape sequence (the
// bytes a terminal sends together for one key).
void drain_sequence(int fd) {
  char buf[64];
  struct pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, 30) > 0 && (p.revents & POLLIN)) {
    if (read(fd, buf, sizeof buf) <= 0) break;
  }
}

bool stdout_failed = false;

// Runs one write (or flush) of standard output and says its failure once.
// The error flag is sticky, so a failure of an earlier write that nobody
// checked (a plain fflush before a message) is found here too; its reason
// is then unknown, as errno was cleared for this write. The caller's errno
// is kept.
template <class Write>
void on_stdout(Write write) {
  const int saved = errno;
  errno = 0;
  write();
  if (std::ferror(stdout)) {
    const int err = errno;
    std::clearerr(stdout);
    if (!stdout_failed) {
      stdout_failed = true;
      std::fprintf(stderr, "\nkorvel: cannot write to standard output: %s; the run goes on without its transcript\n",
                   err != 0 ? std::strerror(err) : "an earlier write failed");
    }
  }
  errno = saved;
}

void flush_stdout() {
  on_stdout([] { std::fflush(stdout); });
}

// At exit, before the C library's own final flush (whose error nobody sees).
void flush_at_exit() { flush_stdout(); }

}  // namespace

void console_start() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is taken: the lower ones are open by now.
    const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd != fd) _exit(2);  // no /dev/null: nothing can be written safely
  }
  std::atexit(flush_at_exit);
}

void console_set_quiet(bool quiet) { quiet_mode = quiet; }

void console_set_sink(console_sink s, void* data) {
  sink = s;
  sink_data = data;
}

void console_discard(void*, const char*, std::size_t) {}

void console_set_wait_hook(console_wait_hook h, void* data) {
  wait_hook = h;
  wait_hook_data = data;
}

void console_printf(const char* fmt, ...) {
  if (quiet_mode) return;
  va_list ap;
  va_start(ap, fmt);
  if (sink == console_discard) {
    va_end(ap);
    return;
  }
  if (hooks.text == nullptr && sink == nullptr) {
    on_stdout([&] { std::vfprintf(stdout, fmt, ap); });
    va_end(ap);
    return;
  }
  // Formatted once into a buffer that holds any line of the program; only a
  // longer text is formatted a second time, into a buffer of its size.
  char line[1024];
  va_list ap2;
  va_copy(ap2, ap);
  const int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  const std::size_t len = static_cast<std::size_t>(n);
  std::vector<char> big;
  const char* text = line;
  if (len >= sizeof line) {
    big.resize(len + 1);
    std::vsnprintf(big.data(), big.size(), fmt, ap2);
    text = big.data();
  }
  va_end(ap2);
  if (sink != nullptr) {
    sink(sink_data, text, len);
    return;
  }
  on_stdout([&] { std::fwrite(text, 1, len, stdout); });
  hooks.text(text, len);
}

void console_set_batch(bool batch) { batch_mode = batch; }
bool console_batch() { return batch_mode; }
void console_set_hooks(const console_hooks& h) { hooks = h; }
void console_set_tty_path(const std::string& path) { tty_path = path; }

void console_wait_key() {
  if (wait_hook != nullptr) {
    wait_hook(wait_hook_data);
    return;
  }
  flush_stdout();
  if (hooks.before_wait != nullptr) hooks.before_wait();
  if (batch_mode) return;

  int fd = -1;
  if (!tty_path.empty()) {
    fd = open(tty_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && (!isatty(fd) || tcgetattr(fd, &saved_tio) != 0)) {
      close(fd);
      fd = -1;
    }
  }
  // The probe of the window is itself a poll: a key it finds (pressed after
  // the wait began) ends the wait.
  const int probe = hooks.poll_key != nullptr ? hooks.poll_key(0) : -1;
  if (probe == 1) {
    if (fd >= 0) close(fd);
    return;
  }
  const bool window = probe == 0;
  if (fd < 0 && !window) return;  // no keyboard at all: never hang

  if (fd >= 0) {
    raw_fd = fd;
    arm_signals();
    raw_active = 1;
    set_raw(fd);
  }
  for (;;) {
    if (fd >= 0) {
      struct pollfd p = {fd, POLLIN, 0};
      const int r = poll(&p, 1, window ? 10 : -1);
      if (r > 0 && (p.revents & POLLIN)) {
        char c;
        if (read(fd, &c, 1) == 1) {
          if (c == '\033') drain_sequence(fd);
          break;
        }
      }
      if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // The terminal went away: go on with the window alone, or stop waiting.
        raw_active = 0;
        tcsetattr(fd, TCSANOW, &saved_tio);
        disarm_signals();
        close(fd);
        fd = -1;
        if (!window) return;
      }
      if (r < 0 && errno != EINTR) break;
    }
    if (window) {
      const int k = hooks.poll_key(fd >= 0 ? 0 : 20);
      if (k == 1) break;
      if (k == -1 && fd < 0) break;  // window closed and no terminal
      if (k == -1) {
        // Window gone: keep waiting on the terminal alone.
        struct pollfd p = {fd, POLLIN, 0};
        for (;;) {
          const int r = poll(&p, 1, -1);
          if (r > 0) break;
          if (r < 0 && errno != EINTR) break;
        }
        char c;
        if (read(fd, &c, 1) == 1 && c == '\033') drain_sequence(fd);
        break;
      }
    }
  }
  if (fd >= 0) {
    tcsetattr(fd, TCSANOW, &saved_tio);
    raw_active = 0;
    disarm_signals();
    close(fd);
  }
}

float console_read_float(const char* what, const char* retry_prompt) {
  flush_stdout();
  for (;;) {
    // One white-space separated token, taken whole: "0.01x" is not a number.
    std::string token;
    int c;
    while ((c = std::getchar()) != EOF && std::isspace(c)) {
    }
    while (c != EOF && !std::isspace(c)) {
      token += static_cast<char>(c);
      c = std::getchar();
    }
    if (token.empty()) {
      std::fprintf(stderr, "\nkorvel: standard input ended before %s was typed\n", what);
      std::exit(2);
    }
    char* end = nullptr;
    const float v = std::strtof(token.c_str(), &end);
    if (end != token.c_str() && *end == '\0') return v;
    flush_stdout();
    if (token.size() > 24) token = token.substr(0, 24) + "...";
    std::fprintf(stderr, "\nkorvel: '%s' is not a number; type %s again\n", printable(token).c_str(), what);
    console_printf("%s", retry_prompt);
    flush_stdout();
  }
}
