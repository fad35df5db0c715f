#include "mem/table_chi_square.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "mem/avx2_util.h"
#include "mem/mem_messages.h"
#include "mem/simd_dispatch.h"
#include "platform/console.h"

namespace {

// Smallest amplitude whose grid point enters the derivatives.
constexpr double amp_floor = 1e-8;
constexpr int rows = 4;  // grid points per group (the rows of a tile)

void report_bad_sigma(int f, float sigma) {
  console_printf(mem_msg::bad_sigma, f, static_cast<double>(sigma));
  console_wait_key();
}

float model_at(const kernel_table& kt, int f) { return kt.work.model[kt.work.model_base + kt.pos[f] - 1]; }

// The derivative points in order, with -d, reporting bad sigmas.
void derivative_points(kernel_table& kt, const ivec& fitstart, const fvec& expt, const fvec& sigma) {
  step_work& w = kt.work;
  int n = 0, f = 0;
  for (int i = 1; i <= kt.jx; ++i) {
    const int first = n + 1;
    for (int j = 1; j <= kt.npts[i]; ++j) {
      ++f;
      if (j < fitstart[i]) continue;
      if (!(sigma[f] > 0.0f)) report_bad_sigma(f, sigma[f]);
      ++n;
      w.fit_f[n] = static_cast<std::int16_t>(f);
      w.fit_j[n] = static_cast<std::int16_t>(j);
      w.fit_w[n] = w.wt[f];
      w.negd[n] = -static_cast<float>(static_cast<double>(expt[f]) - model_at(kt, f));
    }
    for (int m = first; m <= n; ++m) w.fit_last[m] = static_cast<std::int16_t>(n);
  }
  w.nfit = n;
}

bool group_takes_part(const step_work& w, int g) {
  for (int r = 1; r <= rows; ++r)
    if (w.part[rows * g + r] == 1) return true;
  return false;
}

// part[k], and a2 of every group and point: rw = resp w (float),
// 2 rw = rw + rw; 0 for grid points that take no part.
void fill_a2_portable(kernel_table& kt) {
  step_work& w = kt.work;
  const int nfit = w.nfit;
  float* a2 = &w.a2[w.a2_base];
  for (int i = 1; i <= nfit; ++i) {
    const float wt = w.fit_w[i];
    for (int k = 1; k <= w.ma_pad; ++k) {
      const float rw = w.resp[resp_index(w, w.fit_j[i], k)] * wt;  // one float product: the rounding of resp w
      a2[(static_cast<std::size_t>((k - 1) / rows) * nfit + (i - 1)) * rows + (k - 1) % rows] =
          w.part[k] == 1 ? rw + rw : 0.0f;
    }
  }
}

// curv[l][k] = curv[k][l] for l < k: the upper triangle from the lower.
void mirror_portable(fmat& curv, int ma) {
  for (int k = 2; k <= ma; ++k)
    for (int l = 1; l < k; ++l) curv[l][k] = curv[k][l];
}

// The lower-triangle entries (k, l0 + 1 .. l0 + n) of row k from s[0..n-1];
// a row that takes no part is 0, as chi_square_derivatives leaves it.
void store_row(fmat& curv, const step_work& w, int k, int l0, int n, const float* s) {
  for (int c = 0; c < n; ++c) {
    const int l = l0 + c + 1;
    if (l > k) break;
    curv[k][l] = w.part[k] == 1 ? s[c] : 0.0f;
  }
}

void zero_rows(fmat& curv, fvec& gradc, int ma, int g) {
  for (int r = 1; r <= rows; ++r) {
    const int k = rows * g + r;
    if (k > ma) break;
    gradc[k] = 0.0f;
    for (int l = 1; l <= k; ++l) curv[k][l] = 0.0f;
  }
}

// Columns needed by group g: 1 .. min(4 g + 4, ma), in vectors of 8.
int group_columns(int g, int ma) { return rows * g + rows < ma ? rows * g + rows : ma; }

void sums_portable(kernel_table& kt, fmat& curv, fvec& gradc) {
  const step_work& w = kt.work;
  const int ma = kt.ma, nfit = w.nfit;
  for (int g = 0; g < w.ngroups; ++g) {
    if (!group_takes_part(w, g)) {
      zero_rows(curv, gradc, ma, g);
      continue;
    }
    const float* a2 = &w.a2[w.a2_base + static_cast<std::size_t>(g) * nfit * rows];
    for (int r = 0; r < rows && rows * g + r + 1 <= ma; ++r) {
      float s = 0.0f;
      for (int i = 1; i <= nfit; ++i) s = std::fma(a2[(i - 1) * rows + r], w.negd[i], s);
      gradc[rows * g + r + 1] = w.part[rows * g + r + 1] == 1 ? s : 0.0f;
    }
    const int ncols = group_columns(g, ma);
    for (int r = 0; r < rows && rows * g + r + 1 <= ma; ++r) {
      const int k = rows * g + r + 1;
      for (int l = 1; l <= ncols && l <= k; ++l) {
        float s = 0.0f;
        for (int i = 1; i <= nfit; ++i) s = std::fma(a2[(i - 1) * rows + r], w.resp[resp_index(w, w.fit_j[i], l)], s);
        curv[k][l] = w.part[k] == 1 ? s : 0.0f;
      }
    }
  }
  mirror_portable(curv, ma);
}

#if defined(KORVEL_HAVE_AVX2_FORM)

// fill_a2_portable, eight grid points (two groups) at a time.
KORVEL_AVX2 float hmax(__m128 x) {
  x = _mm_max_ps(x, _mm_movehl_ps(x, x));
  return _mm_cvtss_f32(_mm_max_ss(x, _mm_shuffle_ps(x, x, 1)));
}

KORVEL_AVX2 float hmin(__m256 v) {
  __m128 x = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  x = _mm_min_ps(x, _mm_movehl_ps(x, x));
  return _mm_cvtss_f32(_mm_min_ss(x, _mm_shuffle_ps(x, x, 1)));
}

// fill_a2_portable, eight grid points (two groups) at a time, point after
// point; returns the largest a2 of all. Also bound_a (before the suffix
// maxima): for every point and group, at least the largest a2 of the group
// there, from the largest response of the group at the point's position
// (2 w resp rounds to at most that times 1 + 2^-23; the margin covers it and
// the small absolute term covers results below the normal range).
KORVEL_AVX2 float fill_a2_avx2(kernel_table& kt) {
  step_work& w = kt.work;
  constexpr int chunk = step_work::resp_chunk;
  const int nfit = w.nfit;
  const std::int16_t* part = &w.part[1];
  const std::int16_t* fit_j = &w.fit_j[1];
  const float* resp = &w.resp[w.resp_base];
  float* a2 = &w.a2[w.a2_base];
  __m256 top = _mm256_setzero_ps();
  for (int k = 0; k < w.ma_pad; k += 8) {
    const __m256i p = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(part + k)));
    if (_mm256_testz_si256(p, p)) continue;  // no grid point of the two groups takes part: no tile reads them
    const __m256 keep = _mm256_castsi256_ps(_mm256_cmpgt_epi32(p, _mm256_setzero_si256()));
    const float* rc = resp + static_cast<std::size_t>(k / chunk) * w.npos * chunk + k % chunk;
    float* lo_out = a2 + static_cast<std::size_t>(k / rows) * nfit * rows;
    float* hi_out = lo_out + static_cast<std::size_t>(nfit) * rows;
    const float* fit_w = &w.fit_w[1];
    for (int i = 0; i < nfit; ++i) {
      const __m256 wt = _mm256_broadcast_ss(fit_w + i);
      const __m256 rw = _mm256_mul_ps(_mm256_loadu_ps(rc + static_cast<std::size_t>(fit_j[i] - 1) * chunk), wt);
      const __m256 v = _mm256_and_ps(_mm256_add_ps(rw, rw), keep);
      top = _mm256_max_ps(top, v);
      _mm_storeu_ps(lo_out + static_cast<std::size_t>(i) * rows, _mm256_castps256_ps128(v));
      _mm_storeu_ps(hi_out + static_cast<std::size_t>(i) * rows, _mm256_extractf128_ps(v, 1));
    }
  }
  // bound_a[i][g] = (largest resp of group g at position j_i) 2 w_i, with
  // the margins; the group maxima per position first.
  float* ba = &w.bound_a[w.bound_a_base];
  float* gm = &w.group_max[w.group_max_base];
  for (int j = 0; j < w.npos; ++j) {
    float* row = gm + static_cast<std::size_t>(j) * w.ga_pad;
    for (int g = w.ngroups; g < w.ga_pad; ++g) row[g] = 0.0f;
    for (int k = 0; k < w.ma_pad; k += 8) {  // two groups: the largest of each 128-bit half
      const __m256 v = _mm256_loadu_ps(resp + (static_cast<std::size_t>(k / chunk) * w.npos + j) * chunk + k % chunk);
      __m256 m = _mm256_max_ps(v, _mm256_permute_ps(v, _MM_SHUFFLE(1, 0, 3, 2)));
      m = _mm256_max_ps(m, _mm256_permute_ps(m, _MM_SHUFFLE(2, 3, 0, 1)));
      row[k / rows] = _mm256_cvtss_f32(m);
      row[k / rows + 1] = _mm_cvtss_f32(_mm256_extractf128_ps(m, 1));
    }
  }
  const __m256 margin = _mm256_set1_ps(1.0f + 0x1p-20f), floor = _mm256_set1_ps(0x1p-126f);
  for (int i = 0; i < nfit; ++i) {
    const float wi = w.fit_w[i + 1];
    const __m256 tw = _mm256_set1_ps(wi + wi);
    const float* row = gm + static_cast<std::size_t>(fit_j[i] - 1) * w.ga_pad;
    float* out = ba + static_cast<std::size_t>(i) * w.ga_pad;
    for (int g = 0; g < w.ga_pad; g += 8)
      _mm256_storeu_ps(out + g,
                       _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(row + g), tw), margin), floor));
  }
  return hmax(_mm_max_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1)));
}

