// run_analysis: the analysis of a run once its points are known, shared by
// the program (run_driver) and the library core (core/analyse_curves): the
// kernel table and the step's workspace, the cycles, and, when every cycle
// ran, the results that --errors and --classic add.
//
//   s, p         in/out  the run's settings and point vectors (the data stage's)
//   tau[0..]     in      the grid (tau[1..ma])
//   amp_prev     in      the restart distribution [1..ma] (used when restart is 1)
//   result_name  in      the result file rewritten after every stored cycle; "" none
//   progress     in/out  the progress file; one not open takes no snapshots. It is
//                        closed (when open) once the cycles have all run.
//   options      in      --errors, --classic, --scale, the thread count (nothing else
//                        is read)
//   stop_requested, stop_data  in  asked before every cycle and iteration; nullptr never
//   rec          out     the cycles' records (allocated here)
//   init         out     the flat start amptot / ma
//   extra        out     the extra results; empty when the cycles were stopped
// True when every cycle ran. When result_name is given, "result created"
// is said between the cycles and the extra results, as the run has always
// said it.
#pragma once

#include <string>

#include "numeric/arrays.h"
#include "run/cycle_records.h"
#include "run/data_stage.h"
#include "run/extra_results.h"
#include "run/progress_file.h"
#include "run/run_options.h"
#include "run/settings.h"

bool run_analysis(settings& s, point_data& p, const fvec& tau, const fvec& amp_prev, const std::string& result_name,
                  progress_file& progress, const run_options& options, bool (*stop_requested)(void*),
                  void* stop_data, cycle_records& rec, float& init, extra_values& extra);
