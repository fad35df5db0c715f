// plot_data_preview: each raw data set, value against log10 lag time, one
// screen and one key wait per set; ends in text mode.
//   rtime, rvalue [1..jx][1..np]  in  the data file's columns 1 and 2, raw
#pragma once

#include "numeric/arrays.h"

void plot_data_preview(int jx, int np, const fmat& rtime, const fmat& rvalue);
