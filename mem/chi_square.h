// chi_square, chi_square_derivatives: the misfit of the model values calc
// against the measured values expt, and its gradient and curvature with
// respect to the amplitudes (the model is linear in the amplitudes, so the
// curvature is exactly 2 R W R^T restricted to the points named below; see
// e.g. Press et al., Numerical Recipes in C, 1st ed. (1988), sec. 14.4).
//
// Common arguments (sets laid end to end as in fcs_model):
//   jx                    in   number of data sets
//   npts[1..jx]           in   points per set; set i holds the global points
//                              M_i+1 .. M_i+npts[i], position j = f - M_i
//   fitstart[1..jx]       in   per set, the (reduced) fit start
//   expt[1..ntot]         in   measured values
//   calc[1..ntot]         in   model values (fcs_model)
//   sigma[1..ntot]        in   standard deviation of every point
// Weight of a point: w = 1/sigma^2 (stored as float) when sigma > 0. A point
// with sigma not > 0 (zero, negative, not a number) gets weight 0; when it is
// reached inside the routine's fitted range the console shows
// "\nCheck sigma[%d]=%f, which is wrong!" (global point, sigma) and one key
// press is awaited, at every call. Nothing else is checked.
#pragma once

#include "numeric/arrays.h"

// chisq (out) = sum over the positions fitstart[i]+1 .. npts[i] of every set
// of (expt - calc)^2 w: a total, not per point. 32-bit running sum in point
// order. Positions 1..fitstart[i] are left out (fitstart <= 0: all points).
void chi_square(int jx, const i16vec& npts, const i16vec& fitstart, const fvec& expt, const fvec& calc,
                float& chisq, const fvec& sigma);

// Adds into gradc[1..ma] and curv[1..ma][1..ma] (the caller zeroes them;
// two calls without zeroing double every element), over the positions
// fitstart[i] .. npts[i] of every set (one point more than chi_square):
//   gradc[k]   += sum_f 2 (calc - expt) resp[k][f] w
//   curv[k][l] += sum_f 2 resp[k][f] resp[l][f] w      for l <= k
// only for grid points with amp[k] > 1e-8 (signed: zero and negative
// amplitudes add nothing). Then the lower triangle is copied into the upper,
// so curv[k][l] (k >= l) is filled when amp of the larger index k passes.
//   ma                    in   number of grid points
//   resp[1..ma][1..ntot]  in   response matrix (fcs_model)
//   amp[1..ma]            in   amplitudes, for the 1e-8 test only
void chi_square_derivatives(int jx, int ma, const i16vec& npts, const i16vec& fitstart, const fvec& expt,
                            const fvec& calc, const fmat& resp, fmat& curv, fvec& gradc, const fvec& amp,
                            const fvec& sigma);
