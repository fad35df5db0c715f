// report_only: --report-only, the report of the run finished in the
// working directory, made again from its files without rerunning it:
// "datkorve", the data file it names, the result file and, when present,
// the .ERR and .CLS files. The result file keeps the stored cycles only,
// so the report's cycle table has those, numbered as stored; its numbers
// are those the files print.
//
// Takes the data file's run lock (run_lock.h) as a run does: while a run
// on the same data file is going, it says so and writes nothing (exit 2).
// Says on standard output where the report is; exit status 0. A missing
// or unreadable parameter file, data file or result file, a damaged result
// or statistics file, or files that do not belong together (another grid
// size, set count or point count): a message naming the file and what is
// wrong on standard error, exit status 2.
#pragma once

#include "run/run_options.h"

[[noreturn]] void run_report_only(const run_options& o);
