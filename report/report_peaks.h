// report_peaks: the peaks of a distribution without error bars, for a
// report of a run without --errors: the regions of peak_regions (mem/),
// each with its area (sum of the positive amplitudes), fraction of the
// total and centroid (the area-weighted mean of log10 tau, given as a
// time), as the --errors table computes them.
#pragma once

#include <string>
#include <vector>

#include "analysis/peak_regions.h"
#include "numeric/arrays.h"
#include "report/report_data.h"

//   tau[1..ma], amp[1..ma]  in  the grid (> 0) and the distribution
//   source                  in  "reported" or "classic"
std::vector<report_peak> plain_peaks(int ma, const dvec& tau, const dvec& amp, const std::string& source);

// The kind (peak_kind_of: species or edge) of the region of amp[1..ma]
// between the grid points nearest tau_low and tau_high, as a statistics
// file gives a peak (its grid values, not its indices). A broad peak is
// not told apart this way: the files do not say which regions were joined.
peak_kind region_kind(int ma, const dvec& tau, const dvec& amp, double tau_low, double tau_high);

// The span (peak_span at peak_span_level) of the region of amp[1..ma]
// between the grid points nearest tau_low and tau_high, as times of the
// grid (out: span_low, span_high; NaN for a region out of order).
void region_span(int ma, const dvec& tau, const dvec& amp, double tau_low, double tau_high, double& span_low,
                 double& span_high);

// log10 of span_high / span_low: the span's width in decades (NaN unknown).
double span_decades(const report_peak& p);

// The names of a peak_kind as the report writes them: kind "species",
// "broad" or "edge"; edge "fast", "slow" or "" for a peak that is no edge.
std::string kind_name(peak_kind k);
std::string edge_name(peak_kind k);
void set_kind(report_peak& p, peak_kind k);

// How every part of the report names a peak, as the console's tables do:
// species and broad peaks by their number (report_peak::peak, 1.. among
// them), edge mass by its side, "fast edge" or "slow edge", unnumbered.
std::string peak_label(const report_peak& p);

// The number the next peak of kind k takes after `count` numbered ones
// (count is raised), 0 for edge mass.
int next_peak_number(peak_kind k, int& count);
