// read_generic: plain 2- or 3-column (or multi-curve) CSV/TSV files with a
// time unit, the fallback when no instrument format is recognised.
//
// Every setting is either stated (read_options, from the command line) or
// detected, and is always shown back in the file's notes:
//   delimiter   tab, ';', ',' or blanks: the first that occurs in the first
//               data rows, in that order (',' never when the decimal mark is ',')
//   decimal     '.' unless --decimal , is given
//   header rows leading rows that are not all numbers (comment lines starting
//               with '#', '%' or '//' and blank lines are always skipped); the
//               last of them names the columns when it has one name per column
//   columns     roles t, G, sd (x = ignore): stated; else from the header
//               names (tau/time/lag -> t, sd/err/sigma/std -> sd, others -> G);
//               else by count: 2 -> t,G; 3 -> t,G,sd; more -> t,G pairs or
//               t,G,sd triples when the t columns repeat, else t,G,G,...
//   time unit   stated (--time-unit s|ms|us|ns|factor); else from the t
//               column's name ("Time (ms)", "tau [s]", "lag/us"); else from
//               the first lag: 1e-9..1e-5 means s, 1e-4..1e-2 means ms; any
//               other first lag is refused and the unit must be stated
//   baseline    stated (--baseline 0|1); else from the tail mean of the first
//               curve: near 0 (|m| < 0.2) means G, near 1 means 1 + G
//   sd kind     --sd-kind sd (default), var, sem or weight (= 1/sd^2)
// A last line "end" (FoCuS-point) ends the rows.
// Curves laid one after another (korvel's own data file: one lag column whose
// lags start again at the first lag, every block with the lags of the first)
// become one curve per block, numbered as repeats.
// Refuses: no data rows, rows with another field count, a token that is not
// a number (with a hint for decimal commas), a role list that does not fit,
// a time unit that cannot be decided or puts the first lag outside
// 1 ns .. 0.1 s (a unit off by 1000), a baseline that cannot be decided,
// negative variances or weights.
#pragma once

#include "import/curve.h"
#include "import/table_rows.h"
#include "import/text_file.h"

void read_generic(const text_file& f, const read_options& opt, file_curves& out);
