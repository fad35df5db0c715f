// sd_estimate: standard deviations for curves whose file gives none.
//
// scatter_sd: the SD of each point from the curve's own scatter about a
// smooth local model. For every row i of first..last a cubic in ln t is
// fitted by least squares to the other rows within 1.5 octaves on either
// side, and at least the 24 nearest (12 on each side where the window
// allows), leaving row i out. Three octaves are wide enough that the slow
// wiggles of correlated noise at long lags count as scatter, on any grid.
// The residual r_i = G_i - p_i has variance sd_i^2 (1 + h_i), h_i being the
// variance factor of the prediction p_i (e1' (X'X)^-1 e1 of the local
// design), so r_i^2 / (1 + h_i) estimates sd_i^2. The SD is the square root
// of the mean of these over the 9 rows centred on i (fewer at the ends).
// Values are held at no less than 1e-3 of their median, so a run of rows
// that happen to lie on the local model cannot give a point near-infinite
// weight. On curves with repeats the estimate came to 0.7..1.1 times the SD
// over the repeats.
//   c           in   the curve (t > 0, strictly increasing)
//   first,last  in   window of rows used, 1 <= first, last <= c.n, last - first >= 12
//                    (with fewer than 25 rows every fit uses the whole window)
//   sd          out  sd[1..c.n]; rows outside first..last take the nearest value inside
// A curve without scatter (a median SD below 1e-9 of its largest |G|: a
// computed, not a measured curve) gets no SD: refuses with import_error.
//
// repeat_sd: the SD of each point over n >= 2 repeats of one curve: the
// sample SD (n - 1 in the denominator) at each row, with the variance
// averaged over the 9 rows centred on it (fewer at the ends) to tame an
// estimate from few values, then the square root. The same SD goes with
// every repeat; divide by sqrt(n) for the SD of their mean.
//   reps        in   the repeats, all with the same n rows of lags
//   rows        in   rows 1..rows are used
//   sd          out  sd[1..rows]
// Refuses (import_error) repeats that are identical at every row.
#pragma once

#include <vector>

#include "import/curve.h"

void scatter_sd(const curve& c, int first, int last, dvec& sd);
void repeat_sd(const std::vector<const curve*>& reps, int rows, dvec& sd);
