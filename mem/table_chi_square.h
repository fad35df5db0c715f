// table_chi_square: chi_square and chi_square_derivatives (chi_square.h)
// for the MEM step, from the kernel table and the step's workspace: the weights are
// formed once per step, the response of a position is read from
// w.resp (table_model with responses), and the curvature is summed
// with float fused multiply-adds in register tiles of 4 grid points by 24.
//
// Same sums, same order, same console reports. The chi-square is the same
// computation bit for bit. In the derivatives every term 2 rw resp (rw and
// resp floats, rw = resp w rounded to float) is exact in double;
// chi_square_derivatives adds it to the float sum in double and rounds the
// result to float, here one fused multiply-add rounds it once. The two
// differ only when the double sum lies exactly halfway between two floats
// while the exact sum does not (a double-rounding tie: about one addition
// in 10^9, none met in the tests or the runs checked): then this sum is the
// correctly rounded one, one unit in the last place from the other.
// Additions that cannot change a sum (every term >= 0 and below an eighth
// of a unit in its last place, for the rest of a set) are passed over; they
// leave the sum as it is in either rounding.
//
// Arguments as in chi_square.h; the sets, positions and ntot are the
// table's.
#pragma once

#include "mem/kernel_table.h"
#include "mem/step_work.h"
#include "numeric/arrays.h"

// w.wt[f] = 1/sigma^2 as a float for sigma > 0, else 0 (no message:
// the operations below report bad points where chi_square reports them).
void table_weights(const kernel_table& kt, step_work& w, const fvec& sigma);

// chi_square with the weights of table_weights and the model values of
// w.model (table_model; calc[f] is the value of f's position):
// chisq (out) is the 32-bit running sum of (expt - calc)^2 w over the
// positions fitstart[i]+1..npts[i]; a bad sigma is reported (with a key
// wait) at each call, as there.
void table_chi_square(const kernel_table& kt, const step_work& w, const i16vec& fitstart, const fvec& expt,
                      float& chisq, const fvec& sigma);

// chi_square_derivatives into curv[1..ma][1..ma] and gradc[1..ma] (both
// out, every element written: no zeroing needed) over the positions
// fitstart[i]..npts[i], from the model values and responses of table_model
// (with responses) and the weights of table_weights. Bad sigmas of that
// range are reported first, in point order, each with its key wait (the
// sums themselves print nothing).
void table_derivatives(const kernel_table& kt, step_work& w, const i16vec& fitstart, const fvec& expt, const fvec& amp,
                       const fvec& sigma, fmat& curv, fvec& gradc);
