// subspace_algebra's vector loops in AVX2 (subspace_avx2.h).
#include <cstddef>

#include "mem/subspace_avx2.h"

#if defined(KORVEL_HAVE_AVX2_FORM)

namespace subspace_avx2 {

namespace {

// The same sums, rows k in the lanes of vectors: curv is symmetric, so
// curv[k][l] = curv[l][k] and row l of curv holds column l of the rows
// k0 + 1 .. k0 + 8 NB side by side. Each term curv[k][l] dirs[mu][l] is a
// product of two floats, exact in double, so a float fused multiply-add
// adds it with the one rounding of the portable form's double sum rounded
// to float, except at a double-rounding tie (the double sum exactly halfway
// between two floats), as in the curvature sums (table_chi_square.h). The
// NB x M sums are independent chains, side by side so that the loop is not
// bound by the latency of one.
template <int M, int NB, bool whole>  // whole: all 8 NB rows exist (no masked load)
KORVEL_AVX2 void curvature_products_block(int n, int k0, const float* const (&d)[3], const fmat& curv, fmat& w) {
  const int rows = n - k0 < 8 * NB ? n - k0 : 8 * NB;
  const __m256i tail = avx2::first_lanes(rows - 8 * (NB - 1));  // lanes of the last vector in use
  const float* c0 = curv[1].data() + k0;  // rows of curv.cols() floats, one after the other
  const std::size_t stride = static_cast<std::size_t>(curv.cols());
  __m256 s[NB][M];
#pragma GCC unroll 4
  for (int b = 0; b < NB; ++b)
#pragma GCC unroll 3
    for (int mu = 0; mu < M; ++mu) s[b][mu] = _mm256_setzero_ps();
  for (int l = 0; l < n; ++l) {
    const float* c = c0 + static_cast<std::size_t>(l) * stride;
    __m256 dv[M];
#pragma GCC unroll 3
    for (int mu = 0; mu < M; ++mu) dv[mu] = _mm256_broadcast_ss(d[mu] + l);
#pragma GCC unroll 4
    for (int b = 0; b < NB; ++b) {
      const __m256 cv = whole || b < NB - 1 ? _mm256_loadu_ps(c + 8 * b) : _mm256_maskload_ps(c + 8 * b, tail);
#pragma GCC unroll 3
      for (int mu = 0; mu < M; ++mu) s[b][mu] = _mm256_fmadd_ps(cv, dv[mu], s[b][mu]);
    }
  }
  alignas(32) float out[8];
#pragma GCC unroll 4
  for (int b = 0; b < NB; ++b)
#pragma GCC unroll 3
    for (int mu = 0; mu < M; ++mu) {
      _mm256_store_ps(out, s[b][mu]);
      for (int i = 0; i < 8 && 8 * b + i < rows; ++i) w[mu + 1][k0 + 8 * b + i + 1] = out[i];
    }
}

template <int M>
KORVEL_AVX2 void curvature_products_m(int n, const fmat& dirs, const fmat& curv, fmat& w) {
  const float* d[3] = {dirs[1].data(), M > 1 ? dirs[2].data() : nullptr, M > 2 ? dirs[3].data() : nullptr};
  // 4 vectors of rows: 4 M sums, 4 + M more registers of the 16.
  for (int k0 = 0; k0 < n; k0 += 32) {
    if (n - k0 >= 32) {
      curvature_products_block<M, 4, true>(n, k0, d, curv, w);
      continue;
    }
    switch ((n - k0 + 7) / 8) {
      case 1: curvature_products_block<M, 1, false>(n, k0, d, curv, w); break;
      case 2: curvature_products_block<M, 2, false>(n, k0, d, curv, w); break;
      case 3: curvature_products_block<M, 3, false>(n, k0, d, curv, w); break;
      default: curvature_products_block<M, 4, false>(n, k0, d, curv, w); break;
    }
  }
}

}  // namespace

// division per element); returns how many were done (a multiple of 4).
KORVEL_AVX2 int divide_row(int n, float* r, double len) {
  const __m256d l = _mm256_set1_pd(len);
  int k = 0;
  for (; k + 4 <= n; k += 4)
    _mm_storeu_ps(r + k, _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtps_pd(_mm_loadu_ps(r + k)), l)));
  return k;
}

KORVEL_AVX2 void curvature_products(int n, int m, const fmat& dirs, const fmat& curv, fmat& w) {
  if (m == 3)
    curvature_products_m<3>(n, dirs, curv, w);
  else if (m == 2)
    curvature_products_m<2>(n, dirs, curv, w);
  else
    curvature_products_m<1>(n, dirs, curv, w);
}

}  // namespace subspace_avx2

#endif