// The largest response of every chunk at every position (chunk_max) and
// per point (bound_r); returns the largest of all.
KORVEL_AVX2 float chunk_maxima_avx2(kernel_table& kt) {
  step_work& w = kt.work;
  constexpr int chunk = step_work::resp_chunk;
  const float* resp = &w.resp[w.resp_base];
  float* cm = &w.chunk_max[w.chunk_max_base];
  float* br = &w.bound_r[w.bound_r_base];
  __m256 top = _mm256_setzero_ps();
  for (int j = 0; j < w.npos; ++j)
    for (int c = 0; c < w.chunks_pad; ++c) {
      if (c >= w.nchunks) {
        cm[static_cast<std::size_t>(j) * w.chunks_pad + c] = 0.0f;
        continue;
      }
      const float* r = resp + (static_cast<std::size_t>(c) * w.npos + j) * chunk;
      const __m256 m = _mm256_max_ps(_mm256_max_ps(_mm256_loadu_ps(r), _mm256_loadu_ps(r + 8)), _mm256_loadu_ps(r + 16));
      top = _mm256_max_ps(top, m);
      cm[static_cast<std::size_t>(j) * w.chunks_pad + c] =
          hmax(_mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1)));
    }
  for (int i = 0; i < w.nfit; ++i)
    for (int c = 0; c < w.chunks_pad; ++c)
      br[static_cast<std::size_t>(i) * w.chunks_pad + c] =
          cm[static_cast<std::size_t>(w.fit_j[i + 1] - 1) * w.chunks_pad + c];
  return hmax(_mm_max_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1)));
}

