#include "mem/table_chi_square.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "mem/table_chi_square_avx2.h"
#include "mem/mem_messages.h"
#include "mem/simd_dispatch.h"
#include "platform/console.h"

namespace {

// Smallest amplitude whose grid point enters the derivatives.
constexpr double amp_floor = 1e-8;

void report_bad_sigma(int f, float sigma) {
  console_printf(mem_msg::bad_sigma, f, static_cast<double>(sigma));
  console_wait_key();
}

// The derivative points in order, with -d, reporting bad sigmas.
void derivative_points(const kernel_table& kt, step_work& w, const i16vec& fitstart, const fvec& expt, const fvec& sigma) {
  w.nfit = 0;
  if (kt.ntot < 1) return;
  // Rows from element 1, indexed from 0 (f and n count from 0 here).
  const float* e = &expt[1];
  const float* sg = &sigma[1];
  const float* wt = &w.wt[1];
  const float* model = &w.model[w.model_base];
  int* fit_f = &w.fit_f[1];
  int* fit_j = &w.fit_j[1];
  int* fit_last = &w.fit_last[1];
  float* fit_w = &w.fit_w[1];
  float* negd = &w.negd[1];
  int n = 0, f = 0;
  for (int i = 1; i <= kt.jx; ++i) {
    const int first = n;
    const int start = fitstart[i];
    for (int j = 1; j <= kt.npts[i]; ++j, ++f) {
      if (j < start) continue;
      if (!(sg[f] > 0.0f)) report_bad_sigma(f + 1, sg[f]);
      fit_f[n] = f + 1;
      fit_j[n] = j;
      fit_w[n] = wt[f];
      negd[n] = -static_cast<float>(static_cast<double>(e[f]) - model[j - 1]);  // the model of position j
      ++n;
    }
    for (int m = first; m < n; ++m) fit_last[m] = n;
  }
  w.nfit = n;
}

// a2 of the pair of groups p (grid points 8 p + 1 .. 8 p + 8) at every
// point: rw = resp w (float), 2 rw = rw + rw; 0 for grid points that take
// no part.
void fill_pair_portable(step_work& w, int p) {
  float* a2 = &w.a2[w.a2_base];
  for (int i = 1; i <= w.nfit; ++i) {
    const float wt = w.fit_w[i];
    for (int r = 0; r < pair; ++r) {
      const int k = pair * p + r + 1;
      const float rw = w.resp[resp_index(w, w.fit_j[i], k)] * wt;  // one float product: the rounding of resp w
      a2[static_cast<std::size_t>(i - 1) * pair + r] = w.part[k] == 1 ? rw + rw : 0.0f;
    }
  }
}

// curv[l][k] = curv[k][l] for l < k: the upper triangle from the lower.
void mirror_portable(fmat& curv, int ma) {
  for (int k = 2; k <= ma; ++k)
    for (int l = 1; l < k; ++l) curv[l][k] = curv[k][l];
}

void sums_portable(const kernel_table& kt, step_work& w, fmat& curv, fvec& gradc) {
  const int ma = kt.ma, nfit = w.nfit;
  const float* a2 = &w.a2[w.a2_base];
  for (int g = 0; g < w.ngroups; ++g) {
    if (!group_takes_part(w, g)) {
      zero_rows(curv, gradc, ma, g);
      continue;
    }
    if (g % 2 == 0 || !group_takes_part(w, g - 1)) fill_pair_portable(w, g / 2);  // not yet filled
    const int lane0 = rows * (g % 2);  // the group's first lane in the pair's a2
    for (int r = 0; r < rows && rows * g + r + 1 <= ma; ++r) {
      float s = 0.0f;
      for (int i = 1; i <= nfit; ++i) s = std::fma(a2[(i - 1) * pair + lane0 + r], w.negd[i], s);
      gradc[rows * g + r + 1] = w.part[rows * g + r + 1] == 1 ? s : 0.0f;
    }
    const int ncols = group_columns(g, ma);
    for (int r = 0; r < rows && rows * g + r + 1 <= ma; ++r) {
      const int k = rows * g + r + 1;
      for (int l = 1; l <= ncols && l <= k; ++l) {
        float s = 0.0f;
        for (int i = 1; i <= nfit; ++i)
          s = std::fma(a2[(i - 1) * pair + lane0 + r], w.resp[resp_index(w, w.fit_j[i], l)], s);
        curv[k][l] = w.part[k] == 1 ? s : 0.0f;
      }
    }
  }
  mirror_portable(curv, ma);
}


}  // namespace

void table_weights(const kernel_table& kt, step_work& w, const fvec& sigma) {
  if (kt.ntot < 1) return;
  const float* sg = &sigma[1];
  float* wt = &w.wt[1];
  for (int f = 0; f < kt.ntot; ++f) {
    const double s = sg[f];
    wt[f] = sg[f] > 0.0f ? static_cast<float>(1.0 / (s * s)) : 0.0f;
  }
}

void table_chi_square(const kernel_table& kt, const step_work& work, const i16vec& fitstart, const fvec& expt, float& chisq,
                      const fvec& sigma) {
  chisq = 0.0f;
  if (kt.ntot < 1) return;
  const float* wt = &work.wt[1];
  const float* model = &work.model[work.model_base];
  const float* e = &expt[1];
  chisq = 0.0f;  // 32-bit running sum, stored after every point
  int f = 0;
  for (int i = 1; i <= kt.jx; ++i) {
    const int n = kt.npts[i];
    const int first = fitstart[i] > 0 ? fitstart[i] : 0;  // positions first+1..n take part
    for (int j = first + 1; j <= n; ++j) {
      const int g = f + j - 1;  // zero-based global point
      if (!(sigma[g + 1] > 0.0f)) report_bad_sigma(g + 1, sigma[g + 1]);
      const double w = wt[g];
      const double d = static_cast<float>(static_cast<double>(e[g]) - model[j - 1]);
      chisq = static_cast<float>(chisq + d * d * w);
    }
    f += n;
  }
}

void table_derivatives(const kernel_table& kt, step_work& w, const i16vec& fitstart, const fvec& expt, const fvec& amp,
                       const fvec& sigma, fmat& curv, fvec& gradc) {
  derivative_points(kt, w, fitstart, expt, sigma);
  for (int k = 1; k <= w.ma_pad; ++k) w.part[k] = k <= kt.ma && amp[k] > amp_floor ? 1 : 0;
#if defined(KORVEL_HAVE_AVX2_FORM)
  if (simd_avx2()) {
    // The shortcut of tile needs every term >= 0 and finite: weights and
    // responses (the triplet factor >= 0) finite, and a2 = 2 resp w finite,
    // for which 2 rmax wmax (rounded up) below FLT_MAX suffices.
    float wmax = 0.0f;
    for (int f = 1; f <= kt.ntot; ++f) wmax = w.wt[f] > wmax ? w.wt[f] : wmax;
    const float rmax = chi_square_avx2::chunk_maxima(w);
    const bool skip = kt.tpositive && wmax <= FLT_MAX && rmax <= FLT_MAX &&
                      2.0 * rmax * wmax * (1.0 + 0x1p-20) <= FLT_MAX;
    if (skip) chi_square_avx2::suffix_maxima(&w.bound_r[w.bound_r_base], w.chunks_pad, w);
    chi_square_avx2::sums(kt, w, skip, curv, gradc);
    return;
  }
#endif
  sums_portable(kt, w, curv, gradc);
}
