// peak_regions: the peaks of a distribution over the grid, each with the
// run of grid points that belongs to it.
//
// Peaks are the local maxima of f; a plateau of equal values counts once,
// as one maximum. Between two neighbouring maxima the grid is split at the
// lowest point (the valley); the valley point itself ends the left region,
// so the regions tile the grid 1..ma. Where several points share the
// lowest value (a gap of zeros, say), the split is at the middle of the
// first and the last of them. A region holding less than
// peak_merge_fraction of the total F is then merged into the neighbour
// across the shallower dip (the higher valley value), repeatedly, the
// smallest such region first, until every region holds at least that much
// or one region is left. On equal valleys the larger neighbour takes it
// (on equal areas too, the left one).
//
// Non-positive values count as 0 (they carry no amplitude); a distribution
// with nothing above 0 has no peaks.
//
// Edge mass: a region that holds the grid's first (or last) point and whose
// value there is at least edge_height_fraction of its own highest value
// reaches the end of the grid at more than half its height. Its amplitude
// lies where the data say little (points beyond the lags stay near the
// default model), or belongs to a population the grid cuts off: either
// way it is not a species, and the grid may be too narrow on that side.
#pragma once

#include "numeric/arrays.h"

// Share of the total below which a region is merged into a neighbour.
constexpr double peak_merge_fraction = 0.05;

//   ma          in   grid points
//   f[1..ma]    in   the distribution
//   lo[1..ma]   out  first grid point of region r = 1..count
//   hi[1..ma]   out  last grid point of region r (lo[r+1] = hi[r] + 1)
// Returns count, the number of regions (0 when no value is above 0).
int peak_regions(int ma, const dvec& f, i16vec& lo, i16vec& hi);

// fast: grid point 1 (shortest tau); broad: neighbouring species joined
// where the dip between them is not real (peak_confidence.h)
enum class peak_kind { species, edge_fast, edge_slow, broad };

// A region's value at the grid's end, as a share of its highest value, from
// which it counts as edge mass.
constexpr double edge_height_fraction = 0.5;

// The kind of the region lo..hi of f[1..ma] (1 <= lo <= hi <= ma). A
// region that holds both ends (the only one) is an edge on the side of the
// higher end value, the fast side on equal values.
peak_kind peak_kind_of(int ma, const dvec& f, int lo, int hi);

// A peak's own span ends where its amplitude falls below this share of its
// highest value: the full width at half maximum, which a narrow peak keeps
// however far its region reaches along the grid.
constexpr double peak_span_level = 0.5;

// The span of the region lo..hi of f (1 <= lo <= hi) on the coordinates
// x[lo..hi] (log10 tau): xlo and xhi (out) where f first rises to and last
// falls from level times its highest value inside the region, linear in x
// between the grid points on either side of the crossing. Where the region's
// end point is itself at or above the level (an edge, or a valley higher
// than the level between joined maxima), the span ends there. Several
// maxima of one region (a broad peak) share one span from the first
// crossing to the last. A region with nothing above 0 has the span of its
// end points.
void peak_span(const dvec& f, const dvec& x, int lo, int hi, double level, double& xlo, double& xhi);
