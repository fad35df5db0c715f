// plot_distribution: the current amplitude distribution amp[1..ma] against
// log10 tau[1..ma] in a 300 x 300 box, redrawn while the iterations run.
//   title   in  the data file name, printed above the picture
//   leave   in  1: back to text mode after drawing; else stay in graphics
#pragma once

#include "numeric/arrays.h"

void plot_distribution(const char* title, int ma, const fvec& tau, const fvec& amp, int leave);
