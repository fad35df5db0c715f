// read_pycorrfit: PyCorrFit .csv exports ("Save data").
//
// Layout: "#" comment lines ("# Key<tab>value": "# Type AC/CC", "#
// Normalization", "# filename/title", fit parameters, ...); the last comment
// before the data names the columns: "# Lag time [s]<tab>Experimental
// correlation<tab>Fitted correlation<tab>Residuals[<tab>Weights [type]]".
// Then tab-separated rows (commas are accepted too): lag, G (baseline 0),
// fit, residual, and the weight, which is the sigma PyCorrFit fitted with
// (variance = weight^2), an estimate it made from the curve. The curve ends
// at the first "#" line after the rows ("# BEGIN TRACE" and the traces that
// follow are not read).
// Conversion: t = column 1 in the header's unit ([s] in every export; the
// header is trusted over PyCorrFit's documentation, which says ms); G =
// column 2; SD = the Weights column when present ("PyCorrFit weight").
// Only the columns used are checked; fit and residual may hold anything.
// A "# Normalization" other than None is kept but noted: the amplitudes are
// then not the measured ones.
// Refuses: a file whose first line says "this is not correlation data",
// broken rows, no rows.
#pragma once

#include "import/curve.h"
#include "import/text_file.h"

bool looks_like_pycorrfit(const text_file& f);
void read_pycorrfit(const text_file& f, const read_options& opt, file_curves& out);
