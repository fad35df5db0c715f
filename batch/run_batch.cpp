#include "batch/run_batch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "batch/batch_locks.h"
#include "batch/console_trim.h"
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
         f == std::string(status_file_name) + ".tmp" || f == tree_lock_name;
}

std::string failure_text(const std::string& dir) {
  std::string l = last_line(dir + "/" + err_file_name);
  if (l.empty()) l = last_line(dir + "/" + out_file_name);
  return l;
}

// The record of a directory where no run started.
run_record not_started(const std::string& why) {
  run_record rec;
  rec.status = "failed";
  rec.message = why;
  return rec;
}

// The loop's state between its stages.
struct batch_loop {
  const std::vector<std::string>& dirs;
  const batch_settings& s;
  batch_outcome& out;
  progress pr;
  std::vector<worker> running;
  std::vector<std::string> args;  // korvel's arguments
  std::string options;            // the analysis options, as a record keeps them
  sigset_t wanted;  // the signals the loop waits for (blocked)
  std::size_t next = 0;  // the next directory to start
  double stop_at = -1;  // when the stop began
};

// Writes the record of a run, with the options of the batch, and counts it.
void record(batch_loop& b, const std::string& dir, run_record rec) {
  rec.options = b.options;
  write_status(dir, rec);
  const bool ok = rec.status == "finished";
  (ok ? b.out.finished : b.out.failed)++;
  std::string why = rec.status;
  if (rec.status == "failed") why = "exit " + std::to_string(rec.exit_code);
  if (!rec.message.empty()) why += ": " + rec.message;
  progress_run(b.pr, dir, ok, rec.seconds, why);
}

// The console files of a run, open in the driver, and closed when it goes.
struct console_files {
  int out = -1, err = -1;
  console_files() = default;
  console_files(const console_files&) = delete;
  console_files& operator=(const console_files&) = delete;
  ~console_files() {
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }
};

// Start runs until every worker slot is taken, skipping the finished
// directories (unless --force), leaving alone those whose run is under way
// elsewhere, and recording the ones that cannot start.
void start_runs(batch_loop& b) {
  while (b.out.signal == 0 && static_cast<int>(b.running.size()) < b.s.jobs && b.next < b.dirs.size()) {
    const std::size_t k = b.next++;
    const std::string& dir = b.dirs[k];
    const std::string datafile = datafile_of(dir);
    run_record rec;
    if (!b.s.force && run_state(dir, datafile, b.s.args, rec) == "finished") {
      ++b.out.skipped;
      progress_skip(b.pr);
      continue;
    }
    // Nothing of the run is touched before its lock is ours.
    file_lock claim;
    std::string problem;
    if (!datafile.empty() && !take_lock(run_lock_name(dir, datafile), claim, problem)) {
      ++b.out.busy;
      progress_busy(b.pr, dir, "a run is under way there (" + problem + "); left alone");
      continue;
    }
    remove_status(dir);
    if (reserved_name(datafile)) {
      record(b, dir, not_started("the data file " + datafile + " has a name korvel-batch writes there"));
      continue;
    }
    console_files con;
    con.out = open_console_file(dir, out_file_name, problem);
    if (con.out >= 0) con.err = open_console_file(dir, err_file_name, problem);
    if (con.err < 0) {
      record(b, dir, not_started(problem + "; nothing was run"));
      continue;
    }
    claim.release();  // korvel takes it itself
    worker w;
    w.index = k;
    w.start = now_seconds();
    w.pid = start_in(b.s.korvel, b.args, dir, con.out, con.err);
    if (w.pid < 0) {
      record(b, dir, not_started("cannot start " + b.s.korvel + ": " + std::strerror(errno)));
      continue;
    }
    b.running.push_back(w);
  }
}

