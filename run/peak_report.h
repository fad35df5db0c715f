// peak_report: the console text of a peak table (--errors, --classic).
//
//   (heading line, given by the caller)
//    pk  tau range            log10 centroid   area               fraction
//     1   1.00E+03-1.27E+05   4.479 +- 0.013     0.2987 +- 0.0041   0.597 +- 0.007
//   ... one row per peak, then what +- means and where the posterior sd is;
//   a TEST above peak_test_limit adds that the errors are approximate.
// Species peaks are numbered 1, 2, ...; a row of edge mass (peak_kind_of)
// is labelled "fast" or "slow" in place of the number, is not counted, and
// adds after the table a line with its fraction and the warning that the
// grid may be too narrow.
// Rows fit the 80 columns of the console. Every line ends with "\n".
#pragma once

#include <string>

#include "mem/maxent_stats.h"
#include "numeric/arrays.h"

// Above this TEST the distribution is not taken for a maximum-entropy solution.
constexpr double peak_test_limit = 0.1;

//   heading    in   the first line, without blank or line break
//   st         in   statistics of the distribution (result_statistics)
//   tau[1..ma] in   the grid, for the tau range of each peak
//   file_name  in   the file that holds the posterior sd
std::string format_peak_table(const std::string& heading, const maxent_stats& st, const fvec& tau,
                              const std::string& file_name);
