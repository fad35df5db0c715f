// curvature_direction's sums in AVX2 (subspace_avx2.h).
#include <cstddef>

#include "mem/subspace_avx2.h"

#if defined(KORVEL_HAVE_AVX2_FORM)

namespace subspace_avx2 {

namespace {

// The same sums, rows i in the lanes of vectors: curv is symmetric, so row
// j of curv holds column j of the rows i0 + 1 .. i0 + 8 NB side by side. Per
// lane the arithmetic is that above: curv grads_j and grads_j f_j are both
// exact in double (products of two floats), so (curv grads_j) f_j and
// curv (grads_j f_j) are the same one rounding of the exact product, and
// us_j = grads_j f_j (uc_j = gradc_j f_j) is formed once per column. Each
// sum is kept as two double vectors (lanes 0..3, 4..7) holding float
// values: one rounding to float and back after every term. The 4 NB sums
// are independent chains, side by side so that the loop is not bound by
// the latency of one.
template <int NB, bool whole>  // whole: all 8 NB rows exist (no masked load)
KORVEL_AVX2 void curvature_sums_block(int n, int i0, const double* us, const double* uc, const fmat& curv, fvec& e,
                                      fvec& g) {
  const int rows = n - i0 < 8 * NB ? n - i0 : 8 * NB;
  const __m256i tail = avx2::first_lanes(rows - 8 * (NB - 1));  // lanes of the last vector in use
  const float* c0 = curv[1].data() + i0;  // rows of curv.cols() floats, one after the other
  const std::size_t stride = static_cast<std::size_t>(curv.cols());
  __m256d se[NB][2], sg[NB][2];
#pragma GCC unroll 4
  for (int b = 0; b < NB; ++b) se[b][0] = se[b][1] = sg[b][0] = sg[b][1] = _mm256_setzero_pd();
  for (int j = 0; j < n; ++j) {
    const float* c = c0 + static_cast<std::size_t>(j) * stride;
    const __m256d ds = _mm256_broadcast_sd(us + j), dc = _mm256_broadcast_sd(uc + j);
#pragma GCC unroll 4
    for (int b = 0; b < NB; ++b) {
      const __m256 cv = whole || b < NB - 1 ? _mm256_loadu_ps(c + 8 * b) : _mm256_maskload_ps(c + 8 * b, tail);
      const __m256d half[2] = {avx2::low_half(cv), avx2::high_half(cv)};
#pragma GCC unroll 2
      for (int h = 0; h < 2; ++h) {
        se[b][h] = avx2::add_round(se[b][h], _mm256_mul_pd(half[h], ds));
        sg[b][h] = avx2::add_round(sg[b][h], _mm256_mul_pd(half[h], dc));
      }
    }
  }
  alignas(32) float oe[8], og[8];
#pragma GCC unroll 4
  for (int b = 0; b < NB; ++b) {
    _mm256_store_ps(oe, _mm256_set_m128(_mm256_cvtpd_ps(se[b][1]), _mm256_cvtpd_ps(se[b][0])));
    _mm256_store_ps(og, _mm256_set_m128(_mm256_cvtpd_ps(sg[b][1]), _mm256_cvtpd_ps(sg[b][0])));
    for (int r = 0; r < 8 && 8 * b + r < rows; ++r) {
      e[i0 + 8 * b + r + 1] = oe[r];
      g[i0 + 8 * b + r + 1] = og[r];
    }
  }
}

}  // namespace

KORVEL_AVX2 void curvature_sums(int n, const fvec& f, const fmat& curv, const fvec& gradc, const fvec& grads,
                                     fvec& e, fvec& g, dvec& u) {
  // us_j at u[j], uc_j at u[n + j]
  for (int j = 1; j <= n; ++j) {
    u[j] = static_cast<double>(grads[j]) * f[j];
    u[n + j] = static_cast<double>(gradc[j]) * f[j];
  }
  const double* us = &u[1];
  const double* uc = us + n;
  for (int i0 = 0; i0 < n; i0 += 16) {
    if (n - i0 >= 16)
      curvature_sums_block<2, true>(n, i0, us, uc, curv, e, g);
    else if (n - i0 > 8)
      curvature_sums_block<2, false>(n, i0, us, uc, curv, e, g);
    else
      curvature_sums_block<1, false>(n, i0, us, uc, curv, e, g);
  }
}

}  // namespace subspace_avx2

#endif
