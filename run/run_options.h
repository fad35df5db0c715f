// The command line of a run. The system's switches (--batch, --screens) are
// the platform's (display_options); the rest add a result of their own after
// the cycles or a report. None changes the analysis, which the parameter file
// alone configures (the thread count changes only its speed).
#pragma once

#include <string>

#include "platform/display_options.h"

struct run_options : display_options {
  bool errors = false;       // --errors: peaks with error bars of the result
  bool classic = false;      // --classic: the classic maximum-entropy solution
  bool classic_single = false;  // --classic=single: at the one classic alpha, not averaged over alpha
  bool scale = false;        // --scale: estimate a global noise scale first
  bool report = false;       // --report: the run report folder after the run
  bool report_only = false;  // --report-only: the report of the finished run here, nothing rerun
  std::string time_unit;     // --time-unit UNIT: the report's time unit, converted to ("" the data's)
  int threads = 0;           // -j N, --threads N: threads of the analysis (0: the cores it may run on)
};

// Parses argv into `out`. Returns -1 when the run goes on; otherwise the exit
// status the program ends with: 0 after --help or --version (printed on
// standard output), 2 after a bad argument (a one-line error naming it and
// the usage line on standard error).
int parse_options(int argc, char** argv, run_options& out);

extern const char* const korvel_usage;
extern const char* const korvel_version;
