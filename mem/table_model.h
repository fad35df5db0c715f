// table_model: fcs_model from the kernel table. The amplitude-free kernel
// is looked up instead of recomputed, and each term is the amplitude times
// the stored reciprocal of the denominator, where that is known to round to
// the same float as the quotient fcs_model forms; elsewhere it is that
// quotient. Model values and responses equal those of fcs_model bit for bit.
//
// Why the product is safe: with K = 1/den rounded to double, q = a K rounded
// to double differs from the double quotient a/den by at most 3 units in
// its last place. Two doubles that close round to different floats only if
// a float rounding boundary (a point halfway between two floats) lies
// between them. Such a boundary has the low 29 significand bits 1000...0,
// so when q's low 29 bits are further than 8 from that pattern (and q lies
// well inside the normal float range) the float of q is the float of a/den.
// Otherwise the term is recomputed by the division. The response
// term / amp is the float division: fcs_model divides in double and rounds
// to float, and for two floats that double rounding cannot change the
// quotient's float.
#pragma once

#include "mem/kernel_table.h"
#include "mem/step_work.h"
#include "numeric/arrays.h"

// Evaluates amp[1..ma] on the table's grid and time axis:
//   w.model   out  the model value at every position 1..npos
//                  (spread_model gives calc[1..ntot])
//   w.resp    out  when with_resp: the response of every grid point at
//                  every position (rows 1..npos), 0 past ma
// equal to fcs_model's calc[f] and resp[k][f] at any point f of that
// position. Uses w.row_kind and amp_d as scratch; w is kt's workspace
// (build_step_work).
void table_model(const kernel_table& kt, step_work& w, const fvec& amp, bool with_resp);

// calc[f] = the model value of f's position (in w.model), f = 1..ntot.
void spread_model(const kernel_table& kt, const step_work& w, fvec& calc);

// Whether q (a double of normal float size) might round to a different
// float than a double within 3 units in its last place of it.
bool near_float_boundary(double q);
