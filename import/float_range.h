// float_range: whether a plan's numbers fit the analysis, which reads every
// number of the data file as a 32-bit float and weighs a point by
// 1/sigma^2 (sigma 1 with noise 1).
#pragma once

#include "import/plan_run.h"

// Refuses (import_error, naming the set's file and line) the first of:
//   a lag t * plan.per_second beyond the float range,
//   |G| or the SD beyond it,
//   in the window (rows plan.first..np, and only with noise 1 or 2) a
//   weight 1/sigma^2 beyond it, or a running sum of (G/sigma)^2 over a set
//   that leaves it: an SD far too small for G, which would make an infinite
//   or a meaningless chi-square.
// Every set must hold its SD (rows 1..np).
void check_float_range(const run_plan& plan);
