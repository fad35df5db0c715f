// reduce_lags: a long curve brought to at most `max_points` rows by
// averaging neighbouring lags in bins of equal width in ln t, as a
// multi-tau correlator does: where the lags are sparser than the bins (the
// first lags of a linear grid) every row stays a bin of its own, further
// out the bins take more and more rows.
//
// lag_bins: the bins of the rows 1..n of the lag grid t.
//   t[1..n]          in   lag times, strictly increasing, > 0
//   n                in   rows
//   max_points       in   at most this many bins (>= 2)
//   bin_end[1..nb]   out  last row of bin b (bin b holds bin_end[b-1]+1 ..
//                         bin_end[b], bin_end[0] taken as 0); resized here
// Returns nb <= max_points; nb == n (every bin one row) when n <= max_points.
// Row i goes to bin floor(max_points ln(t_i/t_1) / ln(t_n/t_1)) + 1, the last
// row to bin max_points, so no bin index can exceed it.
//
// reduce_curve: the curve over those bins: t and G the means of the bin's
// rows, the SD (when there is one) that of the mean of independent points,
// sqrt(sum sd_i^2) / m for m rows, the line that of the bin's first row, and
// first_usable the first bin that holds no row before it.
#pragma once

#include "import/curve.h"

int lag_bins(const dvec& t, int n, int max_points, lvec& bin_end);
curve reduce_curve(const curve& c, int nb, const lvec& bin_end);
