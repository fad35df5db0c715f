// build_tau_grid: the grid of trial diffusion times tau[1..ma], printing one
// line "i=%d tau[i]= %G tau[i-1]=%G\n" per point (tau[0] holds 0).
//   spacing 0: logarithmic, tau[i] = 10^x with x = (i-1)(hi-lo)/(ma-1) + lo,
//              lo, hi = log10 taumin, log10 taumax, x rounded to float first
//   spacing 1: linear, tau[i] = (i-1)(taumax-taumin)/(ma-1) + taumin
// tau[1] is taumin and tau[ma] is taumax to float precision.
// Preconditions (checked by the caller): ma >= 2, spacing 0 or 1, and for
// spacing 0 taumin > 0 and taumax > 0. tau must be indexed 0..ma at least.
#pragma once

#include "numeric/arrays.h"

void build_tau_grid(int ma, int spacing, float taumin, float taumax, fvec& tau);
