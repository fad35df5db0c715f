// run_batch: korvel --batch in every directory of a list, `jobs` at a time,
// each its own process (spawn_in), recorded as it ends (run_status).
//
// A directory that is complete (run_state "finished", for the options of
// the batch) is skipped unless `force`; with `force` every directory first
// loses its record (forget_records), so a forced batch that is stopped part
// way leaves the directories it did not reach not run. Before a run starts
// the driver takes the run's lock (batch_locks.h): a directory whose run is
// under way elsewhere is left alone, untouched, and counted `busy`.
// Otherwise its old record is removed, so an interrupted run leaves none and
// is run again next time, and its console files are opened (spawn_run). A
// run that exceeds `timeout` seconds (0: no limit) is killed (SIGKILL to its
// process group) and recorded as "timeout". A data file named like a file
// korvel-batch writes there (korvel.out, korvel.err, korvel-batch.status,
// korvel-batch.lock), or a console file that is a link or no regular file,
// is recorded as failed without a run. The console of a finished run is
// cut to its start and end before its record is written (console_trim.h),
// unless `whole_console`; a failed run keeps all of it. Records keep the
// analysis options.
// SIGINT, SIGTERM and SIGHUP stop the batch: no new run starts, the runs
// under way get SIGTERM (SIGKILL after 2 s) and are not recorded, and the
// result says `interrupted`. The caller's signal mask is restored on return.
// The driver keeps only the list and one small record per run under way.
#pragma once

#include <string>
#include <vector>

struct batch_settings {
  std::string korvel;              // the analysis program
  std::vector<std::string> args;   // after --batch: --errors, ...
  int jobs = 1;
  int threads = 1;                 // korvel's --threads for every run (not part of what a run records)
  double timeout = 0;
  bool force = false;
  bool whole_console = false;  // else a finished run's korvel.out is cut to its start and end (console_trim)
};

struct batch_outcome {
  int total = 0, skipped = 0, finished = 0, failed = 0;
  int busy = 0;  // left alone: a run under way elsewhere holds the lock
  bool interrupted = false;
  int signal = 0;  // the signal that stopped the batch
};

void run_batch(const std::vector<std::string>& dirs, const batch_settings& s, batch_outcome& out);

// Removes the record of every directory of `dirs` whose run is not under way
// elsewhere (its lock free): --force's first step, locally and before a
// Slurm submission.
void forget_records(const std::vector<std::string>& dirs);
