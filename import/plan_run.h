// plan_run: from the curves read to everything a run directory holds: the
// sets of the data file, their window, the tau grid and every field of a
// datkorve that runs as it is, with the reason for each choice.
//
// Steps, in order:
//   1. the curves chosen (select_curves) and the lag rows they share (common_rows)
//   2. with --average, one mean curve per group of repeats (same name and
//      group, e.g. AC1 of three files or three repetitions); a set of more
//      than 400 rows reduced to at most 400 (reduce_lags), and sets x rows
//      beyond the 32767 points of a run refused
//   3. the SD of every set (--sd):
//        auto      the file's SD; else the SD over the set's repeats (sample SD,
//                  variance smoothed over 9 lags; / sqrt(n) for a mean);
//                  else estimated from the set's own scatter (scatter_sd)
//        estimate  always from the set's own scatter
//        typed     noise 0: korvel asks for one SD value at its prompt; the
//                  third column holds what auto would give, for reference
//        unit      noise 1: every sigma 1; the third column as for typed
//        VALUE     that SD for every point (noise 2)
//   4. the window: one for all sets (the analysis reads every set at the lags
//      of the first), starting after the bad first lags of every set
//      (first_usable_row; or --first), ending at the last shared row
//   5. sets that disagree (curve_groups: amplitude or diffusion time beyond
//      their SDs) are not fitted together: the plan is made again for the
//      most complete group alone, and the report says why
//   6. the triplet term, when the shortest lags support one (triplet_choice)
//   7. the data file's name (datafile_name), the grid and the other fields
//      (defaults below); the numbers checked against the float range of the
//      analysis (float_range) before step 5, and the report written last
//      (plan_report)
// Defaults of datkorve, each with its reason in `report`:
//   itmax 200, ncycle 5, fitstart 1 (window position 1 is the model's lag
//   zero), offset 0 (G is written with baseline 0), spare 0, kstr 0.2
//   (S = z0/w0 = 5), trip 0 and tautrip 1 us (triplet off, a start value
//   ready) unless step 6 found the term, amptot = G at the first window row from a fit of the first lags (mean over the sets),
//   taumin/taumax = the first and last window lag, ma = about 20 points per
//   decade (at most 153), restart 0, sflag 1, drf 1, cpar 0.1, stype 1,
//   spacing 0, noise 2 (SD in column 3), chi_up 1.
#pragma once

#include <string>
#include <vector>

#include "import/curve.h"
#include "import/import_options.h"

struct run_plan {
  std::string unit;            // "ns", ...
  double per_second = 1e9;     // lag units per second
  int np = 0;                  // rows per set
  std::vector<curve> sets;     // the data file's sets: t in s, g, sd (all [1..np])
  std::vector<std::string> set_sd_from;  // per set: where its SD comes from
  std::string datafile;
  // datkorve, in file order
  int jx = 0, ma = 0, itmax = 0, ncycle = 0;
  int first = 1, last = 1, fitstart = 1;
  double offset = 0, spare = 0, kstr = 0, trip = 0, tautrip = 0;
  std::string triplet_state;  // the triplet choice for korvel-run.txt: "fixed", "uncertain", "absent" or "untested"
  double amptot = 0, taumin = 0, taumax = 0;  // taumin, taumax, tautrip in `unit`
  int restart = 0, sflag = 0, drf = 0;
  double cpar = 0;
  int stype = 0, spacing = 0, noise = 0;
  double chi_up = 0;
  std::vector<std::string> report;  // the choices and their reasons, line by line
  std::vector<std::string> summary; // the console's short form of `report`
};

// Refuses (import_error) what the steps refuse.
void plan_run(const std::vector<file_curves>& files, const import_options& opt, run_plan& plan);

