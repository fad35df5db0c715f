// run_cycles: the analysis proper: ncycle cycles, each from the flat (or
// restart) distribution, evaluated and then improved by MEM steps until
// the chi-square per point rises, falls below chi_up, or itmax is reached.
// A cycle whose judged chi-square is below 1.01 times that of the most
// recently stored cycle (or the first cycle) is stored: evaluated once more,
// its residuals computed, shown, recorded, and the result file rewritten.
//
// Every chi-square here is per point: the MEM step's total over ntot.
// With itmax 1 a cycle only evaluates; its chisq_old, sum and S are then
// those of the evaluated distribution, so the store test and the records
// are defined.
#pragma once

#include <string>

#include "mem/kernel_table.h"
#include "mem/step_work.h"
#include "numeric/arrays.h"
#include "run/cycle_records.h"
#include "run/data_stage.h"
#include "run/progress_file.h"
#include "run/settings.h"

struct cycle_inputs {
  const fvec& tau;       // [1..ma] the grid
  const fvec& amp_prev;  // [1..ma] restart distribution (used when restart is 1)
  float init;            // flat start value amptot / ma
  std::string result_name;     // "" writes no result file
  const kernel_table& kernel;  // the run's kernel table, handed to every mem_step
  step_work& work;             // the step's workspace, built for kernel
  // Asked before every cycle and every iteration (data as given); true ends
  // the cycles there, with the records of the cycles stored so far.
  // nullptr: never asked.
  bool (*stop_requested)(void* data) = nullptr;
  void* stop_data = nullptr;
};

// cpar of the next cycle: 0.02 more, rounded to float.
float next_cpar(float cpar);

// The cycles run when cpar, `start` as the parameter file gives it, has
// grown to `now` as the result file prints it ("%f"): 1..ncycle, or 0 when
// no count gives that value (the parameter file was changed since).
int cycles_run_at_cpar(float start, double now, int ncycle);

// How an iteration leaves the cycle: on, ended by a rise of the chi-square
// or by itmax (said with run_msg::rise_or_limit), or ended by a chi-square
// below chi_up (said by nothing). chisq is the iteration's, chisq_old the one
// before it, both per point.
enum class iteration_end { go_on, rise_or_limit, below_chi_up };
iteration_end cycle_iteration_end(float chisq, float chisq_old, int iter, int itmax, float chi_up);

// amp[1..ma] is the working distribution. s.cpar grows by 0.02 per cycle.
// A progress file that is not open (progress_file{}) takes no snapshots.
// rec.all holds one entry per cycle that ran to its end: fewer than ncycle
// when in.stop_requested ended the cycles.
// With more than one thread for the analysis (analysis_threads) and more
// than one cycle, the cycles are computed at once (cycles_ahead.h) and their
// steps taken here in order: the output, files and records are those of
// one thread, byte for byte; in.work is then not used.
void run_cycles(settings& s, point_data& p, const cycle_inputs& in, fvec& amp, cycle_records& rec,
                progress_file& progress);

// The store test: the first cycle is always stored; a later one when its
// judged chi-square is below 1.01 times that of the most recently stored
// cycle (not the best one).
bool cycle_is_stored(int cycle, float judged, float last_stored);

// Sum of amp[1..ma] and its entropy, the sum of -amp ln amp over the
// positive amplitudes (both 32-bit running sums).
void distribution_sum_entropy(int ma, const fvec& amp, float& sum, float& S);

// Residuals in units of sigma, model minus measurement, from window position
// fitstart of every set on; 0 before it, and 0 where sigma is not positive
// (such a point has no weight in the fit either).
void compute_residuals(const point_data& p, int jx, fvec& res);