// Sleep until a child ends, a signal comes, a deadline or the next redraw.
// The first stopping signal sends SIGTERM to every run's process group.
void wait_for_event(batch_loop& b) {
  const double t = now_seconds();
  double wait = b.pr.terminal ? 0.25 : 3600.0;
  for (const worker& w : b.running)
    if (b.s.timeout > 0 && !w.timed_out) wait = std::min(wait, w.start + b.s.timeout - t);
  if (b.stop_at >= 0) wait = std::min(wait, b.stop_at + stop_grace_seconds - t);
  wait = std::max(wait, 0.001);
  timespec ts{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
  siginfo_t info{};
  const int sig = sigtimedwait(&b.wanted, &info, &ts);
  if ((sig == SIGINT || sig == SIGTERM || sig == SIGHUP) && b.out.signal == 0) {
    b.out.signal = sig;
    b.out.interrupted = true;
    b.stop_at = now_seconds();
    for (const worker& w : b.running) kill(-w.pid, SIGTERM);
  }
}

// How a run ended, from its wait status.
run_record ended_run(const batch_loop& b, const worker& w, int st) {
  const std::string& dir = b.dirs[w.index];
  run_record rec;
  rec.seconds = std::round((now_seconds() - w.start) * 1000.0) / 1000.0;
  if (w.timed_out) {
    rec.status = "timeout";
    char t[64];
    std::snprintf(t, sizeof t, "stopped after the --timeout of %g s", b.s.timeout);
    rec.message = t;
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
  return rec;
}

// Collect every child that has ended and record its run.
void reap_runs(batch_loop& b) {
  int st = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &st, WNOHANG)) > 0) {
    auto it = std::find_if(b.running.begin(), b.running.end(), [&](const worker& w) { return w.pid == pid; });
    if (it == b.running.end()) continue;
    const worker w = *it;
    b.running.erase(it);
    if (b.out.signal != 0) continue;  // stopped by us: not recorded, run again next time
    const run_record rec = ended_run(b, w, st);
    // Before the record: a finished run with its record has its console as
    // it stays. A console that cannot be cut stays whole, which is no failure.
    std::string why;
    if (rec.status == "finished" && !b.s.whole_console)
      trim_console_file(b.dirs[w.index] + "/" + out_file_name, why);
    record(b, b.dirs[w.index], rec);
  }
}

// Kill the runs past their --timeout, and every run once the stop's grace is over.
void enforce_deadlines(batch_loop& b) {
  const double t = now_seconds();
  for (worker& w : b.running) {
    if (b.s.timeout > 0 && !w.timed_out && t - w.start >= b.s.timeout) {
      w.timed_out = true;
      kill(-w.pid, SIGKILL);
    }
    if (b.stop_at >= 0 && t - b.stop_at >= stop_grace_seconds) kill(-w.pid, SIGKILL);
  }
}

}  // namespace

void forget_records(const std::vector<std::string>& dirs) {
  // The lock looked at, not taken: taking it creates and removes a file per
  // directory, and file systems make new files slower the more were removed
  // of late. A run that starts between the look and the removal is one this
  // driver does not record (korvel started by hand; the tree's lock keeps
  // other drivers out), so it loses nothing.
  for (const std::string& dir : dirs) {
    const std::string datafile = datafile_of(dir);
    if (datafile.empty() || !lock_is_held(run_lock_name(dir, datafile))) remove_status(dir);
  }
}

void run_batch(const std::vector<std::string>& dirs, const batch_settings& s, batch_outcome& out) {
  out = batch_outcome();
  out.total = static_cast<int>(dirs.size());
  batch_loop b{dirs, s, out, {}, {}, {"--batch"}, recorded_options(s.args), {}, 0, -1};
  b.args.insert(b.args.end(), s.args.begin(), s.args.end());
  // The threads change only a run's speed, so a run made with other threads is
  // as complete: the count stays out of the recorded options.
  b.args.insert(b.args.end(), {"--threads", std::to_string(s.threads)});
  if (s.force) forget_records(dirs);
  sigset_t old;
  sigemptyset(&b.wanted);
  for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&b.wanted, sig);
  sigprocmask(SIG_BLOCK, &b.wanted, &old);

  progress_start(b.pr, out.total);
  for (;;) {
    start_runs(b);
    if (b.running.empty()) break;
    wait_for_event(b);
    reap_runs(b);
    enforce_deadlines(b);
    progress_tick(b.pr);
  }
  progress_end(b.pr);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}
