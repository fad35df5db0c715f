#include "mem/entropy.h"

#include <cmath>

#include "mem/avx2_util.h"
#include "mem/simd_dispatch.h"

namespace {
// Amplitudes at or below this (in absolute value) keep the caller's gradient.
constexpr double amp_floor = 1e-8;
}  // namespace

float metric_norm(int n, const fvec& f, const fvec& g) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double x = g[i];
    s += std::fabs(static_cast<double>(f[i])) * (x * x);  // x * x exact, as pow(x, 2.0)
  }
  return static_cast<float>(std::sqrt(s));
}

void entropy_gradient(int n, const fvec& f, fvec& grads, int stype) {
  float total = 0.0f;  // signed 32-bit sum
  for (int i = 1; i <= n; ++i) total += f[i];
  if (stype == 1 && !(total > 0.0f)) {
    total = 0.0f;  // 32-bit sum of |f_i|; > 0 whenever an element is used below
    for (int i = 1; i <= n; ++i) total += std::fabs(f[i]);
  }
  const double log_total = stype == 1 && total > 0.0f ? std::log(static_cast<double>(total)) : 0.0;
  for (int i = 1; i <= n; ++i) {
    const float a = std::fabs(f[i]);
    if (!(a > amp_floor)) continue;
    const double ad = a;
    switch (stype) {
      case 1: grads[i] = static_cast<float>(log_total - std::log(ad) - 1.0); break;
      case 2: grads[i] = static_cast<float>(-1.0 / ad); break;
      case 3: grads[i] = static_cast<float>(-0.5 / std::sqrt(ad)); break;
      default: break;
    }
  }
}

void elementwise_product(int n, const fvec& p, const fvec& q, fvec& out) {
  for (int i = 1; i <= n; ++i) out[i] = p[i] * q[i];  // one float product: exact rounding
}

namespace {

// e[i] = sum over j of curv[i][j] grads[j] f[j] and g[i] the same with
// gradc, each a 32-bit running sum over j in order, the product formed in
// double as (curv grads) f.
void curvature_sums_portable(int n, const fvec& f, const fmat& curv, const fvec& gradc, const fvec& grads,
                             fvec& e, fvec& g) {
  for (int i = 1; i <= n; ++i) {
    float se = 0.0f, sg = 0.0f;
    for (int j = 1; j <= n; ++j) {
      se = static_cast<float>(se + static_cast<double>(curv[i][j]) * grads[j] * f[j]);
      sg = static_cast<float>(sg + static_cast<double>(curv[i][j]) * gradc[j] * f[j]);
    }
    e[i] = se;
    g[i] = sg;
  }
}

#if defined(KORVEL_HAVE_AVX2_FORM)
// The same sums, eight rows i in the lanes of a vector (columns of 8 x 8
// blocks by transposition); per lane the arithmetic is that above. Each
// sum is kept as two double vectors (lanes 0..3, 4..7) holding float
// values: one rounding to float and back after every term.
KORVEL_AVX2 inline __m256d add_round(__m256d s, __m256d t) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(s, t)));
}

// One column j of the block: the terms (curv grads_j) f_j and
// (curv gradc_j) f_j of the eight rows, added to their sums.
KORVEL_AVX2 inline void add_column(__m256 cv, float gs, float gcj, float fj, __m256d& e_lo, __m256d& e_hi,
                                   __m256d& g_lo, __m256d& g_hi) {
  const __m256d ds = _mm256_set1_pd(gs), dc = _mm256_set1_pd(gcj), df = _mm256_set1_pd(fj);
  const __m256d lo = avx2::low_half(cv), hi = avx2::high_half(cv);
  e_lo = add_round(e_lo, _mm256_mul_pd(_mm256_mul_pd(lo, ds), df));
  e_hi = add_round(e_hi, _mm256_mul_pd(_mm256_mul_pd(hi, ds), df));
  g_lo = add_round(g_lo, _mm256_mul_pd(_mm256_mul_pd(lo, dc), df));
  g_hi = add_round(g_hi, _mm256_mul_pd(_mm256_mul_pd(hi, dc), df));
}

KORVEL_AVX2 void curvature_sums_avx2(int n, const fvec& f, const fmat& curv, const fvec& gradc, const fvec& grads,
                                     fvec& e, fvec& g) {
  const float* fs = &f[1];
  const float* gc = &gradc[1];
  const float* gr = &grads[1];
  for (int i0 = 0; i0 < n; i0 += 8) {
    const float* rows[8];
    for (int r = 0; r < 8; ++r) rows[r] = i0 + r < n ? curv[i0 + r + 1].data() : nullptr;
    __m256d e_lo = _mm256_setzero_pd(), e_hi = e_lo, g_lo = e_lo, g_hi = e_lo;
    for (int j0 = 0; j0 < n; j0 += 8) {
      const int nc = n - j0 < 8 ? n - j0 : 8;
      __m256 col[8];
      if (nc == 8 && i0 + 8 <= n) {
        avx2::load_columns8(rows, j0, col);
#pragma GCC unroll 8
        for (int c = 0; c < 8; ++c) add_column(col[c], gr[j0 + c], gc[j0 + c], fs[j0 + c], e_lo, e_hi, g_lo, g_hi);
      } else {
        avx2::load_columns(rows, j0, nc, col);
        for (int c = 0; c < nc; ++c) add_column(col[c], gr[j0 + c], gc[j0 + c], fs[j0 + c], e_lo, e_hi, g_lo, g_hi);
      }
    }
    alignas(32) float oe[8], og[8];
    _mm256_store_ps(oe, _mm256_set_m128(_mm256_cvtpd_ps(e_hi), _mm256_cvtpd_ps(e_lo)));
    _mm256_store_ps(og, _mm256_set_m128(_mm256_cvtpd_ps(g_hi), _mm256_cvtpd_ps(g_lo)));
    for (int r = 0; r < 8 && i0 + r < n; ++r) {
      e[i0 + r + 1] = oe[r];
      g[i0 + r + 1] = og[r];
    }
  }
}
#endif

}  // namespace

void curvature_direction(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                         const fvec& gradc, const fvec& grads, fvec& out) {
  if (n < 1) return;
  fvec e = vector(1, n), g = vector(1, n);
#if defined(KORVEL_HAVE_AVX2_FORM)
  if (simd_avx2())
    curvature_sums_avx2(n, f, curv, gradc, grads, e, g);
  else
#endif
    curvature_sums_portable(n, f, curv, gradc, grads, e, g);
  for (int i = 1; i <= n; ++i) {
    float ei = e[i] * f[i];  // float products and quotients: each rounded once
    float gi = g[i] * f[i];
    ei = grads_norm != 0.0f ? ei / grads_norm : 0.0f;
    gi = gradc_norm != 0.0f ? gi / gradc_norm : 0.0f;
    out[i] = ei - gi;
  }
  release_vector(g, 1, n);
  release_vector(e, 1, n);
}
