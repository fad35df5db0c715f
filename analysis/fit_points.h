// fit_points: the points of a run that enter chi-square, with the kernel
// rows, weights and measured values there, in double precision; and the
// misfit, its gradient and its curvature B = A^T W A built from them. The
// statistics of a result (maxent_stats) and the classic solution (classic)
// work on this, after the cycles.
//
// The points are those chi_square uses: in every set the positions after
// fitstart (all of them when fitstart <= 0), and of those only the points
// with sigma > 0 (a point with sigma not > 0 has no weight in the fit).
//
// The kernel row of a point is the model term of fcs_model per unit
// amplitude, computed in double from the same formula: the diffusion kernel
// 1 / ((1 + t/tau) sqrt(1 + kstr^2 t/tau)) times the triplet factor
// (1 - trip) + trip exp(-t/tautrip) when trip != 0; 1 at position 1 of a
// set (lag zero). Where the formula has no finite value the kernel takes the
// values fcs_model gives its terms (t = 0: 1; tau = 0, t > 0: 0; tautrip = 0,
// t > 0: factor 1 - trip; no real positive denominator, or a value beyond
// the float range: 0), so the rows are those of the engine's response
// matrix up to the engine's rounding to float.
#pragma once

#include "mem/fcs_model.h"
#include "mem/kernel_table.h"
#include "numeric/arrays.h"

struct fit_points {
  int n = 0;   // fitted points
  int ma = 0;  // grid points
  dmat a;      // [1..n][1..ma] kernel rows
  dvec w;      // [1..n] weights 1/sigma^2
  dvec d;      // [1..n] measured values
};

// Kernel of grid value tau at lag t (a position >= 2 of its set).
double kernel_value(double t, double tau, const fcs_constants& model);

// Collects the fitted points of the run.
//   time[1..max npts]     in   lag times, one axis for all sets
//   jx, npts[1..jx]       in   sets and their point counts, laid end to end
//   fitstart[1..jx]       in   working fit start of every set
//   expt, sigma[1..ntot]  in   measured values and their sd
//   ma, tau[1..ma]        in   the grid
//   model                 in   kstr, trip, tautrip
//   fp                    out  every field allocated and filled
void build_fit_points(const fvec& time, int jx, const i16vec& npts, const i16vec& fitstart, const fvec& expt,
                      const fvec& sigma, int ma, const fvec& tau, const fcs_constants& model, fit_points& fp);

// The same points with their rows from the run's kernel table
// (kernel_at of kernel_table.h, the values above without fcs_model's
// float-range guard), which must have been built for this run's time, npts,
// tau and model. A run uses this one; the one above serves where there is
// no table.
//   kt                    in   the kernel table of the run (ma, jx, npts, ntot)
//   fitstart, expt, sigma in   as above
void build_fit_points(const kernel_table& kt, const i16vec& fitstart, const fvec& expt, const fvec& sigma,
                      fit_points& fp);

// Divides every weight by s > 0: every sigma times sqrt(s).
void scale_weights(fit_points& fp, double s);

// chi-square of f[1..ma]: sum over the points of w (A f - d)^2 (a total).
double fit_chi_square(const fit_points& fp, const dvec& f);

// g[1..ma] (out) = A^T W (A f - d), the gradient of chi-square / 2; also
// returns the chi-square total of f (one pass over the points for both).
double fit_gradient(const fit_points& fp, const dvec& f, dvec& g);

// b[1..ma][1..ma] (out, allocated by the caller) = A^T W A, the curvature
// of chi-square / 2, both triangles.
void normal_matrix(const fit_points& fp, dmat& b);
