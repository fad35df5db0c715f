#include "mem/subspace_algebra.h"

#include <cassert>
#include <cmath>

#include "mem/avx2_util.h"
#include "mem/simd_dispatch.h"

void normalise_directions(int n, int m, fmat& dirs) {
  for (int mu = 1; mu <= m; ++mu) {
    double s = 0.0;
    for (int k = 1; k <= n; ++k) {
      const double x = dirs[mu][k];
      s += x * x;  // exact: a float squared has at most 48 bits (pow(x, 2.0) gives the same)
    }
    s = std::sqrt(s);
    if (s == 0.0) continue;  // zero row: nothing to scale, and 0/0 would follow
    for (int k = 1; k <= n; ++k) dirs[mu][k] = static_cast<float>(dirs[mu][k] / s);
  }
}

namespace {

// w[mu][k] = sum over l of curv[k][l] dirs[mu][l], mu = 1..m, each a 32-bit
// running sum over l in order (every term exact in double, the sum rounded
// to float after each).
void curvature_products_portable(int n, int m, const fmat& dirs, const fmat& curv, fmat& w) {
  for (int mu = 1; mu <= m; ++mu) {
    const float* d = dirs[mu].data();
    for (int k = 1; k <= n; ++k) {
      const float* c = curv[k].data();
      float s = 0.0f;
      for (int l = 0; l < n; ++l) s = static_cast<float>(s + static_cast<double>(c[l]) * d[l]);
      w[mu][k] = s;
    }
  }
}

#if defined(KORVEL_HAVE_AVX2_FORM)
// The same sums, eight rows k in the lanes of a vector and two such blocks
// side by side (2 M independent sums under way, in registers); the columns
// of 8 x 8 blocks of curv come from transpositions. Per lane the sequence
// of double additions and float roundings is that of the portable form.
template <int M>
KORVEL_AVX2 void curvature_products_avx2(int n, const fmat& dirs, const fmat& curv, fmat& w) {
  const float* d[3] = {dirs[1].data(), M > 1 ? dirs[2].data() : nullptr, M > 2 ? dirs[3].data() : nullptr};
  for (int k0 = 0; k0 < n; k0 += 16) {
    const float* rows_a[8];
    const float* rows_b[8];
    for (int i = 0; i < 8; ++i) {
      rows_a[i] = k0 + i < n ? curv[k0 + i + 1].data() : nullptr;
      rows_b[i] = k0 + 8 + i < n ? curv[k0 + 8 + i + 1].data() : nullptr;
    }
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, b0 = a0, b1 = a0, b2 = a0;
    for (int l0 = 0; l0 < n; l0 += 8) {
      const int nc = n - l0 < 8 ? n - l0 : 8;
      __m256 ca[8], cb[8];
      avx2::load_columns(rows_a, l0, nc, ca);
      avx2::load_columns(rows_b, l0, nc, cb);
      for (int j = 0; j < nc; ++j) {
        const __m256d alo = avx2::low_half(ca[j]), ahi = avx2::high_half(ca[j]);
        const __m256d blo = avx2::low_half(cb[j]), bhi = avx2::high_half(cb[j]);
        __m256d dj = _mm256_set1_pd(d[0][l0 + j]);
        a0 = avx2::add_rounded(a0, _mm256_mul_pd(alo, dj), _mm256_mul_pd(ahi, dj));
        b0 = avx2::add_rounded(b0, _mm256_mul_pd(blo, dj), _mm256_mul_pd(bhi, dj));
        if (M > 1) {
          dj = _mm256_set1_pd(d[1][l0 + j]);
          a1 = avx2::add_rounded(a1, _mm256_mul_pd(alo, dj), _mm256_mul_pd(ahi, dj));
          b1 = avx2::add_rounded(b1, _mm256_mul_pd(blo, dj), _mm256_mul_pd(bhi, dj));
        }
        if (M > 2) {
          dj = _mm256_set1_pd(d[2][l0 + j]);
          a2 = avx2::add_rounded(a2, _mm256_mul_pd(alo, dj), _mm256_mul_pd(ahi, dj));
          b2 = avx2::add_rounded(b2, _mm256_mul_pd(blo, dj), _mm256_mul_pd(bhi, dj));
        }
      }
    }
    const __m256 res[2][3] = {{a0, a1, a2}, {b0, b1, b2}};
    alignas(32) float out[8];
    for (int b = 0; b < 2; ++b)
      for (int mu = 0; mu < M; ++mu) {
        _mm256_store_ps(out, res[b][mu]);
        for (int i = 0; i < 8 && k0 + 8 * b + i < n; ++i) w[mu + 1][k0 + 8 * b + i + 1] = out[i];
      }
  }
}
#endif

}  // namespace

