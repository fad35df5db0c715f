// The small linear algebra of the MEM search subspace: unit directions,
// projections of the gradients and the curvature onto them, ordering of
// three values and the smallest element of a vector. The eigen-solver of the
// subspace is jacobi (jacobi.h).
//
// dirs[1..m][1..n] holds one direction per row (m = 3 or 2, n = ma).
// Sums marked 32-bit are stored as floats after every term.
#pragma once

#include "mem/direction_scratch.h"
#include "numeric/arrays.h"

// Divides every row 1..m (m <= 3, asserted) of dirs (in/out) by its Euclidean length
// sqrt(sum_k dirs[mu][k]^2), the sum in double (not the amplitude metric).
// A row of length 0 has no direction and is left as it is (all zeros); the
// subspace builder then finds it degenerate.
void normalise_directions(int n, int m, fmat& dirs);

// With e_mu row mu of dirs (mu, nu = 1..m), all 32-bit running sums over k:
//   sdir[mu] = e_mu . grads          cdir[mu] = e_mu . gradc
//   gsub[mu][nu] = e_mu . e_nu       msub[mu][nu] = e_nu . (curv e_mu)
// sdir, cdir [1..m], gsub, msub [1..m][1..m]: out (zeroed first).
//   curv[1..n][1..n], gradc[1..n], grads[1..n]: in; curv symmetric (as the
//   step's curvature is), which the vector form relies on: it reads row l
//   for column l
// curv e_mu is formed first in a scratch vector (32-bit sums over l, each
// term, a product of two floats, added by a float fused multiply-add: the
// double sum rounded to float except at a double-rounding tie).
void project_subspace(int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc, const fvec& grads,
                      fvec& sdir, fvec& cdir, fmat& gsub, fmat& msub);

// project_subspace with its scratch vectors in w.cw (new_direction_scratch(n)):
// allocates nothing.
void project_subspace(int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc, const fvec& grads,
                      fvec& sdir, fvec& cdir, fmat& gsub, fmat& msub, direction_scratch& w);

// idx[1..3] (out) = the indices of x[1..3] in descending order of value; of
// equal values the lower index comes first. Decided by >= and < tests of
// x1 with x2, then x3; a NaN fails every test and lands where they lead.
void order_three(const fvec& x, lvec& idx);

// The smallest of v[1..n]; n >= 1 (asserted).
float vector_min(int n, const fvec& v);