// Suffix maxima within each set: row i becomes the largest of rows i..the
// set's last (rows of n floats, n a multiple of 8).
KORVEL_AVX2 void suffix_maxima(float* rowsv, int n, const step_work& w) {
  for (int i = w.nfit - 2; i >= 0; --i) {
    if (w.fit_last[i + 1] == i + 1) continue;  // the last point of its set
    float* a = rowsv + static_cast<std::size_t>(i) * n;
    const float* b = a + n;
    for (int c = 0; c < n; c += 8) _mm256_storeu_ps(a + c, _mm256_max_ps(_mm256_loadu_ps(a + c), _mm256_loadu_ps(b + c)));
  }
}

// The sums of one tile (see tile) over points i0..i1-1 (zero-based), in
// place; returns the smallest of them, for the shortcut's test. On its own
// (not inlined) so that the 12 sums, 3 response vectors and the broadcast a2
// have the 16 vector registers to themselves.
template <int V>
KORVEL_AVX2 __attribute__((noinline)) float tile_points(__m256 (&s)[rows][3], const float* a2, const float* resp,
                                                        const std::int16_t* fit_j, int i0, int i1) {
  __m256 s00 = s[0][0], s01 = s[0][1], s02 = s[0][2], s10 = s[1][0], s11 = s[1][1], s12 = s[1][2];
  __m256 s20 = s[2][0], s21 = s[2][1], s22 = s[2][2], s30 = s[3][0], s31 = s[3][1], s32 = s[3][2];
  for (int i = i0; i < i1; ++i) {
    const float* a = a2 + static_cast<std::size_t>(i) * rows;
    const float* rp = resp + static_cast<std::size_t>(fit_j[i] - 1) * step_work::resp_chunk;
    const __m256 b0 = _mm256_loadu_ps(rp);
    const __m256 b1 = V > 1 ? _mm256_loadu_ps(rp + 8) : b0;
    const __m256 b2 = V > 2 ? _mm256_loadu_ps(rp + 16) : b0;
    __m256 q = _mm256_broadcast_ss(a);
    s00 = _mm256_fmadd_ps(q, b0, s00);
    if (V > 1) s01 = _mm256_fmadd_ps(q, b1, s01);
    if (V > 2) s02 = _mm256_fmadd_ps(q, b2, s02);
    q = _mm256_broadcast_ss(a + 1);
    s10 = _mm256_fmadd_ps(q, b0, s10);
    if (V > 1) s11 = _mm256_fmadd_ps(q, b1, s11);
    if (V > 2) s12 = _mm256_fmadd_ps(q, b2, s12);
    q = _mm256_broadcast_ss(a + 2);
    s20 = _mm256_fmadd_ps(q, b0, s20);
    if (V > 1) s21 = _mm256_fmadd_ps(q, b1, s21);
    if (V > 2) s22 = _mm256_fmadd_ps(q, b2, s22);
    q = _mm256_broadcast_ss(a + 3);
    s30 = _mm256_fmadd_ps(q, b0, s30);
    if (V > 1) s31 = _mm256_fmadd_ps(q, b1, s31);
    if (V > 2) s32 = _mm256_fmadd_ps(q, b2, s32);
  }
  s[0][0] = s00, s[0][1] = s01, s[0][2] = s02;
  s[1][0] = s10, s[1][1] = s11, s[1][2] = s12;
  s[2][0] = s20, s[2][1] = s21, s[2][2] = s22;
  s[3][0] = s30, s[3][1] = s31, s[3][2] = s32;
  __m256 m = _mm256_min_ps(_mm256_min_ps(s00, s10), _mm256_min_ps(s20, s30));  // the smallest sum
  if (V > 1) m = _mm256_min_ps(m, _mm256_min_ps(_mm256_min_ps(s01, s11), _mm256_min_ps(s21, s31)));
  if (V > 2) m = _mm256_min_ps(m, _mm256_min_ps(_mm256_min_ps(s02, s12), _mm256_min_ps(s22, s32)));
  return hmin(m);
}

