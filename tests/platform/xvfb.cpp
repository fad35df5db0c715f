/*
 * Runs a virtual X server and shell commands as child processes, reads window pixels back and
 * posts close requests. The display name from xvfb_start is passed to send_close_request, while
 * grab_window gets only a window id, so xwd finds its server through DISPLAY in the environment. A
 * pid from a start function goes to its matching stop function, which also reaps the child. The
 * functions that return an error text use the empty string for success.
 */
#include "xvfb.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

std::string xvfb_start(int timeout_s, std::string& display, pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server never outlives its test
    close(fds[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a child that exits early gives end of file on the pipe, so
  // the loop below stops at once instead of waiting out the timeout.
  close(fds[1]);
  std::string number;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  // The remaining time is recomputed for each byte, so the limit covers the whole reply. Reading
  // "99\n" gives number "99" and display ":99".
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    stop_process(pid);
    pid = -1;
    return "Xvfb did not start (is it installed? scripts/install-deps installs it)";
  }
  display = ":" + number;
  return "";
}

void stop_process(pid_t pid) {
  // Zero or a negative pid would make kill signal a whole group or more; this also accepts the -1
  // that xvfb_start leaves behind.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Polls 100 times, 10 ms apart, which makes up the second before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string run_output(const std::string& command, int timeout_s, bool& ok) {
  const std::string cmd = "timeout " + std::to_string(timeout_s) + " " + command;
  std::FILE* p = popen(cmd.c_str(), "r");
  ok = false;
  if (p == nullptr) return "";
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  // timeout exits with a nonzero status when the limit expires, so that case fails here like any
  // other and partial output is dropped.
  ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ok ? out : "";
}

pid_t start_group(const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setpgid(0, 0);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Parent and child both set the group, so it exists whichever runs first and stop_group can
  // signal it as soon as this returns.
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

void stop_group(pid_t pgid) {
  if (pgid <= 0) return;
  // The negative id reaches the whole group, not just the shell; the wait then blocks until the
  // shell itself has exited.
  kill(-pgid, SIGTERM);
  waitpid(pgid, nullptr, 0);
}

namespace {
std::uint32_t be32(const std::string& d, std::size_t at) {
  // Each char goes through uint8_t first, since a signed 0xFF would otherwise widen to 0xFFFFFFFF.
  // The caller must ensure that at + 3 is inside the string.
  return std::uint32_t(std::uint8_t(d[at])) << 24 | std::uint32_t(std::uint8_t(d[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(d[at + 2])) << 8 | std::uint8_t(d[at + 3]);
}
// Counts the zero bits below the mask: 0xFF0000 gives 16. An empty mask gives 0 rather than
// looping forever.
int shift_of(std::uint32_t mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}
}  // namespace

std::string grab_window(const std::string& id, screenshot& out) {
  bool ok = false;
  const std::string d = run_output("xwd -silent -id " + id, 10, ok);
  if (!ok) return "xwd failed (x11-apps installed?)";
  // XWD file: a header of 25 big-endian 32-bit fields, the window name, the
  // colour table (12 bytes an entry), then the image in ZPixmap format.
  if (d.size() < 100) return "xwd output too short";
  const std::uint32_t header_size = be32(d, 0), format = be32(d, 8), width = be32(d, 16),
                      height = be32(d, 20), byte_order = be32(d, 28), bpp = be32(d, 44),
                      bytes_per_line = be32(d, 48), red = be32(d, 56), green = be32(d, 60),
                      blue = be32(d, 64), ncolours = be32(d, 76);
  if (format != 2 || (bpp != 32 && bpp != 24)) return "unexpected xwd pixel format";
  // With header_size 104 and 256 colours the image starts at 104 + 3072 = 3176.
  const std::size_t image = header_size + std::size_t(ncolours) * 12;
  if (d.size() < image + std::size_t(bytes_per_line) * height) return "xwd image truncated";
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.rgb.assign(std::size_t(width) * height, {0, 0, 0});
  const std::size_t bytes = bpp / 8;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows advance by bytes_per_line, not width * bytes, because they may be padded.
      const std::size_t at = image + std::size_t(y) * bytes_per_line + x * bytes;
      std::uint32_t v = 0;
      for (std::size_t b = 0; b < bytes; ++b) {
        const std::uint32_t byte = std::uint8_t(d[at + b]);
        v |= byte_order == 0 ? byte << (8 * b) : byte << (8 * (bytes - 1 - b));  // 0: LSB first
      }
      // Bytes 10 20 30 00 (hex), LSB first, make v 0x00302010; a red mask of 0xFF0000 then yields
      // 0x30.
      out.rgb[std::size_t(y) * width + x] = {static_cast<std::uint8_t>((v & red) >> shift_of(red)),
                                             static_cast<std::uint8_t>((v & green) >> shift_of(green)),
                                             static_cast<std::uint8_t>((v & blue) >> shift_of(blue))};
    }
  return "";
}

struct watchdog::state {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread t;
};

watchdog::watchdog(int seconds, const char* what) : s_(new state) {
  // The thread keeps the pointer `what`, not a copy, so the text must outlive the watchdog.
  s_->t = std::thread([s = s_, seconds, what] {
    std::unique_lock<std::mutex> lock(s->m);
    // The predicate covers spurious wakeups and a destructor that set done before this wait began.
    if (!s->cv.wait_for(lock, std::chrono::seconds(seconds), [s] { return s->done; })) {
      std::fprintf(stderr, "window test: %s did not happen within %d s\n", what, seconds);
      _exit(3);
    }
  });
}

watchdog::~watchdog() {
  {
    // The lock must be released before join, as the thread needs it to leave its wait; the state
    // is deleted only once the thread has ended.
    std::lock_guard<std::mutex> lock(s_->m);
    s_->done = true;
  }
  s_->cv.notify_all();
  s_->t.join();
  delete s_;
}

std::string send_close_request(const std::string& display, const std::string& id) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return "cannot open display " + display;
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(std::stoul(id, nullptr, 0));
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // An empty event mask delivers the event to the client that created the window.
  XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(dpy);  // flushes
  return "";
}
