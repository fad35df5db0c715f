// direction_scratch: the working arrays of curvature_direction (entropy.h)
// and project_subspace (subspace_algebra.h) for vectors of n elements.
// Given one, neither allocates; the MEM step keeps one in its workspace.
// No result depends on what an earlier call left in it.
#pragma once

#include "numeric/arrays.h"

struct direction_scratch {
  fvec e, g;  // [1..n] the two curvature sums of curvature_direction
  dvec u;     // [1..2n] grads f and gradc f, in double, of its vector form
  fmat cw;    // [1..3][1..n] curv e_mu of project_subspace
};

// Working arrays for n elements (n < 1: room for one).
inline direction_scratch new_direction_scratch(int n) {
  const int m = n > 0 ? n : 1;
  direction_scratch w;
  w.e = vector(1, m);
  w.g = vector(1, m);
  w.u = dvector(1, 2 * m);
  w.cw = matrix(1, 3, 1, m);
  return w;
}
