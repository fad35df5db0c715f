// select_curves: which of the curves read go into the run, and the lag rows
// they share.
//
// select_curves: the curves named by `choice`, in listing order (files in
// command-line order, curves in file order; each curve at most once).
//   choice  "" (default): every auto-correlation curve that has enough counts;
//         when there is none, every such cross-correlation curve (a note
//         says so). A curve with enough counts has G = -1 exactly (g2 = 0) in
//         at most 5 % of its rows: more mark a channel with too few photons.
//         Otherwise a comma-separated list of
//           N or N-M   curve numbers as --list shows them (from 1)
//           NAME       every curve of that name, in every file ("AC0", case-insensitive)
//           PREFIX*    every curve whose name starts with PREFIX ("CC*")
//           all        every curve
//   out   out  the chosen curves (pointers into `files`)
//   notes out  what the default left out, and why
// Refuses (import_error, file "--curves") an item that matches nothing, and a
// default choice that finds no curve with enough counts.
//
// common_rows: checks that the curves share one lag grid and returns the
// rows valid in every one of them (1..result). Curves of one set must lie on
// the same lag rows (the analysis reads every set at the lags of the first).
// Refuses (import_error) curves with another number of rows or other lags
// than the first curve, naming both files.
#pragma once

#include <string>
#include <vector>

#include "import/curve.h"

void select_curves(const std::vector<file_curves>& files, const std::string& choice, std::vector<const curve*>& out,
                   std::vector<std::string>& notes);
int common_rows(const std::vector<const curve*>& cs, std::vector<std::string>& notes);

// True when the curve has too few counts to be chosen by default.
bool sparse_curve(const curve& c);
