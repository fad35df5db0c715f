// build_subspace: the small quadratic problem of one MEM step. Three search
// directions in amplitude space (Skilling & Bryan, Mon. Not. R. Astr. Soc.
// 211 (1984) 111, sec. 3.2: f grad C, f grad S and the curvature direction)
// are made orthonormal, rotated until the chi-square curvature is (nearly)
// diagonal among them, reduced to two when nearly dependent, and ranked by
// the lowest chi-square each could reach on its own.
#pragma once

#include <cstdint>

#include "mem/direction_scratch.h"
#include "numeric/arrays.h"

// The record one MEM step works with. Arrays are sized for three directions.
struct subspace {
  std::int16_t ndir = 3;  // directions in use: 3, or 2 after the drop rule
  fmat dirs;              // [1..3][1..ma] one direction per row; rows 1..ndir
                          //   valid, each of unit Euclidean length (or all 0)
  fvec cdir;              // [1..3] direction . gradc (chi-square slope)
  fvec sdir;              // [1..3] direction . grads (entropy slope)
  fmat gsub;              // [1..3][1..3] metric of the directions (working)
  fmat msub;              // [1..3][1..3] curvature among the directions (working)
  fvec lam;               // [1..3] chi-square curvature along each direction
  fvec cmin;              // [1..3] lowest chi-square of the direction's model
  lvec order;               // [1..3] indices by descending cmin, ties keep the
                          //   lower index first; order[ndir] is the best
  std::int16_t nuse = 1;  // directions combined: order[ndir], order[ndir-1], ...
  i16vec usable;            // [1..3] 1: the direction has a finite positive
                          //   curvature; 0: degenerate (see below) or unused
  std::int16_t passes = 0;  // rotation passes made (1..20), for diagnostics
};

// A record with its arrays allocated for ma amplitudes and set to 0.
subspace new_subspace(int ma);

// The working arrays of build_subspace, for ma amplitudes: allocated once
// (new_subspace_scratch), they let a step build its subspace without
// allocating. No result depends on what an earlier call left in them.
struct subspace_scratch {
  fvec row;       // [1..ma] one direction as it is formed
  fvec geig;      // [1..3] metric eigenvalues
  fmat evec;      // [1..3][1..3] eigenvectors of the latest jacobi
  fmat rotated;   // [1..3][1..ma] the directions after a rotation
  lvec order;       // [1..3] metric eigenvalues ranked (the drop rule)
  fvec jb, jz;    // [1..3] jacobi's working vectors
  direction_scratch dir;  // of curvature_direction and project_subspace
};
subspace_scratch new_subspace_scratch(int ma);

// Fills a new record for the amplitudes amp[1..ma], the chi-square gradient
// gradc[1..ma] and curvature curv[1..ma][1..ma], the entropy gradient
// grads[1..ma] and the chi-square chisq_start at the start of the step
// (a total over the fitted points). Changes none of its inputs.
//   1. Directions amp*gradc, amp*grads, curvature_direction; unit length;
//      project; jacobi of the metric gsub.
//   2. Up to 20 passes: rotate by the latest eigenvectors (first pass: those
//      of gsub, making the directions orthogonal; then those of msub); on
//      the first pass only, drop the direction of the smallest metric
//      eigenvalue when it is below 1/100 of the largest (ndir = 2); unit
//      length, project again; stop when every |msub[mu][nu]| below the
//      diagonal is below min_mu msub[mu][mu] / 10000, after a last jacobi of
//      msub giving lam. The directions are not rotated by that last one.
//   3. cmin[mu] = chisq_start - 0.5 cdir^2 / lam. A value not > 0 is
//      reported ("\ni=%d val[i]=%f Problem here! Negative value for cmin.\n")
//      and taken as 0. cmin[3] = 0 when ndir is 2. order = order_three(cmin);
//      a direction joins the best when its cmin exceeds the best one by less
//      than a tenth of the best (none joins a best cmin of 0).
// Degenerate directions: a direction whose curvature lam is not a finite
// positive number (a zero row, or rounding in a subspace without curvature)
// has no quadratic minimum, and its cmin would be infinite or not a number.
// It is marked usable = 0 and reports cmin = FLT_MAX, without a message:
// "reaches nothing", so it sorts as the worst direction, never becomes the
// best while any direction is usable, and never joins the best one. A
// direction that is usable has a finite cmin >= 0 and lam > 0.
// A jacobi that does not converge ends the program.
subspace build_subspace(int ma, const fvec& amp, const fvec& gradc, const fvec& grads, const fmat& curv,
                        float chisq_start);

// The vector routines build_subspace forms its directions and their
// projections with. build_subspace uses the engine's own (entropy.h,
// subspace_algebra.h); the step as first written passes its single-loop
// forms, so that the two differ in those sums and nowhere else.
// The two that need working arrays get those of subspace_scratch.
struct subspace_routines {
  float (*metric_norm)(int n, const fvec& f, const fvec& g);
  void (*curvature_direction)(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                              const fvec& gradc, const fvec& grads, fvec& out, direction_scratch& w);
  void (*normalise_directions)(int n, int m, fmat& dirs);
  void (*project_subspace)(int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc, const fvec& grads,
                           fvec& sdir, fvec& cdir, fmat& gsub, fmat& msub, direction_scratch& w);
};

// build_subspace with the routines r.
subspace build_subspace_with(const subspace_routines& r, int ma, const fvec& amp, const fvec& gradc,
                             const fvec& grads, const fmat& curv, float chisq_start);

// build_subspace (the engine's routines) into s, a record of new_subspace(ma)
// (out: every field set as build_subspace sets it, whatever s held), with
// the working arrays w of new_subspace_scratch(ma). Allocates nothing.
void build_subspace_in(int ma, const fvec& amp, const fvec& gradc, const fvec& grads, const fmat& curv,
                       float chisq_start, subspace& s, subspace_scratch& w);

// build_subspace_in with the routines r.
void build_subspace_in_with(const subspace_routines& r, int ma, const fvec& amp, const fvec& gradc,
                            const fvec& grads, const fmat& curv, float chisq_start, subspace& s,
                            subspace_scratch& w);

// Step 3 of build_subspace on its own: from ndir, cdir and lam of s, sets
// cmin[1..3] and usable[1..3] (with the messages); cmin[3] = 0 and
// usable[3] = 0 when ndir is 2.
void direction_minima(subspace& s, float chisq_start);

// The ranking of step 3 on its own: from ndir and cmin of s, sets order and
// nuse. With b = order[ndir] the best direction, order[ndir-1] joins it when
// cmin[order[ndir-1]] - cmin[b] < cmin[b]/10, and with ndir 3 order[1] joins
// (nuse 3) when cmin[order[1]] - cmin[b] < cmin[b]/10.
void rank_directions(subspace& s);
