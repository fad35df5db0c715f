// The AVX2 forms of the search subspace's vector loops: the directions'
// lengths and curvature products (subspace_algebra_avx2.cpp, beside
// subspace_algebra.cpp) and the curvature direction's sums
// (entropy_avx2.cpp, beside entropy.cpp). Each does the arithmetic of its
// portable form on every element in the same order; the form is chosen at
// run time (simd_dispatch.h).
#pragma once

#include "mem/avx2_util.h"
#include "numeric/arrays.h"

#if defined(KORVEL_HAVE_AVX2_FORM)
namespace subspace_avx2 {

// r[k] = static_cast<float>(r[k] / len) four at a time (the same double
// division per element); returns how many were done (a multiple of 4).
KORVEL_AVX2 int divide_row(int n, float* r, double len);

// w[mu][k] = sum over l of curv[k][l] dirs[mu][l], mu = 1..m (1..3), the
// sums of project_subspace's curv e_mu (curv symmetric: row l is read for
// column l).
KORVEL_AVX2 void curvature_products(int n, int m, const fmat& dirs, const fmat& curv, fmat& w);

// The two curvature sums of curvature_direction: e[i] = sum_j curv[i][j]
// grads_j f_j, g[i] the same with gradc, i = 1..n; u[1..2n] scratch.
KORVEL_AVX2 void curvature_sums(int n, const fvec& f, const fmat& curv, const fvec& gradc, const fvec& grads,
                                fvec& e, fvec& g, dvec& u);

}  // namespace subspace_avx2
#endif
