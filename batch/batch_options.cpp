#include "batch/batch_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

const char* const batch_usage = "usage: korvel-batch [options] DIR...";

namespace {

const char* const batch_help =
    "korvel-batch: run korvel --batch in every run directory (a directory holding a datkorve)\n"
    "below the DIRs, on all cores of this machine or as one Slurm job array.\n"
    "\n"
    "  -j, --jobs N       runs at a time (default: the online cores)\n"
    "  --force            run again directories whose result is complete\n"
    "  --threads N        threads of each run (korvel --threads; default 1, so that -j runs\n"
    "                     use -j cores); the results are the same for every N\n"
    "  --timeout SECONDS  stop a run that takes longer, and record it as failed\n"
    "  --summary FILE     the summary table (default: batch-summary.csv in the first DIR)\n"
    "  --unit U           unit of the summary's tau columns (default ns): each run's taus\n"
    "                     converted from its korvel-run.txt, a run without one taken in U\n"
    "  --errors, --classic, --scale, --report\n"
    "                     passed to korvel; with --errors (else --classic) the summary takes\n"
    "                     the peaks and their sd from <datafile>.ERR (.CLS), or from the\n"
    "                     report's summary.json when the run wrote one; with --classic or\n"
    "                     --report the summary also has each run's answer (<datafile>.SPC)\n"
    "  --map              map-tau, map-fraction and map-chi2 (.png and .svg) beside the summary,\n"
    "                     one cell per pixel of the first DIR's curves.csv (korvel-import --each);\n"
    "                     with the answer also map-answer-tau and map-answer-count\n"
    "  --whole-console    keep all of a finished run's korvel.out (else its first 8 KiB and\n"
    "                     last 40 KiB: korvel prints a line per iteration)\n"
    "  --slurm            submit one Slurm job array (sbatch --array) and wait for it\n"
    "  --partition P      its partition\n"
    "  --array-max N      at most N array tasks (default: one per 16 directories, at most 1000)\n"
    "  --no-wait          print the job id and return after the submission\n"
    "  --help, --version\n"
    "\n"
    "A directory is skipped when its result is complete (korvel-batch.status says it finished\n"
    "with the options asked, the result file is there, and both are newer than datkorve and the\n"
    "data file). Each run writes its console to korvel.out and korvel.err in its directory.\n"
    "One korvel-batch at a time works on a tree; a run under way elsewhere is left alone.\n"
    "Exit status: 0 every run finished, 3 some failed, 2 bad options or another korvel-batch\n"
    "on the tree, 130 interrupted.\n";

int bad(const std::string& what) {
  std::fprintf(stderr, "korvel-batch: %s\n%s\n", what.c_str(), batch_usage);
  return 2;
}

bool to_count(const std::string& s, int& v) {
  char* end = nullptr;
  const long n = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || n < 1 || n > 100000) return false;
  v = static_cast<int>(n);
  return true;
}

}  // namespace

int parse_batch_options(int argc, char** argv, batch_options& out) {
  out = batch_options();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::fputs(batch_help, stdout);
      return 0;
    } else if (a == "--version") {
      std::puts("korvel-batch 1.0");
      return 0;
    } else if (a == "--force") {
      out.force = true;
    } else if (a == "--errors" || a == "--classic" || a == "--scale" || a == "--report") {
      out.analysis.push_back(a);
      out.errors = out.errors || a == "--errors";
      out.classic = out.classic || a == "--classic";
    } else if (a == "--map") {
      out.map = true;
    } else if (a == "--whole-console") {
      out.whole_console = true;
    } else if (a == "--slurm") {
      out.slurm = true;
    } else if (a == "--no-wait") {
      out.no_wait = true;
    } else if (a == "-j" || a == "--jobs" || a == "--threads" || a == "--timeout" || a == "--summary" || a == "--unit" ||
               a == "--partition" || a == "--array-max" || a == "--task-list" || a == "--tasks") {
      if (!value(v)) return bad("option " + a + " needs a value");
      if (a == "-j" || a == "--jobs") {
        if (!to_count(v, out.jobs)) return bad(a + " " + v + ": expected a number of runs >= 1");
      } else if (a == "--threads") {
        if (!to_count(v, out.threads) || out.threads > 1024)
          return bad("--threads " + v + ": expected a number of threads 1..1024");
      } else if (a == "--timeout") {
        char* end = nullptr;
        out.timeout = std::strtod(v.c_str(), &end);
        if (v.empty() || *end != '\0' || !(out.timeout > 0) || !std::isfinite(out.timeout))
          return bad("--timeout " + v + ": expected a number of seconds > 0");
      } else if (a == "--summary") {
        out.summary = v;
      } else if (a == "--unit") {
        if (v != "s" && v != "ms" && v != "us" && v != "ns") return bad("--unit " + v + ": expected s, ms, us or ns");
        out.unit = v;
      } else if (a == "--partition") {
        out.partition = v;
      } else if (a == "--array-max") {
        if (!to_count(v, out.array_max)) return bad("--array-max " + v + ": expected a number of tasks >= 1");
      } else if (a == "--task-list") {
        out.task_list = v;
      } else if (!to_count(v, out.tasks)) {
        return bad("--tasks " + v + ": expected a number of tasks >= 1");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return bad("unknown option " + a);
    } else {
      std::string d = a;
      while (d.size() > 1 && d.back() == '/') d.pop_back();  // "cells/" and "cells" name one tree
      out.dirs.push_back(d);
    }
  }
  if (!out.task_list.empty()) {
    if (out.tasks < 1) return bad("--task-list needs --tasks N");
    if (!out.dirs.empty() || out.slurm) return bad("--task-list takes no DIR and no --slurm");
    return -1;
  }
  if (out.dirs.empty()) return bad("no DIR");
  if (!out.slurm && (!out.partition.empty() || out.array_max > 0 || out.no_wait))
    return bad("--partition, --array-max and --no-wait go with --slurm");
  return -1;
}
