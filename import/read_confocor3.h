// read_confocor3: Zeiss ConfoCor3 .fcs text files, version 3.0.
//
// Layout: the title line "Carl Zeiss ConfoCor3 - measurement data file -
// version 3.0 ANSI", then nested blocks "BEGIN <Name> <code>" .. "END" with
// "Key = value" lines (split at the first " = "). Each FcsDataSet block is one
// entry (repetition, position, kinetics, channel) with arrays written as
//   XArraySize = N
//   XArray = N 2
//   N rows of two numbers
// CorrelationArray holds the lag (s) and G normalised to 1; t = col1,
// G = col2 - 1, no SD. The other arrays (count rates of up to 12 000 rows,
// histograms) are stepped over without reading their numbers.
// Channel -> curve: "Auto-correlation detector <id>" is AC <id>,
// "Cross-correlation detector <a> versus detector <b>" is CC a-b; ids are any
// word (1, 2, Meta1, Alpha), and the entry order does not matter.
// Skipped with a note: placeholder average entries (Repetition = -1) and
// entries whose CorrelationArray is empty (aborted runs).
// Refuses: another version, the older "##DATA TYPE" export (its lag unit is
// not known), size lines that disagree, an array with fewer rows than it
// announces (the message names the line that is not a row), broken rows, an
// unknown Channel string, a file without any curve.
#pragma once

#include "import/curve.h"
#include "import/text_file.h"

bool looks_like_confocor3(const text_file& f);
void read_confocor3(const text_file& f, const read_options& opt, file_curves& out);
