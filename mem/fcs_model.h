// fcs_model: model autocorrelation G at every data point of every data set,
// and the response matrix, for the amplitude distribution amp[1..ma] on the
// grid of diffusion times tau[1..ma].
//
// Model: three-dimensional free diffusion through a Gaussian observation
// volume (Elson & Magde, Biopolymers 13 (1974) 1; Aragon & Pecora, J. Chem.
// Phys. 64 (1976) 1791), summed over the grid, times an optional triplet
// factor (Widengren, Mets & Rigler, J. Phys. Chem. 99 (1995) 13368):
//   G(t) = sum_k amp[k] / ((1 + t/tau_k) sqrt(1 + kstr^2 t/tau_k))
//          * ((1 - trip) + trip exp(-t/tautrip))
#pragma once

#include "numeric/arrays.h"

// Model constants of the parameter file.
//   kstr     coefficient of the axial term (enters squared)
//   trip     triplet fraction; exactly 0 switches the triplet factor off, any
//            other value (negative or above 1 included) is applied unchanged
//   tautrip  triplet time, same unit as time
struct fcs_constants {
  float kstr;
  float trip;
  float tautrip;
};

//   time[1..max npts]     in   lag times; the j-th point of EVERY set uses
//                              time[j], so all sets share one time axis
//   jx                    in   number of data sets
//   ma                    in   number of grid points (0 allowed: calc = 0)
//   npts[1..jx]           in   points per set; the sets lie end to end, set i
//                              at global points M_i+1 .. M_i+npts[i]
//                              (M_1 = 0), ntot = sum of npts
//   amp[1..ma]            in   amplitudes (read only; negatives allowed)
//   tau[1..ma]            in   grid of diffusion times, unit of time
//   calc[1..ntot]         out  model value at every global point
//   resp[1..ma][1..ntot]  out  term of grid point k at point f per unit
//                              amplitude (the kernel with the triplet factor)
//   model                 in   kstr, trip, tautrip
// Position 1 of every set is lag zero: calc = the sum of amp (time[1] is
// not read, no triplet factor) and the response column is all 1.
// From position 2 on, a grid point whose amplitude is exactly 0 has response
// 0. Every element of calc and resp is overwritten; nothing else is touched.
//
// Where the formula has no finite value the term is defined here (nothing
// infinite or not-a-number leaves the routine):
//   t = 0 at a position >= 2: the kernel and the triplet factor are 1, which
//     is the formula's value for every tau and tautrip, and its limit for a
//     grid value of 0 or a tautrip of 0 (where the formula reads 0/0);
//   tau = 0, t > 0: kernel 0 (the limit tau -> 0+);
//   tautrip = 0, trip != 0, t > 0: triplet factor 1 - trip (the limit);
//   no real, positive diffusion denominator (t at or beyond the pole -tau,
//     or a negative square-root argument, from a negative time or grid
//     value), or a term too large for a float: term and response 0.
// Not checked: array bounds beyond the asserts of the arrays.
void fcs_model(const fvec& time, int jx, int ma, const i16vec& npts, const fvec& amp, const fvec& tau,
               fvec& calc, fmat& resp, const fcs_constants& model);

// The diffusion denominator (t/tau + 1) sqrt(t kstr kstr / tau + 1), in
// double, exactly as fcs_model forms it (the kernel is its reciprocal).
double diffusion_denominator(double t, double tau, double kstr);

// One model term of fcs_model at a position >= 2: amp / denominator, stored
// as a float, times the triplet factor when trip != 0, stored as a float,
// with the special values listed above. resp = term / amp (amp != 0).
float fcs_term(float amp, double t, double tau, const fcs_constants& model);
