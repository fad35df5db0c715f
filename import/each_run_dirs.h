// each_run_dirs: korvel-import --each: one run directory per curve, for
// batches (many repeats, a titration series, the pixels of an imaging
// measurement).
//
// The curves are chosen as for one run directory (--curves; select_curves),
// then every chosen curve is planned alone (plan_run with just that curve)
// and written as DIR/0001, DIR/0002, ... in listing order (four digits, more
// when there are more than 9999 curves). DIR/curves.csv lists them:
//   dir,source_file,curve,x,y
//   0001,cells.csv,3_5,3,5
// x and y are the pixel position of an imaging curve, empty for others. A
// curve that cannot be planned alone (no positive G at the window's start,
// a dead pixel) gets no directory: its row has an empty dir, and the reason
// goes to `skipped`.
// The whole tree is built in a temporary sibling of DIR and renamed into
// place at the end, so a failure leaves nothing behind. An existing DIR is
// replaced only with `force`, and only when it holds nothing but what
// --each writes and korvel and korvel-batch add there (curves.csv,
// batch-summary.csv, map-* pictures, run directories made by korvel-import).
// Refuses (import_error) as write_run_dir does; throws std::runtime_error
// when writing fails.
#pragma once

#include <string>
#include <vector>

#include "import/curve.h"
#include "import/import_options.h"

struct each_result {
  int written = 0;                   // run directories
  std::vector<std::string> skipped;  // "3_5 of cells.csv: why", one per curve without a directory
};

void write_each_run_dirs(const std::vector<file_curves>& files, const import_options& opt,
                         const std::string& command_line, each_result& result);

// A field of curves.csv: quoted ("...", inner quotes doubled) when it holds
// a comma, a quote or a line break.
std::string csv_field(const std::string& s);
