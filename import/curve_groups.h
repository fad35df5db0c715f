// curve_groups: which of the sets a run would fit together belong together.
//
// The analysis fits one distribution to every set of a run, so its sets
// must be repeats of one measurement. Each set is fitted alone (window rows
// first+1..last, weights 1/sd^2) with one diffusing species (species_fit):
// amplitude A and log10 of the diffusion time x, each with its sd from the
// fit, widened by sqrt(chi-square per degree of freedom) when that is above
// 1 (a curve that one species does not describe scatters about the fit by
// more than its SDs say). Two sets agree when both
//   |A1 - A2| <= group_z sqrt(sdA1^2 + sdA2^2)   and
//   |x1 - x2| <= group_z sqrt(sdx1^2 + sdx2^2);
// group_z = 4: a pair of true repeats fails one of the two by chance in
// about 1e-4 of the cases (normal errors, independent lags). The noise of
// neighbouring lags is correlated, and repeats in cells vary as a whole, so
// real repeats fail more often: the report names both fits, and --average
// fits repeats together as one mean. A set whose fit fails agrees with
// every set.
// Groups: the first set not yet placed opens a group, and every later
// unplaced set that agrees with it joins (not by a chain of neighbours,
// which would join a slow drift end to end).
// The group kept, the "most complete" one: the group with the most sets;
// among equal ones, the one with the most usable rows, summed over its sets
// (rows_usable[k]: the rows of set k after its own bad first lags, up to the
// last shared row); then the first.
#pragma once

#include <string>
#include <vector>

#include "import/curve.h"

constexpr double group_z = 4.0;

struct set_summary {
  bool fitted = false;
  double a = 0, a_sd = 0;  // amplitude
  double x = 0, x_sd = 0;  // log10 tau, tau in s
};

struct curve_grouping {
  std::vector<set_summary> sets;      // per set
  std::vector<int> group;             // per set: its group, from 0
  int groups = 0;
  int kept = 0;                       // the group kept
  std::vector<std::string> report;    // why, when there are groups; for the console and README.txt
};

//   sets         in  the sets of the run: t in s, g, sd (rows 1..np)
//   names        in  per set, how the report names it
//   rows_usable  in  per set, its usable rows
//   first, last  in  the window, last - first >= 2
//   kstr         in  the model's axial coefficient
//   out          out
void group_curves(const std::vector<curve>& sets, const std::vector<std::string>& names,
                  const std::vector<int>& rows_usable, int first, int last, double kstr, curve_grouping& out);
