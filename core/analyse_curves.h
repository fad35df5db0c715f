// analyse_curves: the analysis of a run once its settings are known, on
// arrays: the point vectors, the kernel, the cycles and the extra results
// (--errors, --classic), with no parameter file, data file, key wait or
// prompt. Front ends (the Python module; a test holds it to the program's
// path) fill a request and read one result record.
//
// Messages go through console_printf, so the front end chooses where they
// go with console_set_sink (platform/console.h) before the call: the
// console, nothing (console_discard) or its own callback. They are the
// program's texts from the grid lines on (no echo of the data points).
#pragma once

#include <string>

#include "mem/kernel_table.h"
#include "numeric/arrays.h"
#include "run/cycle_records.h"
#include "run/data_stage.h"
#include "run/extra_results.h"
#include "run/settings.h"

struct core_request {
  // As a parameter file would give them: fitstart as read (window points
  // left out before the fit), per-set fields over 1..jx; restart must be 0
  // (the grid is built from ma, spacing, taumin and taumax). datafile names
  // the extra results' files and the plots: "" writes none.
  settings s;
  fmat rtime, rvalue, rsd;  // [1..jx][1..np] lag (the grid's unit), G, SD of each set
  float sd = 0;             // the typed SD of the noise (noise 0 only)
  bool errors = false;      // --errors: peaks with error bars of the reported cycle
  bool classic = false;     // --classic: the classic solution and the species count
  bool classic_single = false, scale = false;  // --classic=single, --scale
  int threads = 1;  // threads of the analysis (--threads; < 1: the cores it may use); the result is the same
  std::string result_name;  // the result file written after every stored cycle; "": none
  // Asked before every cycle and iteration (run_cycles); true ends the
  // analysis there.
  bool (*stop_requested)(void* data) = nullptr;
  void* stop_data = nullptr;
};

enum class core_status {
  done,     // every cycle ran; the record is complete
  refused,  // the request cannot be analysed: `refusal` says why, nothing ran
  stopped,  // stop_requested ended it: the cycles stored so far are in rec
};

struct core_result {
  core_status status = core_status::refused;
  std::string refusal;  // the program's words for what is wrong
  settings s;           // after the run: working fitstart (read / drf), cpar as grown
  fvec tau;             // [0..max_grid_points]: the grid in 1..ma, tau[0] = 0
  float init = 0;       // the flat start amptot / ma, the entropy's default model
  point_data p;         // the points, and the last stored cycle's model and residuals
  cycle_records rec;    // every stored cycle; rec.all every cycle that ran
  int best = 0;         // the reported cycle (best_stored_cycle), 0 when none was stored
  extra_values extra;   // what errors / classic found
};

// The whole analysis; out is replaced. A numeric dead end still goes through
// numeric_fatal (set_numeric_fatal_handler lets a front end throw there).
void analyse_curves(const core_request& in, core_result& out);

// What keeps `in` from being analysed, in the program's words ("" when
// nothing does): the grid size and data reduction the run stops on, the
// parameter checks (input_checks.h; `where` without the parameter file's
// name), and, in every window, a lag or G that is not finite, and an SD
// that gives no weight (noise 2) or a typed SD that is not positive (noise 0).
std::string request_problem(const core_request& in);
