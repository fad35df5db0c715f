// Test helpers for the window tests: a virtual X server of their own, child
// processes with a time limit, and screenshots of a window.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Starts Xvfb on a free display number (it picks one and reports it), waiting
// at most timeout_s for it. On success `display` is ":N" and `pid` the
// server's process; on failure returns what went wrong.
std::string xvfb_start(int timeout_s, std::string& display, pid_t& pid);

// Ends a process started here (SIGTERM, then SIGKILL after a second) and
// reaps it.
void stop_process(pid_t pid);

// Runs `command` through sh with a time limit of timeout_s seconds; returns
// its standard output ("" and ok false when it failed or timed out).
std::string run_output(const std::string& command, int timeout_s, bool& ok);

// Starts `command` through sh in a process group of its own; stop it with
// stop_group.
pid_t start_group(const std::string& command);
void stop_group(pid_t pgid);

// Sends window `id` on `display` what a window manager sends when the user
// closes it (WM_DELETE_WINDOW); returns what went wrong or "".
std::string send_close_request(const std::string& display, const std::string& id);

// A window's picture as xwd gives it.
struct screenshot {
  int width = 0, height = 0;
  std::vector<std::array<std::uint8_t, 3>> rgb;  // row after row
};

// Grabs window `id` (decimal or 0x hex) with xwd; returns what went wrong or "".
std::string grab_window(const std::string& id, screenshot& out);

// Ends the process with a message unless disarmed within `seconds`: a test
// that waits for something never hangs.
class watchdog {
 public:
  explicit watchdog(int seconds, const char* what);
  ~watchdog();
  watchdog(const watchdog&) = delete;
  watchdog& operator=(const watchdog&) = delete;

 private:
  struct state;
  state* s_;
};
