// Test helper for the tests that run a child on a pseudo-terminal.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

// Reads what the child writes to the pty (master fd) until nothing more
// comes for `ms` milliseconds.
inline std::string drain(int fd, int ms) {
  std::string out;
  char buf[4096];
  struct pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Reads until `text` has appeared in what was read (at most `max_ms`, so a
// loaded machine may be slow without failing the test), then until nothing
// more comes for `quiet_ms`: by then the child is waiting, not printing.
inline std::string drain_until(int fd, const std::string& text, int max_ms, int quiet_ms = 300) {
  std::string out;
  for (int waited = 0; out.find(text) == std::string::npos && waited < max_ms; waited += 100)
    out += drain(fd, 100);
  return out + drain(fd, quiet_ms);
}
