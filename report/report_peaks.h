// report_peaks: the peaks of a distribution without error bars, for a
// report of a run without --errors: the regions of peak_regions (mem/),
// each with its area (sum of the positive amplitudes), fraction of the
// total and centroid (the area-weighted mean of log10 tau, given as a
// time), as the --errors table computes them.
#pragma once

#include <string>
#include <vector>

#include "numeric/arrays.h"
#include "report/report_data.h"

//   tau[1..ma], amp[1..ma]  in  the grid (> 0) and the distribution
//   source                  in  "reported" or "classic"
std::vector<report_peak> plain_peaks(int ma, const dvec& tau, const dvec& amp, const std::string& source);
