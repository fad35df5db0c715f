// read_alv: ALV correlator .ASC files (ALV-5000/E, ALV-6000/E, ALV-7004
// variants, CGS-8F, multi-run).
//
// Layout: a title line "ALV-...", "Key : value" header lines, then sections,
// each a quoted title line, a tab-separated table and a blank line.
//   "Correlation"            lag in ms, then one column per correlator slot
//                            holding G with baseline 0
//   "Correlation (Multi, Averaged)"  a line of column names, then lag and one
//                            column per run (and per channel), plus averages
//   "StandardDeviation"      the same lags and ONE SD column
//   "Count Rate", cumulant blocks, "Monitor Diode": not needed, skipped
// Curves are named from the header key Mode, never from MeanCR indices:
//   7004 grammar: tokens "A-CH0+1", "C-CH0/1+1/0", "A-" (an empty group); the
//     k-th token fills slots 2k+1 and 2k+2: an AC the slot of its channel's
//     parity ("A- A-CH3": slot 4), CCs in the order listed.
//   5000/6000 words: "FAST AUTO CH1", "SINGLE AUTO CH0", "AUTO CH0/1",
//     "DUAL AUTO", "... CROSS ...".
//   CGS-8F: "8 x AUTO, ..." : one AC curve per column, channels 1..8.
// All-zero slots hold no data and are skipped (a note says so). The SD
// section is used only when exactly one curve is active and its lags are
// those of "Correlation"; otherwise a note says why it was not.
// Refuses: no "Correlation" section, one without rows, broken or truncated
// rows, an unknown Mode, a Mode naming more curves than there are columns,
// a file whose every slot is zero.
#pragma once

#include "import/curve.h"
#include "import/text_file.h"

bool looks_like_alv(const text_file& f);
void read_alv(const text_file& f, const read_options& opt, file_curves& out);

// The curves a Mode value names, slot by slot (slot 1 = first curve column).
struct alv_slot {
  int slot;
  std::string type, channels;
};
// False when the mode is not one of the known forms.
bool parse_alv_mode(const std::string& mode, int ncurvecols, std::vector<alv_slot>& out);