void project_subspace(int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc, const fvec& grads,
                      fvec& sdir, fvec& cdir, fmat& gsub, fmat& msub) {
  assert(m >= 1 && m <= 3);
  // Every sum below is a 32-bit running sum over k (or l) in order; the
  // independent sums are formed side by side, which changes none of them.
  float sd[3] = {}, cd[3] = {}, gs[3][3] = {};
  const float* d[3] = {dirs[1].data(), m >= 2 ? dirs[2].data() : nullptr, m >= 3 ? dirs[3].data() : nullptr};
  for (int k = 1; k <= n; ++k) {
    for (int mu = 0; mu < m; ++mu) {
      const double e = d[mu][k - 1];
      sd[mu] = static_cast<float>(sd[mu] + e * grads[k]);
      cd[mu] = static_cast<float>(cd[mu] + e * gradc[k]);
      for (int nu = 0; nu < m; ++nu) gs[mu][nu] = static_cast<float>(gs[mu][nu] + e * d[nu][k - 1]);
    }
  }
  // w[mu] = curv e_mu.
  fmat w = matrix(1, m, 1, n > 0 ? n : 1);
#if defined(KORVEL_HAVE_AVX2_FORM)
  if (simd_avx2()) {
    if (m == 3)
      curvature_products_avx2<3>(n, dirs, curv, w);
    else if (m == 2)
      curvature_products_avx2<2>(n, dirs, curv, w);
    else
      curvature_products_avx2<1>(n, dirs, curv, w);
  } else
#endif
    curvature_products_portable(n, m, dirs, curv, w);
  float ms[3][3] = {};
  for (int l = 1; l <= n; ++l)
    for (int mu = 0; mu < m; ++mu) {
      const float wl = w[mu + 1][l];
      for (int nu = 0; nu < m; ++nu) ms[mu][nu] = static_cast<float>(ms[mu][nu] + static_cast<double>(d[nu][l - 1]) * wl);
    }
  for (int mu = 1; mu <= m; ++mu) {
    sdir[mu] = sd[mu - 1];
    cdir[mu] = cd[mu - 1];
    for (int nu = 1; nu <= m; ++nu) {
      gsub[mu][nu] = gs[mu - 1][nu - 1];
      msub[mu][nu] = ms[mu - 1][nu - 1];
    }
  }
  release_matrix(w, 1, m, 1, n > 0 ? n : 1);
}

void order_three(const fvec& x, ivec& idx) {
  const float x1 = x[1], x2 = x[2], x3 = x[3];
  int a, b, c;
  if (x1 >= x2) {
    if (x1 >= x3) {
      if (x2 >= x3) a = 1, b = 2, c = 3;
      else a = 1, b = 3, c = 2;
    } else {
      a = 3, b = 1, c = 2;
    }
  } else if (x2 >= x3) {
    if (x1 >= x3) a = 2, b = 1, c = 3;
    else a = 2, b = 3, c = 1;
  } else {
    a = 3, b = 2, c = 1;
  }
  idx[1] = static_cast<std::int16_t>(a);
  idx[2] = static_cast<std::int16_t>(b);
  idx[3] = static_cast<std::int16_t>(c);
}

float vector_min(int n, const fvec& v) {
  assert(n >= 1);
  float m = v[1];
  for (int i = 2; i <= n; ++i)
    if (v[i] < m) m = v[i];
  return m;
}
