#include "batch/slurm_submit.h"

#include <signal.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "batch/progress.h"
#include "batch/run_dirs.h"
#include "batch/run_status.h"
#include "batch/spawn_run.h"
#include "files/input_file.h"
#include "files/output_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int runs_per_task = 16;      // default slice of one array task
constexpr int max_default_tasks = 1000;
constexpr double poll_seconds = 0.5;   // how often squeue is asked whether the array is done
constexpr double scan_seconds = 2.0;   // how often the records are read for the progress line
constexpr const char* slurm_dir_name = ".korvel-batch-slurm";
constexpr int exit_submit_failed = 2;

// A word for the batch script's shell: single-quoted, inner quotes closed
// and escaped, so no directory name is ever split or expanded.
std::string quoted(const std::string& w) {
  std::string q = "'";
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A path inside one of sbatch's file name patterns, where "%x", "%j" and the
// like are replaced: every '%' doubled stands for itself. (A backslash
// anywhere turns every replacement off, %a too, and is dropped: no path
// with one can be written; submit_to_slurm refuses it.)
std::string pattern_text(const std::string& path) {
  std::string p;
  for (char c : path) p += c == '%' ? std::string("%%") : std::string(1, c);
  return p;
}

std::string first_line(const std::string& path) {
  std::string text;
  if (!read_whole_input(path, std::size_t{1} << 20, text)) return "";
  return text.substr(0, text.find('\n'));
}

// Replaced as a whole through the output door: a link or FIFO planted in
// the Slurm folder is refused, never written through.
bool write_text(const fs::path& p, const std::string& text) {
  std::string why;
  if (replace_output_file(p.string(), text, why)) return true;
  std::fprintf(stderr, "korvel-batch: cannot write %s: %s\n", p.c_str(), why.c_str());
  return false;
}

std::string g(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Local workers in each array task: -j, else one.
int per_task_jobs(const batch_options& opt) { return opt.jobs > 0 ? opt.jobs : 1; }

// The list of directories and the task script in `work`; counts the
// finished directories into out.skipped and sets the number of array tasks.
bool write_task_files(const fs::path& work, const std::vector<std::string>& dirs, const batch_options& opt,
                      const batch_settings& s, batch_outcome& out, int& tasks) {
  std::string list;  // NUL after each: a directory name may hold a line break, never a NUL
  for (const std::string& d : dirs) {
    list += fs::absolute(d).lexically_normal().string();
    list += '\0';
    run_record rec;
    if (!s.force && run_state(d, datafile_of(d), s.args, rec) == "finished") ++out.skipped;
  }
  const int n = static_cast<int>(dirs.size());
  tasks = opt.array_max > 0 ? opt.array_max : std::min(max_default_tasks, (n + runs_per_task - 1) / runs_per_task);
  tasks = std::max(1, std::min(tasks, n));

  std::string cmd = "exec " + quoted(own_directory() + "/korvel-batch") + " --task-list " +
                    quoted((work / "dirs.list").string()) + " --tasks " + std::to_string(tasks) + " -j " +
                    std::to_string(per_task_jobs(opt));
  if (s.timeout > 0) cmd += " --timeout " + g(s.timeout);
  if (s.force) cmd += " --force";
  if (s.whole_console) cmd += " --whole-console";
  if (s.threads != 1) cmd += " --threads " + std::to_string(s.threads);
  for (const std::string& a : s.args) cmd += " " + quoted(a);
  const std::string script = "#!/bin/sh\n# One task of a korvel-batch job array: its slice of dirs.list.\n" + cmd + "\n";
  return write_text(work / "dirs.list", list) && write_text(work / "task.sh", script);
}

// Submit the array; its job id, or "" when sbatch failed (reported here).
std::string submit_array(const std::string& sbatch, const fs::path& work, const batch_options& opt, int tasks) {
  // Every setting on sbatch's command line, none in the script, where a
  // path would have to survive #SBATCH parsing. The log is named by its
  // whole path (a relative one is taken against the working directory and
  // then read as a pattern all the same).
  std::vector<std::string> args = {"--parsable", "--job-name=korvel-batch",
                                   "--output=" + pattern_text(work.string()) + "/task-%a.log",
                                   "--array=0-" + std::to_string(tasks - 1),
                                   "--cpus-per-task=" + std::to_string(per_task_jobs(opt))};
  if (!opt.partition.empty()) args.push_back("--partition=" + opt.partition);
  args.push_back((work / "task.sh").string());
  const int rc = run_and_wait(sbatch, args, work.string(), "sbatch.out", "sbatch.err");
  const std::string id_line = first_line((work / "sbatch.out").string());
  const std::string id = id_line.substr(0, id_line.find(';'));
  if (rc != 0 || id.empty()) {
    std::fprintf(stderr, "korvel-batch: sbatch failed (status %d): %s\n", rc,
                 last_line((work / "sbatch.err").string()).c_str());
    return "";
  }
  return id;
}

// The array's progress, from what its tasks leave in the run directories:
// a run removes its record when it starts and writes it when it ends, so a
// directory is done once it holds a record written after the submission
// (an older one is a previous call's), and running while it holds none
// but a korvel.out written after it. The directories complete before (and
// not --force) are skipped by the tasks and counted done from the start.
struct array_watch {
  const std::vector<std::string>& dirs;
  fs::file_time_type since;  // the submission: dirs.list was written just before it
  std::vector<bool> ended;
  progress p;
  double scanned = -1;
};

bool written_since(const fs::path& f, fs::file_time_type since) {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(f, ec);
  return !ec && t >= since;
}

void watch_start(array_watch& w, const fs::path& work, bool force, const std::vector<std::string>& asked) {
  std::error_code ec;
  w.since = fs::last_write_time(work / "dirs.list", ec);
  w.ended.assign(w.dirs.size(), false);
  progress_start(w.p, static_cast<int>(w.dirs.size()));
  for (std::size_t k = 0; k < w.dirs.size(); ++k) {
    run_record rec;
    if (!force && run_state(w.dirs[k], datafile_of(w.dirs[k]), asked, rec) == "finished") {
      w.ended[k] = true;
      progress_skip(w.p);
    }
  }
}

// Reads the records (every scan_seconds, or now with `force`) and redraws the line.
void watch_scan(array_watch& w, bool force) {
  const double t = now_seconds();
  if (!force && w.scanned >= 0 && t - w.scanned < scan_seconds) return;
  w.scanned = t;
  int running = 0;
  for (std::size_t k = 0; k < w.dirs.size(); ++k) {
    if (w.ended[k]) continue;
    const fs::path d(w.dirs[k]);
    run_record rec;
    if (written_since(d / status_file_name, w.since) && read_status(w.dirs[k], rec)) {
      w.ended[k] = true;
      std::string why = rec.status == "failed" ? "exit " + std::to_string(rec.exit_code) : rec.status;
      if (!rec.message.empty()) why += ": " + rec.message;
      progress_run(w.p, w.dirs[k], rec.status == "finished", rec.seconds, why);
    } else if (written_since(d / out_file_name, w.since)) {
      ++running;
    }
  }
  w.p.running = running;
  progress_tick(w.p, true);
}

// Wait until squeue no longer lists the array; a signal cancels it first.
// The progress line meanwhile as the local path draws it, counted from the records.
void wait_for_array(const std::string& squeue, const std::string& scancel, const std::string& id,
                    const fs::path& work, array_watch& w, batch_outcome& out) {
  sigset_t wanted, old;
  sigemptyset(&wanted);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&wanted, sig);
  sigprocmask(SIG_BLOCK, &wanted, &old);
  for (;;) {
    timespec ts{0, static_cast<long>(poll_seconds * 1e9)};
    siginfo_t info{};
    const int sig = sigtimedwait(&wanted, &info, &ts);
    watch_scan(w, false);
    if (sig > 0 && out.signal == 0) {
      out.signal = sig;
      out.interrupted = true;
      run_and_wait(scancel, {id}, work.string(), "scancel.out", "scancel.err");
    }
    const int q = run_and_wait(squeue, {"-h", "-j", id, "-o", "%i"}, work.string(), "squeue.out", "squeue.err");
    if (!first_line((work / "squeue.out").string()).empty()) continue;
    if (q != 0) {
      const std::string why = last_line((work / "squeue.err").string());
      // A job that ended long ago is no longer known: that is an end too.
      if (why.find("Invalid job id") == std::string::npos)
        std::fprintf(stderr, "korvel-batch: squeue failed (status %d): %s\n", q, why.c_str());
    }
    break;
  }
  watch_scan(w, true);
  progress_end(w.p);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

int submit_to_slurm(const std::vector<std::string>& dirs, const batch_options& opt, const batch_settings& s,
                    batch_outcome& out) {
  out = batch_outcome();
  out.total = static_cast<int>(dirs.size());
  const std::string sbatch = find_in_path("sbatch"), squeue = find_in_path("squeue"), scancel = find_in_path("scancel");
  if (sbatch.empty() || squeue.empty() || scancel.empty()) {
    std::fprintf(stderr, "korvel-batch: --slurm: sbatch, squeue and scancel must be on the PATH\n");
    return exit_submit_failed;
  }
  const fs::path work = fs::absolute(fs::path(opt.dirs[0]) / slurm_dir_name);
  if (work.string().find('\\') != std::string::npos) {
    std::fprintf(stderr,
                 "korvel-batch: --slurm: the path of %s holds a backslash, which sbatch's --output cannot hold "
                 "(it would name no task's log); nothing submitted\n",
                 opt.dirs[0].c_str());
    return exit_submit_failed;
  }
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) {
    std::fprintf(stderr, "korvel-batch: cannot create %s: %s\n", work.c_str(), ec.message().c_str());
    return exit_submit_failed;
  }
  if (s.force) forget_records(dirs);  // the tasks do it again, each for its slice
  int tasks = 1;
  if (!write_task_files(work, dirs, opt, s, out, tasks)) {
    std::fprintf(stderr, "korvel-batch: cannot write the Slurm files in %s\n", work.c_str());
    return exit_submit_failed;
  }
  const std::string id = submit_array(sbatch, work, opt, tasks);
  if (id.empty()) return exit_submit_failed;
  std::printf("korvel-batch: submitted job array %s (%d tasks for %d directories)\n", id.c_str(), tasks,
              static_cast<int>(dirs.size()));
  std::fflush(stdout);
  if (opt.no_wait) {
    std::printf("korvel-batch: when it has ended, korvel-batch %s (without --slurm) writes the summary\n",
                opt.dirs[0].c_str());
    return 0;
  }
  array_watch w{dirs, {}, {}, {}, -1};
  watch_start(w, work, s.force, s.args);
  wait_for_array(squeue, scancel, id, work, w, out);
  return -1;
}
