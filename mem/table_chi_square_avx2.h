// The curvature and gradient of table_derivatives (table_chi_square.h) in
// AVX2 (table_chi_square_avx2.cpp), and the layout both forms share. The
// form is chosen at run time (simd_dispatch.h); both give the same bits.
#pragma once

#include "mem/avx2_util.h"
#include "mem/kernel_table.h"
#include "mem/step_work.h"
#include "numeric/arrays.h"

constexpr int rows = 4;  // grid points per group (the rows of a tile)
constexpr int pair = 8;  // grid points per pair of groups (one vector of a2)

// Whether some grid point of group g (0-based: points 4 g + 1 .. 4 g + 4)
// takes part in the derivatives.
inline bool group_takes_part(const step_work& w, int g) {
  for (int r = 1; r <= rows; ++r)
    if (w.part[rows * g + r] == 1) return true;
  return false;
}

// Rows and gradient of group g set to 0 (a group that takes no part).
inline void zero_rows(fmat& curv, fvec& gradc, int ma, int g) {
  for (int r = 1; r <= rows; ++r) {
    const int k = rows * g + r;
    if (k > ma) break;
    gradc[k] = 0.0f;
    for (int l = 1; l <= k; ++l) curv[k][l] = 0.0f;
  }
}

// Columns needed by group g: 1 .. min(4 g + 4, ma), in vectors of 8.
inline int group_columns(int g, int ma) { return rows * g + rows < ma ? rows * g + rows : ma; }

#if defined(KORVEL_HAVE_AVX2_FORM)
namespace chi_square_avx2 {

// The largest response of every chunk at every position (chunk_max) and
// per derivative point (bound_r); returns the largest of all.
KORVEL_AVX2 float chunk_maxima(step_work& w);

// Suffix maxima within each set: row i of rowsv (nfit rows of n floats, n a
// multiple of 8) becomes the largest of rows i..the set's last.
KORVEL_AVX2 void suffix_maxima(float* rowsv, int n, const step_work& w);

// curv[1..ma][1..ma] and gradc[1..ma] (out) from the derivative points,
// responses and weights in w; skip: the shortcut may be taken.
KORVEL_AVX2 void sums(const kernel_table& kt, step_work& w, bool skip, fmat& curv, fvec& gradc);

}  // namespace chi_square_avx2
#endif
