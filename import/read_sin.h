// read_sin: Correlator.com .SIN files (named and integer modes).
//
// Layout: "FLXA", "Version= 1d", then INI-like sections "[Name]" holding
// "Key= value" lines or tables. [Parameters] gives Duration (s) and Mode;
// [CorrelationFunction] holds the lag (s) and one column per curve of G
// normalised to 1 (g2); the other sections (raw functions, intensity
// history, histogram, overflow, notes) are not needed and not read.
// Mode -> curves, in column order:
//   Single Auto: AC1; Single Cross: CC1-2; Dual Auto: AC1, AC2;
//   Dual Cross: CC1-2, CC2-1; Quad: AC1, AC2, CC1-2, CC2-1;
//   integer mode "2 3 3 2 0 1 1 0": one pair per column, a = b is AC a,
//   otherwise CC a-b (recognised by every token being an integer, so
//   channels of 10 and more work too).
// Conversion: t = lag (s); G = value - 1; no SD in the file.
// Rows: the trailing rows that are exactly 0 in every curve column lie
// beyond the measurement and are not valid (nvalid ends before them), and so
// is a row just before them that is exactly 1 in every column (the
// correlator writes it at the end of the measured range). Leading zero rows
// and the spike after them stay in the table; the run window skips them,
// starting at FirstChannel + 1 at the earliest when [Parameters] has that key
// (read as the first usable channel counted from 0, an inference: 32 in the
// files seen, the first row after their zero rows and spike).
// Refuses: no [CorrelationFunction] or one without rows, an unknown Mode, an
// integer mode with an odd number of channels, a Mode naming another number
// of curves than the rows hold, broken rows.
#pragma once

#include "import/curve.h"
#include "import/text_file.h"

bool looks_like_sin(const text_file& f);
void read_sin(const text_file& f, const read_options& opt, file_curves& out);
