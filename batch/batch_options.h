// batch_options: the command line of korvel-batch.
#pragma once

#include <string>
#include <vector>

struct batch_options {
  std::vector<std::string> dirs;      // DIR...: run directories are searched below these
  int jobs = 0;                       // -j N: runs at a time (0 = the online cores)
  int threads = 1;                    // --threads N: korvel's threads in every run
  bool force = false;                 // --force: run again what is complete
  double timeout = 0;                 // --timeout SECONDS: a longer run is stopped and failed (0 = none)
  std::string summary;                // --summary FILE ("" = DIR/batch-summary.csv of the first DIR)
  std::string unit = "ns";            // --unit U: of the tau columns, and of a run without korvel-run.txt
  std::vector<std::string> analysis;  // --errors, --classic, --scale, --report: passed to korvel
  bool errors = false, classic = false;
  bool whole_console = false;         // --whole-console: a finished run's korvel.out kept whole (console_trim)
  bool map = false;                   // --map: pictures of the pixels (curves.csv of the first DIR)
  bool slurm = false;                 // --slurm: one Slurm job array instead of local workers
  std::string partition;              // --partition P
  int array_max = 0;                  // --array-max N: tasks of the array (0 = one per 16 runs, at most 1000)
  bool no_wait = false;               // --no-wait: return after submission with the job id
  // Inside a Slurm task: run the slice of the list file that belongs to the
  // array task SLURM_ARRAY_TASK_ID out of `tasks`, and write no summary.
  std::string task_list;              // --task-list FILE
  int tasks = 0;                      // --tasks N
};

// Parses argv into `out`. Returns -1 when the batch goes on; otherwise the
// exit status: 0 after --help or --version (on standard output), 2 after a
// bad argument (a one-line error naming it and the usage line on standard
// error).
int parse_batch_options(int argc, char** argv, batch_options& out);

extern const char* const batch_usage;
