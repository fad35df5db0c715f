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
// The same sums, eight rows i in the lanes of a vector and two such blocks
// side by side (four independent sums under way, in registers; columns of
// 8 x 8 blocks by transposition); per lane the arithmetic is that above.
KORVEL_AVX2 void curvature_sums_avx2(int n, const fvec& f, const fmat& curv, const fvec& gradc, const fvec& grads,
                                     fvec& e, fvec& g) {
  for (int i0 = 0; i0 < n; i0 += 16) {
    const float* rows_a[8];
    const float* rows_b[8];
    for (int r = 0; r < 8; ++r) {
      rows_a[r] = i0 + r < n ? curv[i0 + r + 1].data() : nullptr;
      rows_b[r] = i0 + 8 + r < n ? curv[i0 + 8 + r + 1].data() : nullptr;
    }
    __m256 ea = _mm256_setzero_ps(), ga = ea, eb = ea, gb = ea;
    for (int j0 = 0; j0 < n; j0 += 8) {
      const int nc = n - j0 < 8 ? n - j0 : 8;
      __m256 ca[8], cb[8];
      avx2::load_columns(rows_a, j0, nc, ca);
      avx2::load_columns(rows_b, j0, nc, cb);
      for (int c = 0; c < nc; ++c) {
        const int j = j0 + c + 1;
        const __m256d fs = _mm256_set1_pd(grads[j]), fc = _mm256_set1_pd(gradc[j]), fj = _mm256_set1_pd(f[j]);
        const __m256d alo = avx2::low_half(ca[c]), ahi = avx2::high_half(ca[c]);
        const __m256d blo = avx2::low_half(cb[c]), bhi = avx2::high_half(cb[c]);
        ea = avx2::add_rounded(ea, _mm256_mul_pd(_mm256_mul_pd(alo, fs), fj), _mm256_mul_pd(_mm256_mul_pd(ahi, fs), fj));
        eb = avx2::add_rounded(eb, _mm256_mul_pd(_mm256_mul_pd(blo, fs), fj), _mm256_mul_pd(_mm256_mul_pd(bhi, fs), fj));
        ga = avx2::add_rounded(ga, _mm256_mul_pd(_mm256_mul_pd(alo, fc), fj), _mm256_mul_pd(_mm256_mul_pd(ahi, fc), fj));
        gb = avx2::add_rounded(gb, _mm256_mul_pd(_mm256_mul_pd(blo, fc), fj), _mm256_mul_pd(_mm256_mul_pd(bhi, fc), fj));
      }
    }
    const __m256 res_e[2] = {ea, eb}, res_g[2] = {ga, gb};
    alignas(32) float oe[8], og[8];
    for (int b = 0; b < 2; ++b) {
      _mm256_store_ps(oe, res_e[b]);
      _mm256_store_ps(og, res_g[b]);
      for (int r = 0; r < 8 && i0 + 8 * b + r < n; ++r) {
        e[i0 + 8 * b + r + 1] = oe[r];
        g[i0 + 8 * b + r + 1] = og[r];
      }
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