// One tile: the 4 rows of group g (broadcast from a2) times V vectors of 8
// columns of one response chunk (resp: the chunk's position 1), summed over
// the points in order by fused multiply-adds; s[r][v] holds row r, columns
// 8 v .. 8 v + 7 of the chunk, from init (0, or +inf in lanes whose
// element is not wanted).
//
// The shortcut: every term is >= 0 here (skip is false otherwise), so every
// sum only grows. At the start of every 32 points of a set, when the bound
// ba[i] br[i] of all the set's terms still to come is below 2^-27 times the
// smallest sum of the tile, each of them is below an eighth of a unit in
// the last place of its sum and leaves it as it is (in a fused multiply-add
// as in a double sum rounded to float): the rest of the set is passed over.
template <int V>
KORVEL_AVX2 void tile(const float* a2, const float* resp, const std::int16_t* fit_j, const std::int16_t* fit_last,
                      int nfit, const float* ba, int ba_stride, const float* br, int br_stride, bool skip,
                      const float (&init)[rows][step_work::resp_chunk], __m256 (&s)[rows][3]) {
  for (int r = 0; r < rows; ++r)
    for (int v = 0; v < 3; ++v) s[r][v] = _mm256_load_ps(init[r] + 8 * v);
  constexpr int check_every = 32;
  float smallest = 0.0f;  // of the tile's sums so far (0 before the first points)
  int i = 0;
  while (i < nfit) {
    const int last = fit_last[i] - 1;  // zero-based last point of the set
    if (skip) {
      const double bound = static_cast<double>(ba[static_cast<std::size_t>(i) * ba_stride]) *
                           br[static_cast<std::size_t>(i) * br_stride];  // exact: two floats
      if (bound < static_cast<double>(smallest) * 0x1p-27) {
        i = last + 1;
        continue;
      }
    }
    const int stop = i + check_every <= last + 1 ? i + check_every : last + 1;
    smallest = tile_points<V>(s, a2, resp, fit_j, i, stop);
    i = stop;
  }
}

