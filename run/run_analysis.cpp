#include "run/run_analysis.h"

#include "mem/kernel_table.h"
#include "mem/step_work.h"
#include "numeric/parallel_for.h"
#include "platform/console.h"
#include "run/cycle_control.h"
#include "run/limits.h"
#include "run/run_messages.h"

bool run_analysis(settings& s, point_data& p, const fvec& tau, const fvec& amp_prev, const std::string& result_name,
                  progress_file& progress, const run_options& options, bool (*stop_requested)(void*),
                  void* stop_data, cycle_records& rec, float& init, extra_values& extra) {
  const threads_scope threads(options.threads);  // the cycles' and the extra results' threads
  kernel_table kernel;  // the amplitude-free part of the model, for every mem_step
  build_kernel_table(kernel, p.time, s.jx, p.npts, s.ma, tau, fcs_constants{s.kstr, s.trip, s.tautrip});
  step_work work;  // every array a step writes, so that a step allocates nothing
  build_step_work(work, kernel);
  allocate_cycle_records(rec, s.ncycle, s.ma, p.ntot);
  init = s.amptot / static_cast<float>(s.ma);
  fvec amp = vector(1, max_grid_points);  // the working distribution

  species_ahead species;  // --classic's fits beside the cycles, on a thread of their own
  begin_species_ahead(options, s, p, tau, kernel, species);
  run_cycles(s, p, cycle_inputs{tau, amp_prev, init, result_name, kernel, work, stop_requested, stop_data}, amp, rec,
             progress);
  const bool complete = static_cast<int>(rec.all.size()) >= s.ncycle;
  if (complete) {
    close_progress(progress);
    if (!result_name.empty()) console_printf(run_msg::result_created);
    extra_results(options, s, p, tau, rec, init, kernel, &extra, &species);  // --errors, --classic; nothing without them
  }
  end_species_ahead(species);  // a stopped run's are not used
  release_step_work(work);
  release_kernel_table(kernel);
  return complete;
}
