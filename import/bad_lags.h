// bad_lags: where a curve's usable lags begin. Every instrument writes a few
// bad first lags: channels with no counts (G = -1 exactly, i.e. g2 = 0),
// dead-time dips (G <= 0, e.g. -0.95), and afterpulsing spikes that fall
// steeply over the first microsecond (single-detector auto-correlations).
// Free diffusion cannot produce any of them: its G is positive and falls by
// far less than 10 % over one doubling of the lag while the lag is well
// below the diffusion time.
//
// first_usable_row: the row of c at which the run window should start.
//   c      in   the curve, G with baseline 0, rows 1..c.nvalid
//   sd     in   sd[1..c.n], the SD to judge the noise by; size 0: the local
//               scatter of the curve is used (median of successive
//               differences up to 4 t_i, at least 16 of them)
//   why    out  one line per run of rejected rows, with the reason
// A leading row i is rejected when
//   - i is before the file's own first usable row (c.first_usable), or
//   - G_i = -1 exactly (no counts), or
//   - t_i <= 2 us (afterpulsing ends within about 1 us) and G_i differs from
//     the median of the rows one doubling later, [2 t_i, 4 t_i), by more than
//     4.5 SD of that difference plus the fall 3 t_i / 10 us of the level that a
//     diffusion time of 10 us or more can give (a spike above; a dip below, a
//     dead-time dip when G_i <= 0); or the median of the half octave
//     [t_i, sqrt(2) t_i) (3 rows or more) lies above that reference by as
//     much (an afterpulsing tail on a dense grid).
// Every row up to 2 us is tested (an afterpulsing tail looks flat on the
// nanosecond scale, so good rows there do not end it); the window starts
// after the last rejected row, and after any rows with G <= 0 that follow
// it (the analysis starts from G at the window's first row). A G <= 0 that
// noise can explain is not a dip: noisy curves keep their first lags.
// Only artefacts clearly faster than any diffusion are caught: a slow
// afterpulsing tail within the noise stays (set the window with --first).
// Refuses (import_error) a curve with fewer than 3 usable rows left.
#pragma once

#include <string>
#include <vector>

#include "import/curve.h"

int first_usable_row(const curve& c, const dvec& sd, std::vector<std::string>& why);

// no_count_rows: rows after the first row with G > -1 whose G is exactly -1
// (g2 = 0: not a single coincidence in the channel). Many of them mark a
// curve with too few counts to analyse.
int no_count_rows(const curve& c);
