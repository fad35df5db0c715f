// jacobi: all eigenvalues and eigenvectors of a real symmetric matrix by the
// cyclic Jacobi method, with the thresholds of Press, Flannery, Teukolsky &
// Vetterling, Numerical Recipes in C, 1st ed. (1988), sec. 11.1, routine
// jacobi; in 32-bit floats.
//   a[1..n][1..n]  in/out  the symmetric matrix; only the part above the
//                          diagonal is read off the diagonal and changed: on
//                          return it is all 0, while the diagonal and the
//                          part below it keep their input values
//   n              in      order of the matrix (>= 1)
//   d[1..n]        out     eigenvalues, not sorted
//   v[1..n][1..n]  out     eigenvectors as columns: v[j][p] is component j
//                          of the eigenvector belonging to d[p]
//   nrot           out     number of rotations made (an int: a 16-bit count
//                          could wrap for large n)
// Sweeps 1-3 rotate only elements above 0.2 sm/n^2 (sm the sum of the
// off-diagonal magnitudes); from sweep 5 on, an element negligible against
// both diagonal elements is set to 0 without rotating. The only normal exit
// is sm = 0 at the start of a sweep. Not converged after 50 sweeps (for
// example a matrix holding a NaN): numeric_fatal("Too many iterations in
// routine JACOBI"), the program ends with status 3.
// Not checked: symmetry (the part below the diagonal is never read).
#pragma once

#include "numeric/arrays.h"

void jacobi(fmat& a, int n, fvec& d, fmat& v, int& nrot);

// jacobi with its two working vectors b[1..n] and z[1..n] (any content on
// entry, overwritten) given by the caller, so that it allocates nothing.
void jacobi(fmat& a, int n, fvec& d, fmat& v, int& nrot, fvec& b, fvec& z);
