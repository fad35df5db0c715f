// The vector routines of build_subspace as first written: every sum a
// single loop in its order, the squares by pow. The engine's own routines
// (subspace_algebra.h, entropy.h) form the same sums side by side and
// vectorised, with the same roundings; these are the measure the tests
// compare them with. build_subspace_reference is build_subspace on them,
// the subspace of mem_step_reference. Contracts as there. Not linked into
// the program.
#pragma once

#include "mem/build_subspace.h"
#include "numeric/arrays.h"

subspace build_subspace_reference(int ma, const fvec& amp, const fvec& gradc, const fvec& grads, const fmat& curv,
                                  float chisq_start);

void normalise_directions_reference(int n, int m, fmat& dirs);
void project_subspace_reference(int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc,
                                const fvec& grads, fvec& sdir, fvec& cdir, fmat& gsub, fmat& msub);
float metric_norm_reference(int n, const fvec& f, const fvec& g);
void curvature_direction_reference(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                                   const fvec& gradc, const fvec& grads, fvec& out);
