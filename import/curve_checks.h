// curve_checks: the checks every curve passes whatever its format, and
// its baseline.
#pragma once

#include <string>
#include <vector>

#include "import/curve.h"

// check_curve: the rules every curve passes, whatever its format.
//   - A first row with lag exactly 0 is dropped (some exports write the lag-0
//     channel; it cannot be placed on a logarithmic axis); a note says so.
//   - Every other lag must be > 0 and larger than the one before it.
//   - Every SD (rows 1..nvalid) must be > 0: a zero or negative SD would
//     give the point no weight or break the fit.
//   - The SD must be of the size of the curve's scatter, not of G itself: a
//     median SD above the curve's whole range (max G - min G over the valid
//     rows) means another normalisation or a variance, and is refused.
// Refuses with import_error naming the line; appends notes to `notes`.
void check_curve(curve& c, std::vector<std::string>& notes);

// tail_mean: mean of g over the last 20 % of the valid rows (the baseline).
double tail_mean(const curve& c);
