#include "mem/subspace_algebra.h"

#include <cassert>
#include <cstddef>
#include <cmath>

#include "mem/subspace_avx2.h"
#include "mem/simd_dispatch.h"


void normalise_directions(int n, int m, fmat& dirs) {
  // The rows' sums side by side (independent: each keeps its order).
  assert(m <= 3);
  double s[3] = {};
  float* d[3] = {};
  for (int mu = 0; mu < m; ++mu) d[mu] = dirs[mu + 1].data();
  for (int k = 0; k < n; ++k)
    for (int mu = 0; mu < m; ++mu) {
      const double x = d[mu][k];
      s[mu] += x * x;  // exact: a float squared has at most 48 bits (pow(x, 2.0) gives the same)
    }
  for (int mu = 0; mu < m; ++mu) {
    const double len = std::sqrt(s[mu]);
    if (len == 0.0) continue;  // zero row: nothing to scale, and 0/0 would follow
    int k = 0;
#if defined(KORVEL_HAVE_AVX2_FORM)
    if (simd_avx2()) k = subspace_avx2::divide_row(n, d[mu], len);
#endif
    for (; k < n; ++k) d[mu][k] = static_cast<float>(d[mu][k] / len);
  }
}

namespace {

// w[mu][k] = sum over l of curv[k][l] dirs[mu][l], mu = 1..m, each a 32-bit
// running sum over l in order, every term (exact in double) added by a float
// fused multiply-add: the double sum rounded to float, but for
// double-rounding ties (see the vector form below).
void curvature_products_portable(int n, int m, const fmat& dirs, const fmat& curv, fmat& w) {
  for (int mu = 1; mu <= m; ++mu) {
    const float* d = dirs[mu].data();
    for (int k = 1; k <= n; ++k) {
      const float* c = curv[k].data();
      float s = 0.0f;
      for (int l = 0; l < n; ++l) s = std::fma(c[l], d[l], s);
      w[mu][k] = s;
    }
  }
}


}  // namespace

namespace {

// The sums of project_subspace other than curv e_mu, for M directions,
// side by side (independent sums: the order within each is unchanged).
template <int M>
void direction_sums(int n, const float* const (&d)[3], const fvec& gradc, const fvec& grads, const fmat& w,
                    float (&sd)[3], float (&cd)[3], float (&gs)[3][3], float (&ms)[3][3]) {
  const float* gc = &gradc[1];
  const float* gr = &grads[1];
  for (int k = 0; k < n; ++k)
    for (int mu = 0; mu < M; ++mu) {
      const double e = d[mu][k];
      sd[mu] = static_cast<float>(sd[mu] + e * gr[k]);
      cd[mu] = static_cast<float>(cd[mu] + e * gc[k]);
      // e_mu e_nu is exact either way round: gs[nu][mu] gets the same sum.
      for (int nu = mu; nu < M; ++nu) gs[mu][nu] = static_cast<float>(gs[mu][nu] + e * d[nu][k]);
    }
  for (int mu = 1; mu < M; ++mu)
    for (int nu = 0; nu < mu; ++nu) gs[mu][nu] = gs[nu][mu];
  const float* wr[3] = {w[1].data(), M > 1 ? w[2].data() : nullptr, M > 2 ? w[3].data() : nullptr};
  for (int l = 0; l < n; ++l)
    for (int mu = 0; mu < M; ++mu) {
      const float wl = wr[mu][l];
      for (int nu = 0; nu < M; ++nu) ms[mu][nu] = static_cast<float>(ms[mu][nu] + static_cast<double>(d[nu][l]) * wl);
    }
}

}  // namespace

void project_subspace(int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc, const fvec& grads,
                      fvec& sdir, fvec& cdir, fmat& gsub, fmat& msub) {
  direction_scratch scratch = new_direction_scratch(n);
  project_subspace(n, m, dirs, curv, gradc, grads, sdir, cdir, gsub, msub, scratch);
}

void project_subspace(int n, int m, const fmat& dirs, const fmat& curv, const fvec& gradc, const fvec& grads,
                      fvec& sdir, fvec& cdir, fmat& gsub, fmat& msub, direction_scratch& scratch) {
  assert(m >= 1 && m <= 3);
  // w[mu] = curv e_mu.
  fmat& w = scratch.cw;
#if defined(KORVEL_HAVE_AVX2_FORM)
  if (simd_avx2())
    subspace_avx2::curvature_products(n, m, dirs, curv, w);
  else
#endif
    curvature_products_portable(n, m, dirs, curv, w);
  // Every other sum is a 32-bit running sum over k (or l) in order; the
  // independent sums are formed side by side, which changes none of them.
  float sd[3] = {}, cd[3] = {}, gs[3][3] = {}, ms[3][3] = {};
  const float* d[3] = {dirs[1].data(), m >= 2 ? dirs[2].data() : nullptr, m >= 3 ? dirs[3].data() : nullptr};
  if (n > 0) {
    if (m == 3)
      direction_sums<3>(n, d, gradc, grads, w, sd, cd, gs, ms);
    else if (m == 2)
      direction_sums<2>(n, d, gradc, grads, w, sd, cd, gs, ms);
    else
      direction_sums<1>(n, d, gradc, grads, w, sd, cd, gs, ms);
  }
  for (int mu = 1; mu <= m; ++mu) {
    sdir[mu] = sd[mu - 1];
    cdir[mu] = cd[mu - 1];
    for (int nu = 1; nu <= m; ++nu) {
      gsub[mu][nu] = gs[mu - 1][nu - 1];
      msub[mu][nu] = ms[mu - 1][nu - 1];
    }
  }
}

void order_three(const fvec& x, lvec& idx) {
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
  idx[1] = a;
  idx[2] = b;
  idx[3] = c;
}

float vector_min(int n, const fvec& v) {
  assert(n >= 1);
  float m = v[1];
  for (int i = 2; i <= n; ++i)
    if (v[i] < m) m = v[i];
  return m;
}