// curv[l][k] = curv[k][l] for l < k, by 8 x 8 blocks: each block below the
// diagonal is transposed into its place above it.
KORVEL_AVX2 void mirror_avx2(fmat& curv, int ma) {
  const int full = ma / 8;  // whole blocks
  for (int bi = 1; bi < full; ++bi)
    for (int bj = 0; bj < bi; ++bj) {
      __m256 v[8];
      for (int r = 0; r < 8; ++r) v[r] = _mm256_loadu_ps(&curv[8 * bi + r + 1][8 * bj + 1]);
      avx2::transpose8(v);
      for (int r = 0; r < 8; ++r) _mm256_storeu_ps(&curv[8 * bj + r + 1][8 * bi + 1], v[r]);
    }
  for (int k = 2; k <= ma; ++k) {  // the diagonal blocks and the rows past the whole blocks
    const int first = k > 8 * full ? 1 : 8 * ((k - 1) / 8) + 1;
    for (int l = first; l < k; ++l) curv[l][k] = curv[k][l];
  }
}

KORVEL_AVX2 void sums_avx2(kernel_table& kt, bool skip, fmat& curv, fvec& gradc) {
  const step_work& w = kt.work;
  constexpr int chunk = step_work::resp_chunk;
  const int ma = kt.ma, nfit = w.nfit;
  const std::int16_t* fit_j = &w.fit_j[1];
  const float* negd = &w.negd[1];
  // The gradient, eight groups side by side (independent sums: the loop is
  // not bound by the latency of one chain).
  for (int g0 = 0; g0 < w.ngroups; g0 += 8) {
    const int ng = w.ngroups - g0 < 8 ? w.ngroups - g0 : 8;
    const float* a2[8];
    for (int b = 0; b < 8; ++b) a2[b] = &w.a2[w.a2_base + static_cast<std::size_t>(g0 + (b < ng ? b : 0)) * nfit * rows];
    __m128 gs[8];
    for (int b = 0; b < 8; ++b) gs[b] = _mm_setzero_ps();
    for (int i = 0; i < nfit; ++i) {
      const __m128 d = _mm_broadcast_ss(negd + i);
      const std::size_t at = static_cast<std::size_t>(i) * rows;
      gs[0] = _mm_fmadd_ps(_mm_loadu_ps(a2[0] + at), d, gs[0]);
      gs[1] = _mm_fmadd_ps(_mm_loadu_ps(a2[1] + at), d, gs[1]);
      gs[2] = _mm_fmadd_ps(_mm_loadu_ps(a2[2] + at), d, gs[2]);
      gs[3] = _mm_fmadd_ps(_mm_loadu_ps(a2[3] + at), d, gs[3]);
      gs[4] = _mm_fmadd_ps(_mm_loadu_ps(a2[4] + at), d, gs[4]);
      gs[5] = _mm_fmadd_ps(_mm_loadu_ps(a2[5] + at), d, gs[5]);
      gs[6] = _mm_fmadd_ps(_mm_loadu_ps(a2[6] + at), d, gs[6]);
      gs[7] = _mm_fmadd_ps(_mm_loadu_ps(a2[7] + at), d, gs[7]);
    }
    for (int b = 0; b < ng; ++b) {
      const int g = g0 + b;
      if (!group_takes_part(w, g)) {
        zero_rows(curv, gradc, ma, g);
        continue;
      }
      alignas(16) float gv[rows];
      _mm_store_ps(gv, gs[b]);
      for (int r = 0; r < rows && rows * g + r < ma; ++r)
        gradc[rows * g + r + 1] = w.part[rows * g + r + 1] == 1 ? gv[r] : 0.0f;
    }
  }
  // Chunk by chunk of columns, so that the chunk's responses (npos x 24
  // floats) stay at hand while every group of rows runs over them.
  const std::int16_t* fit_last = &w.fit_last[1];
  for (int c = 0; c * chunk < ma; ++c) {
    const float* resp = &w.resp[w.resp_base] + static_cast<std::size_t>(c) * w.npos * chunk;
    for (int g = 0; g < w.ngroups; ++g) {
      const int ncols = group_columns(g, ma) - c * chunk;  // columns of this chunk the rows need
      if (ncols <= 0 || !group_takes_part(w, g)) continue;
      const int nv = ncols >= 17 ? 3 : ncols >= 9 ? 2 : 1;
      const int k0 = rows * g;  // zero-based first row
      // 0 in the lanes of wanted elements (row takes part, column l <= k),
      // +inf elsewhere: column c chunk + q + 1 <= k for lane q <= k - c chunk - 1.
      alignas(32) float init[rows][chunk];
      const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
      const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
      for (int r = 0; r < rows; ++r) {
        const int k = k0 + r + 1;
        const bool row = k <= ma && w.part[k] == 1;
        const __m256 last = _mm256_set1_ps(static_cast<float>(row ? k - c * chunk - 1 : -1));
        for (int v = 0; v < 3; ++v) {
          const __m256 q = _mm256_add_ps(lane, _mm256_set1_ps(static_cast<float>(8 * v)));
          _mm256_store_ps(init[r] + 8 * v, _mm256_andnot_ps(_mm256_cmp_ps(q, last, _CMP_LE_OQ), inf));
        }
      }
      const float* a2 = &w.a2[w.a2_base + static_cast<std::size_t>(g) * nfit * rows];
      const float* ba = &w.bound_a[w.bound_a_base + g];
      const float* br = &w.bound_r[w.bound_r_base + c];
      __m256 s[rows][3];
      if (nv == 3)
        tile<3>(a2, resp, fit_j, fit_last, nfit, ba, w.ga_pad, br, w.chunks_pad, skip, init, s);
      else if (nv == 2)
        tile<2>(a2, resp, fit_j, fit_last, nfit, ba, w.ga_pad, br, w.chunks_pad, skip, init, s);
      else
        tile<1>(a2, resp, fit_j, fit_last, nfit, ba, w.ga_pad, br, w.chunks_pad, skip, init, s);
      for (int r = 0; r < rows && k0 + r < ma; ++r) {
        const int k = k0 + r + 1;
        for (int v = 0; v < nv; ++v) {
          const int c0 = c * chunk + 8 * v;  // zero-based first column of the vector
          if (c0 + 8 <= k - 1 && w.part[k] == 1) {  // all 8 columns below the diagonal
            _mm256_storeu_ps(&curv[k][c0 + 1], s[r][v]);
          } else {
            alignas(32) float t[8];
            _mm256_store_ps(t, s[r][v]);
            store_row(curv, w, k, c0, 8, t);
          }
        }
      }
    }
  }
  mirror_avx2(curv, ma);
}

