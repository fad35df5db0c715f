#include "mem/entropy.h"

#include <cmath>
#include <cstddef>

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

KORVEL_AVX2 void curvature_sums_avx2(int n, const fvec& f, const fmat& curv, const fvec& gradc, const fvec& grads,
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
#endif

}  // namespace

void curvature_direction(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                         const fvec& gradc, const fvec& grads, fvec& out) {
  if (n < 1) return;
  direction_scratch w = new_direction_scratch(n);
  curvature_direction(n, gradc_norm, grads_norm, f, curv, gradc, grads, out, w);
}

void curvature_direction(int n, float gradc_norm, float grads_norm, const fvec& f, const fmat& curv,
                         const fvec& gradc, const fvec& grads, fvec& out, direction_scratch& w) {
  if (n < 1) return;
  fvec& e = w.e;
  fvec& g = w.g;
#if defined(KORVEL_HAVE_AVX2_FORM)
  if (simd_avx2())
    curvature_sums_avx2(n, f, curv, gradc, grads, e, g, w.u);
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
}
