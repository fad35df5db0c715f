// Test helper: a child run as the foreground job of a pseudo-terminal, the
// way a shell runs it, so that the terminal's job control (Ctrl-Z) reaches it.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

struct pty_job {
  int master = -1;   // the terminal's master side
  pid_t leader = -1; // the session leader, which plays the shell
  pid_t job = -1;    // the job: the process that runs `body`
};

// The job gets a process group of its own, made the terminal's foreground
// group, while its parent (the session leader) stays in the session: a group
// whose parents are all outside its session is orphaned, and the kernel drops
// the stop signals sent to it. The leader ends with the job's exit status
// (128 + the signal if it was killed). job.job is -1 when the start failed.
template <class Body>
pty_job start_pty_job(Body body) {
  pty_job j;
  int fds[2];
  if (pipe(fds) != 0) return j;
  j.leader = forkpty(&j.master, nullptr, nullptr, nullptr);
  if (j.leader < 0) {
    close(fds[0]);
    close(fds[1]);
    return j;
  }
  if (j.leader == 0) {
    close(fds[0]);
    const pid_t job = fork();
    if (job < 0) _exit(126);
    if (job == 0) {
      close(fds[1]);
      setpgid(0, 0);
      // Start only once in the foreground: a background job's terminal
      // settings would stop it with SIGTTOU.
      for (int k = 0; k < 5000 && tcgetpgrp(0) != getpgrp(); ++k) usleep(1000);
      body();
      _exit(0);
    }
    setpgid(job, job);
    tcsetpgrp(0, job);
    if (write(fds[1], &job, sizeof job) != sizeof job) _exit(126);
    close(fds[1]);
    int st = 0;
    while (waitpid(job, &st, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
  }
  close(fds[1]);
  if (read(fds[0], &j.job, sizeof j.job) != sizeof j.job) j.job = -1;
  close(fds[0]);
  return j;
}

// The state letter of /proc/PID/stat ('T' stopped, 'S' sleeping, ...), or 0.
inline char proc_state(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string s = ss.str();
  const std::size_t p = s.rfind(')');  // the command name may hold blanks
  return p != std::string::npos && p + 2 < s.size() ? s[p + 2] : '\0';
}

// Waits (bounded, to catch a hang) until `pred` holds; returns whether it did.
template <class Pred>
bool wait_until(Pred pred, int ms = 10000) {
  for (int k = 0; k < ms / 10; ++k) {
    if (pred()) return true;
    usleep(10000);
  }
  return pred();
}

// Echo and line editing on: the terminal as a shell leaves it.
inline bool terminal_cooked(int fd) {
  struct termios t;
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

// Echo and line editing off: the terminal of a key wait.
inline bool terminal_key_wait(int fd) {
  struct termios t;
  return tcgetattr(fd, &t) == 0 && !(t.c_lflag & ECHO) && !(t.c_lflag & ICANON);
}
