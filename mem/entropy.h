// The entropy gradient and the vector primitives from which the MEM step
// forms its search directions in the metric given by the amplitudes
// (Skilling & Bryan, Mon. Not. R. Astr. Soc. 211 (1984) 111, sec. 3: search
// directions f.grad C, f.grad S and the curvature direction).
//
// All vectors are one-based, elements 1..n, 32-bit floats; in the MEM step
// n = ma and the metric f is the current amplitude vector. No routine
// changes its inputs other than its output vector.
#pragma once

#include "mem/direction_scratch.h"
#include "numeric/arrays.h"

// Length of g in the metric f: sqrt(sum_i |f_i| g_i^2), the sum in double,
// returned as a float. Negative amplitudes weigh like positive ones.
float metric_norm(int n, const fvec& f, const fvec& g);

// Entropy gradient at |f_i| by the form stype, written into grads[1..n]
// (in/out) for every element with |f_i| > 1e-8:
//   stype 1: ln F - ln|f_i| - 1     (S = -sum f ln(f/F), total F held fixed)
//   stype 2: -1/|f_i|               (S = -sum ln f)
//   stype 3: -0.5/sqrt(|f_i|)       (S = -sum sqrt f)
// F = sum_i f_i, a signed 32-bit sum. Elements with |f_i| <= 1e-8, and every
// element when stype is not 1, 2 or 3, keep the caller's value (the MEM step
// zeroes grads first). Form 1 with F <= 0 (negative amplitudes outweighing
// the rest): ln F does not exist, and the total is taken over |f_i| instead,
// the same measure the forms use for each element; the result stays finite.
void entropy_gradient(int n, const fvec& f, fvec& grads, int stype);

// out_i = p_i q_i for i = 1..n, stored as floats (out may be p or q).
void elementwise_product(int n, const fvec& p, const fvec& q, fvec& out);

// The third search direction:
//   out = f (curv (f grads)) / grads_norm - f (curv (f gradc)) / gradc_norm
// (element-wise products), the change of the chi-square gradient along the
// entropy direction minus that along the chi-square direction, each scaled
// by its metric length.
//   gradc_norm, grads_norm  in  metric lengths of gradc and grads (metric_norm)
//   curv[1..n][1..n]        in  chi-square curvature, symmetric (the vector
//                               form reads row j for column j)
// The inner sums over j are 32-bit running sums. A length of 0 means that
// gradient vanishes wherever f does not, so its part is 0 (its sums are 0
// and the quotient would read 0/0); the other part is kept.
void curvature_direction(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                         const fvec& gradc, const fvec& grads, fvec& out);

// curvature_direction with its working arrays w (new_direction_scratch(n)):
// allocates nothing.
void curvature_direction(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                         const fvec& gradc, const fvec& grads, fvec& out, direction_scratch& w);
