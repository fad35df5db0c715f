// Test helper: the kernel table and the step's workspace of one synthetic
// case, built as run control builds them, and one mem_step on them.
#pragma once

#include "mem/kernel_table.h"
#include "mem/mem_step.h"
#include "mem/step_work.h"
#include "synthetic.h"

struct table_engine {
  kernel_table kt;
  step_work w;

  explicit table_engine(const fcs_case& c) {
    build_kernel_table(kt, c.time, c.jx, c.npts, c.ma, c.tau, c.model);
    build_step_work(w, kt);
  }
  table_engine(const table_engine&) = delete;
  table_engine& operator=(const table_engine&) = delete;

  // mem_step on c's data (c must be the case the engine was built from).
  step_outcome step(fcs_case& c, float& chisq, int final_call, int sflag, float cpar, int iter, int stype) {
    const step_problem pr{kt, c.expt, c.sigma, c.fitstart, sflag, stype};
    return mem_step(pr, w, c.calc, c.amp, chisq, final_call, cpar, iter);
  }
};
