// read_symphotime: SymPhoTime 64 .dat exports (one or many curves).
//
// Layout (tab-separated):
//   row 1 (multi-curve files): per curve its source name, then two cells of one blank
//   row 2: per curve "Correlation time[ms]", "G(t)[]", "±Err []" (the ± byte
//          is matched loosely: any cell containing "Err")
//   then rows of (t, G, Err) per curve.
// Conversion: t = column x the unit in the header's brackets (ms in every
// export seen); G unchanged (baseline 0); SD = Err, recorded as "file error"
// because the export does not say whether it is an SD or an SEM. Each group
// of columns may have its own t column. The export does not say AC or CC:
// the curves are taken as AC; curves of one file are repetitions 1..n.
// Refuses: a header without a time unit, groups without a G column, broken
// or truncated rows, no rows.
#pragma once

#include "import/curve.h"
#include "import/text_file.h"

bool looks_like_symphotime(const text_file& f);
void read_symphotime(const text_file& f, const read_options& opt, file_curves& out);
