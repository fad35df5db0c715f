// The command line. Every option steers only how the console and the screen
// reach the user, or adds a result of its own after the cycles; none changes
// the analysis, which the parameter file alone configures.
#pragma once

#include <string>

struct run_options {
  bool batch = false;        // --batch: no key waits, no window
  std::string screens_dir;   // --screens DIR: keep every finished screen as PNG
  bool errors = false;       // --errors: peaks with error bars of the result
  bool classic = false;      // --classic: the classic maximum-entropy solution
  bool classic_single = false;  // --classic=single: at the one classic alpha, not averaged over alpha
  bool scale = false;        // --scale: estimate a global noise scale first
  bool report = false;       // --report: the run report folder after the run
  bool report_only = false;  // --report-only: the report of the finished run here, nothing rerun
  std::string time_unit;     // --time-unit UNIT: the report's time unit ("" from the run directory)
};

// Parses argv into `out`. Returns -1 when the run goes on; otherwise the exit
// status the program ends with: 0 after --help or --version (printed on
// standard output), 2 after a bad argument (a one-line error naming it and
// the usage line on standard error).
int parse_options(int argc, char** argv, run_options& out);

extern const char* const korvel_usage;
extern const char* const korvel_version;
