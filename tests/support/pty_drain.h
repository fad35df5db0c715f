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
