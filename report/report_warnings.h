// report_warnings: plain-language warnings about a run's results, for the
// report page, summary.json and (once) standard error. In this order:
//   chi-square per point of the reported cycle above chi2_high_limit or
//   below chi2_low_limit; a peak region of the reported distribution that
//   is edge mass (peak_kind_of: it reaches a grid end at half its height
//   or more, as the peak tables label it); an amplitude sum far from
//   amptot; fewer fitted points than grid points; a TEST of the reported
//   distribution (--errors) above test_limit in a run without the classic
//   solution (--classic), whose answer and table do not rest on it.
#pragma once

#include <string>
#include <vector>

#include "report/report_data.h"

constexpr double chi2_high_limit = 2.0;   // the noise cannot explain the misfit
constexpr double chi2_low_limit = 0.5;    // the misfit is well below the noise: SDs too large
constexpr double amptot_tolerance = 0.25; // |sum - amptot| above this share of amptot
constexpr double test_limit = 0.1;        // as the --errors table: errors approximate above it

std::vector<std::string> report_warnings(const report_data& d);
