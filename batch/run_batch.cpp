#include "batch/run_batch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "batch/progress.h"
#include "batch/run_dirs.h"
#include "batch/run_status.h"
#include "batch/spawn_run.h"

namespace {

constexpr double stop_grace_seconds = 2.0;  // after SIGTERM, before SIGKILL
constexpr int exit_complete = 1;            // korvel's status after a complete run

struct worker {
  pid_t pid = -1;
  std::size_t index = 0;
  double start = 0;
  bool timed_out = false;
};

bool reserved_name(const std::string& f) {
  return f == out_file_name || f == err_file_name || f == status_file_name ||
         f == std::string(status_file_name) + ".tmp";
}

std::string failure_text(const std::string& dir) {
  std::string l = last_line(dir + "/" + err_file_name);
  if (l.empty()) l = last_line(dir + "/" + out_file_name);
  return l;
}

void record(const std::string& dir, const run_record& rec, progress& pr, batch_outcome& out) {
  write_status(dir, rec);
  const bool ok = rec.status == "finished";
  (ok ? out.finished : out.failed)++;
  std::string why = rec.status;
  if (rec.status == "failed") why = "exit " + std::to_string(rec.exit_code);
  if (!rec.message.empty()) why += ": " + rec.message;
  progress_run(pr, dir, ok, rec.seconds, why);
}

}  // namespace

void run_batch(const std::vector<std::string>& dirs, const batch_settings& s, batch_outcome& out) {
  out = batch_outcome();
  out.total = static_cast<int>(dirs.size());
  sigset_t wanted, old;
  sigemptyset(&wanted);
  for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&wanted, sig);
  sigprocmask(SIG_BLOCK, &wanted, &old);

  progress pr;
  progress_start(pr, out.total);
  std::vector<worker> running;
  std::vector<std::string> args = {"--batch"};
  args.insert(args.end(), s.args.begin(), s.args.end());
  std::size_t next = 0;
  double stop_at = -1;  // when the stop began

  for (;;) {
    while (out.signal == 0 && static_cast<int>(running.size()) < s.jobs && next < dirs.size()) {
      const std::size_t k = next++;
      const std::string& dir = dirs[k];
      const std::string datafile = datafile_of(dir);
      run_record rec;
      if (!s.force && run_state(dir, datafile, rec) == "finished") {
        ++out.skipped;
        progress_skip(pr);
        continue;
      }
      remove_status(dir);
      if (reserved_name(datafile)) {
        record(dir, {"failed", -1, 0, "the data file " + datafile + " has a name korvel-batch writes there"}, pr, out);
        continue;
      }
      worker w;
      w.index = k;
      w.start = now_seconds();
      w.pid = spawn_in(s.korvel, args, dir, out_file_name, err_file_name);
      if (w.pid < 0) {
        record(dir, {"failed", -1, 0, "cannot start " + s.korvel + ": " + std::strerror(errno)}, pr, out);
        continue;
      }
      running.push_back(w);
    }
    if (running.empty()) break;

    // Sleep until a child ends, a signal comes, a deadline or the next redraw.
    const double t = now_seconds();
    double wait = pr.terminal ? 0.25 : 3600.0;
    for (const worker& w : running)
      if (s.timeout > 0 && !w.timed_out) wait = std::min(wait, w.start + s.timeout - t);
    if (stop_at >= 0) wait = std::min(wait, stop_at + stop_grace_seconds - t);
    wait = std::max(wait, 0.001);
    timespec ts{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
    siginfo_t info{};
    const int sig = sigtimedwait(&wanted, &info, &ts);
    if ((sig == SIGINT || sig == SIGTERM || sig == SIGHUP) && out.signal == 0) {
      out.signal = sig;
      out.interrupted = true;
      stop_at = now_seconds();
      for (const worker& w : running) kill(-w.pid, SIGTERM);
    }

    int st = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &st, WNOHANG)) > 0) {
      auto it = std::find_if(running.begin(), running.end(), [&](const worker& w) { return w.pid == pid; });
      if (it == running.end()) continue;
      const worker w = *it;
      running.erase(it);
      if (out.signal != 0) continue;  // stopped by us: not recorded, run again next time
      const std::string& dir = dirs[w.index];
      run_record rec;
      rec.seconds = std::round((now_seconds() - w.start) * 1000.0) / 1000.0;
      if (w.timed_out) {
        rec.status = "timeout";
        char b[64];
        std::snprintf(b, sizeof b, "stopped after the --timeout of %g s", s.timeout);
        rec.message = b;
      } else if (WIFEXITED(st)) {
        rec.exit_code = WEXITSTATUS(st);
        rec.status = rec.exit_code == exit_complete ? "finished" : "failed";
        if (rec.exit_code != exit_complete) rec.message = failure_text(dir);
      } else {
        rec.status = "signal";
        rec.message = std::string("killed by signal ") + std::to_string(WTERMSIG(st)) + " (" +
                      strsignal(WTERMSIG(st)) + ")";
        const std::string l = failure_text(dir);
        if (!l.empty()) rec.message += ": " + l;
      }
      record(dir, rec, pr, out);
    }

    const double t2 = now_seconds();
    for (worker& w : running) {
      if (s.timeout > 0 && !w.timed_out && t2 - w.start >= s.timeout) {
        w.timed_out = true;
        kill(-w.pid, SIGKILL);
      }
      if (stop_at >= 0 && t2 - stop_at >= stop_grace_seconds) kill(-w.pid, SIGKILL);
    }
    progress_tick(pr);
  }
  progress_end(pr);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}