#endif

}  // namespace

void table_weights(kernel_table& kt, const fvec& sigma) {
  for (int f = 1; f <= kt.ntot; ++f) {
    const double s = sigma[f];
    kt.work.wt[f] = sigma[f] > 0.0f ? static_cast<float>(1.0 / (s * s)) : 0.0f;
  }
}

void table_chi_square(const kernel_table& kt, const ivec& fitstart, const fvec& expt, float& chisq,
                      const fvec& sigma) {
  chisq = 0.0f;
  if (kt.ntot < 1) return;
  const float* wt = &kt.work.wt[1];
  const float* model = &kt.work.model[kt.work.model_base];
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

void table_derivatives(kernel_table& kt, const ivec& fitstart, const fvec& expt, const fvec& amp,
                       const fvec& sigma, fmat& curv, fvec& gradc) {
  step_work& w = kt.work;
  derivative_points(kt, fitstart, expt, sigma);
  for (int k = 1; k <= w.ma_pad; ++k) w.part[k] = k <= kt.ma && amp[k] > amp_floor ? 1 : 0;
#if defined(KORVEL_HAVE_AVX2_FORM)
  if (simd_avx2()) {
    // The shortcut of tile needs every term >= 0 and finite: weights,
    // responses (the triplet factor >= 0) and a2 finite.
    float wmax = 0.0f;
    for (int f = 1; f <= kt.ntot; ++f) wmax = w.wt[f] > wmax ? w.wt[f] : wmax;
    const float amax = fill_a2_avx2(kt);
    const float rmax = chunk_maxima_avx2(kt);
    const bool skip = kt.tpositive && wmax <= FLT_MAX && amax <= FLT_MAX && rmax <= FLT_MAX;
    if (skip) {
      suffix_maxima(&w.bound_a[w.bound_a_base], w.ga_pad, w);
      suffix_maxima(&w.bound_r[w.bound_r_base], w.chunks_pad, w);
    }
    sums_avx2(kt, skip, curv, gradc);
    return;
  }
#endif
  fill_a2_portable(kt);
  sums_portable(kt, curv, gradc);
}
