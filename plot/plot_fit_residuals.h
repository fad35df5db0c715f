// plot_fit_residuals: one stored cycle on one screen: measured points and
// model curve, weighted residuals, amplitude distribution; waits for a key and
// ends in text mode.
//   npts[1..jx]   in  points per set (sets laid end to end in time, expt, ...)
//   first, fitstart in per-set window start and working fit start
#pragma once

#include "numeric/arrays.h"

void plot_fit_residuals(int jx, int ntot, const ivec& npts, const fvec& time, const fvec& expt,
                        const fvec& calc, const fvec& res, const ivec& first, const ivec& fitstart,
                        int ma, const fvec& tau, const fvec& amp);
