// plot_data_preview: each raw data set, value against log10 lag time, one
// screen and one key wait per set; ends in text mode (graphics_on off).
// Always switches to graphics first.
//   jx                     in  data sets, >= 1
//   np                     in  points per set in the data file, >= 1
//   rtime, rvalue [1..jx][1..np]  in  the data file's columns 1 and 2, raw
// Box (0, 0)-(512, 299) at the screen's top left; the time range is spread
// over 520 pixels, so the last points lie up to 8 pixels right of the box.
// Console: " %d points cannot be Plotted.\nOnly %d points plotted." once per
// set when np > 520, and then only points 1..520 are drawn (the scales still
// come from all points). Guards: see plot_range.h (a lag time of 0 or below
// is not drawn; the curve passes over it).
#pragma once

#include "numeric/arrays.h"

void plot_data_preview(int jx, int np, const fmat& rtime, const fmat& rvalue);
