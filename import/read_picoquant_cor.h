// read_picoquant_cor: PicoQuant "TTTR Correlator Export" .cor files.
//
// Layout: header lines up to the first blank line (title, then "Key: value"),
// then one whitespace-aligned header row naming the columns, e.g.
//   taustep  tau/s  G(A,A)  G(B,B)  G(A,B)
// and rows of numbers separated by blanks. The lag column is "tau/s" (or
// tau/ms, tau/us, tau/ns); G columns hold G with baseline 0; no SD.
// Curves are mapped by header name, never by position: G(X,X) is AC X,
// G(X,Y) is CC X-Y; taustep is not needed.
// Refuses: no header row, no tau column, a column name that is neither
// taustep, tau/<unit> nor G(<a>,<b>), broken or truncated rows, no rows.
#pragma once

#include "import/curve.h"
#include "import/text_file.h"

bool looks_like_picoquant_cor(const text_file& f);
void read_picoquant_cor(const text_file& f, const read_options& opt, file_curves& out);
