// korvel-batch: korvel --batch in every run directory below the DIRs, on
// the cores of this machine or as one Slurm job array, then a summary
// table (and with --map the pictures of an imaging measurement).
// Exit status: 0 every run finished, 3 some failed (or were not run, or
// gave no figures), 2 bad options or DIRs or another korvel-batch on the
// tree, 130 stopped by a signal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_locks.h"
#include "batch/batch_options.h"
#include "batch/batch_summary.h"
#include "batch/pixel_maps.h"
#include "batch/run_batch.h"
#include "batch/run_dirs.h"
#include "batch/slurm_submit.h"
#include "batch/spawn_run.h"
#include "files/input_file.h"

namespace {

constexpr int exit_all_finished = 0;
constexpr int exit_bad_options = 2;
constexpr int exit_some_failed = 3;
constexpr int exit_interrupted = 130;

std::string korvel_program() {
  // A test-only seam: a stand-in program (one that hangs, say).
  if (const char* p = std::getenv("KORVEL_BATCH_KORVEL"); p && *p) return p;
  return own_directory() + "/korvel";
}

int default_jobs() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

// The slice of the list file that belongs to this Slurm array task.
bool task_slice(const batch_options& opt, std::vector<std::string>& dirs) {
  const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
  if (!id) {
    std::fprintf(stderr, "korvel-batch: --task-list runs inside a Slurm array task (no SLURM_ARRAY_TASK_ID)\n");
    return false;
  }
  std::string text;
  if (!read_whole_input(opt.task_list, std::size_t{1} << 30, text)) {
    std::fprintf(stderr, "korvel-batch: cannot read %s\n", opt.task_list.c_str());
    return false;
  }
  std::istringstream in(text);
  std::vector<std::string> all;  // NUL-terminated paths (slurm_submit)
  for (std::string l; std::getline(in, l, '\0');)
    if (!l.empty()) all.push_back(l);
  const long k = std::atol(id), n = static_cast<long>(all.size());
  const long from = k * n / opt.tasks, to = (k + 1) * n / opt.tasks;
  for (long i = from; i < to && i < n; ++i) dirs.push_back(all[static_cast<std::size_t>(i)]);
  return true;
}

peak_source source_of(const batch_options& opt) {
  return opt.errors ? peak_source::errors_file : opt.classic ? peak_source::classic_file : peak_source::result_file;
}

}  // namespace

int main(int argc, char** argv) {
  batch_options opt;
  const int st = parse_batch_options(argc, argv, opt);
  if (st >= 0) return st;

  batch_settings s;
  s.korvel = korvel_program();
  s.args = opt.analysis;
  s.jobs = opt.jobs > 0 ? opt.jobs : default_jobs();
  s.threads = opt.threads;
  s.timeout = opt.timeout;
  s.force = opt.force;
  s.whole_console = opt.whole_console;

  std::vector<std::string> dirs;
  if (!opt.task_list.empty()) {
    if (!task_slice(opt, dirs)) return exit_bad_options;
    batch_outcome o;
    run_batch(dirs, s, o);
    return o.interrupted ? exit_interrupted : o.failed > 0 ? exit_some_failed : exit_all_finished;
  }

  std::string problem;
  if (!find_run_dirs(opt.dirs, dirs, problem)) {
    std::fprintf(stderr, "korvel-batch: %s\n", problem.c_str());
    return exit_bad_options;
  }
  if (dirs.empty()) {
    std::fprintf(stderr, "korvel-batch: no run directory (one holding a datkorve) below %s\n", opt.dirs[0].c_str());
    return exit_bad_options;
  }

  // Held to the end: one korvel-batch at a time on a tree.
  std::vector<file_lock> trees;
  if (!lock_trees(opt.dirs, dirs, trees, problem)) {
    std::fprintf(stderr, "korvel-batch: %s\n", problem.c_str());
    return exit_bad_options;
  }

  batch_outcome o;
  if (opt.slurm) {
    const int rc = submit_to_slurm(dirs, opt, s, o);
    if (rc >= 0) return rc;  // --no-wait, or the submission failed
  } else {
    run_batch(dirs, s, o);
  }

  const std::string summary = opt.summary.empty() ? opt.dirs[0] + "/batch-summary.csv" : opt.summary;
  summary_totals t;
  if (!write_summary(dirs, summary, opt.unit, source_of(opt), opt.analysis, t, problem)) {
    std::fprintf(stderr, "korvel-batch: %s\n", problem.c_str());
    return exit_some_failed;
  }
  std::printf("korvel-batch: %zu runs: %d finished (%d of them complete before), %d failed, %d not run%s; "
              "summary %s\n",
              dirs.size(), t.finished, o.skipped, t.failed, t.not_run, o.interrupted ? " (interrupted)" : "",
              summary.c_str());
  if (t.unread > 0)
    std::fprintf(stderr,
                 "korvel-batch: %d finished run%s without figures in the summary: the result files cannot be read "
                 "(%s%s)\n",
                 t.unread, t.unread == 1 ? "" : "s", t.unread == 1 ? "" : "the first: ", t.first_unread.c_str());
  if (opt.map) {
    const std::filesystem::path parent = std::filesystem::path(summary).parent_path();
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    std::vector<std::string> maps;
    if (!write_pixel_maps(opt.dirs[0] + "/curves.csv", opt.dirs[0], summary, dir, opt.unit, maps, problem)) {
      std::fprintf(stderr, "korvel-batch: --map: %s\n", problem.c_str());
      return exit_some_failed;
    }
    std::string names;
    for (const std::string& m : maps) names += (names.empty() ? dir + "/" : ", ") + m + ".png";
    std::printf("korvel-batch: maps %s (and .svg)\n", names.c_str());
  }
  if (o.interrupted) return exit_interrupted;
  return t.failed > 0 || t.not_run > 0 || t.unread > 0 ? exit_some_failed : exit_all_finished;
}
