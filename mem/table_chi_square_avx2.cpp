// table_derivatives' sums in AVX2: the same terms in the same order as the
// portable form in table_chi_square.cpp (see table_chi_square.h).
#include "mem/table_chi_square_avx2.h"

#if defined(KORVEL_HAVE_AVX2_FORM)

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace chi_square_avx2 {


KORVEL_AVX2 float hmax(__m128 x) {
  x = _mm_max_ps(x, _mm_movehl_ps(x, x));
  return _mm_cvtss_f32(_mm_max_ss(x, _mm_shuffle_ps(x, x, 1)));
}

KORVEL_AVX2 float hmin(__m256 v) {
  __m128 x = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  x = _mm_min_ps(x, _mm_movehl_ps(x, x));
  return _mm_cvtss_f32(_mm_min_ss(x, _mm_shuffle_ps(x, x, 1)));
}

// 2 resp w of the 8 grid points from k0 + 1 at point i (zero-based), 0 in
// the lanes of grid points that take no part (keep).
// (fit_w, fit_j: the arrays from their first element).
KORVEL_AVX2 inline __m256 a2_at(const float* fit_w, const int* fit_j, const float* rc, int i, __m256 keep) {
  constexpr int chunk = step_work::resp_chunk;
  const __m256 rw = _mm256_mul_ps(_mm256_loadu_ps(rc + static_cast<std::size_t>(fit_j[i] - 1) * chunk),
                                  _mm256_broadcast_ss(fit_w + i));
  return _mm256_and_ps(_mm256_add_ps(rw, rw), keep);
}

// Lanes of the 8 grid points from k0 + 1 that take part.
KORVEL_AVX2 inline __m256 part_mask(const step_work& w, int k0) {
  const __m256i p = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&w.part[1] + k0)));
  return _mm256_castsi256_ps(_mm256_cmpgt_epi32(p, _mm256_setzero_si256()));
}

// The 8 responses of the grid points from k0 + 1 (k0 a multiple of 8) at
// position 1: they lie side by side in one chunk.
KORVEL_AVX2 inline const float* pair_responses(const step_work& w, int k0) {
  constexpr int chunk = step_work::resp_chunk;
  return &w.resp[w.resp_base] + static_cast<std::size_t>(k0 / chunk) * w.npos * chunk + k0 % chunk;
}

// fill_pair_portable, the 8 grid points as one vector, set by set and in
// each set from its last point to its first; with bounds, also bound_a: per
// point and grid point the largest a2 over the points from it to the last
// of its set (every a2 is >= 0 when the bounds are wanted, so the running
// maximum may start from 0).
template <bool bounds>
KORVEL_AVX2 void fill_pair_avx2(step_work& w, int p) {
  const int k0 = pair * p;
  const __m256 keep = part_mask(w, k0);
  const float* rc = pair_responses(w, k0);
  float* a2 = &w.a2[w.a2_base];
  float* ba = &w.bound_a[w.bound_a_base];
  const int* fit_last = &w.fit_last[1];
  const int* fit_j = &w.fit_j[1];
  const float* fit_w = &w.fit_w[1];
  for (int first = 0; first < w.nfit;) {
    const int last = fit_last[first] - 1;  // zero-based last point of the set
    __m256 m = _mm256_setzero_ps();
    for (int i = last; i >= first; --i) {
      const __m256 v = a2_at(fit_w, fit_j, rc, i, keep);
      _mm256_storeu_ps(a2 + static_cast<std::size_t>(i) * pair, v);
      if (bounds) {
        m = _mm256_max_ps(m, v);
        _mm256_storeu_ps(ba + static_cast<std::size_t>(i) * pair, m);
      }
    }
    first = last + 1;
  }
}

// The gradient of every grid point, a2 formed again as fill_pair_avx2 forms
// it (the same two roundings), four pairs side by side: independent sums,
// so the loop is not bound by the latency of one chain.
KORVEL_AVX2 void gradient_avx2(const kernel_table& kt, step_work& w, fvec& gradc) {
  assert(w.nfit >= 0 && w.nfit <= kt.ntot && kt.ntot <= max_count);
  const int npairs = w.ma_pad / pair;
  const float* negd = &w.negd[1];
  const int* fit_j = &w.fit_j[1];
  const float* fit_w = &w.fit_w[1];
  for (int p0 = 0; p0 < npairs; p0 += 4) {
    __m256 keep[4], s[4];
    const float* rc[4];
    for (int b = 0; b < 4; ++b) {
      const int p = p0 + b < npairs ? p0 + b : p0;  // past the last pair: the first again, unused
      keep[b] = part_mask(w, pair * p);
      rc[b] = pair_responses(w, pair * p);
      s[b] = _mm256_setzero_ps();
    }
    for (int i = 0; i < w.nfit; ++i) {
      const __m256 d = _mm256_broadcast_ss(negd + i);
#pragma GCC unroll 4
      for (int b = 0; b < 4; ++b) s[b] = _mm256_fmadd_ps(a2_at(fit_w, fit_j, rc[b], i, keep[b]), d, s[b]);
    }
    alignas(32) float out[pair];
    for (int b = 0; b < 4 && p0 + b < npairs; ++b) {
      _mm256_store_ps(out, s[b]);
      for (int r = 0; r < pair; ++r) {
        const int k = pair * (p0 + b) + r + 1;
        if (k <= kt.ma) gradc[k] = w.part[k] == 1 ? out[r] : 0.0f;
      }
    }
  }
}

// The largest response of every chunk at every position (chunk_max) and
// per point (bound_r); returns the largest of all.
KORVEL_AVX2 float chunk_maxima(step_work& w) {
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
  const int* fit_j = &w.fit_j[1];
  for (int i = 0; i < w.nfit; ++i)  // chunks_pad is a multiple of 8
    for (int c = 0; c < w.chunks_pad; c += 8)
      _mm256_storeu_ps(br + static_cast<std::size_t>(i) * w.chunks_pad + c,
                       _mm256_loadu_ps(cm + static_cast<std::size_t>(fit_j[i] - 1) * w.chunks_pad + c));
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

// One row of a tile at one point: the row's a2 (q, broadcast) times the V
// response vectors b0..b2, added to the row's sums s0..s2.
template <int V>
KORVEL_AVX2 inline void row_fma(__m256 q, __m256 b0, __m256 b1, __m256 b2, __m256& s0, __m256& s1, __m256& s2) {
  s0 = _mm256_fmadd_ps(q, b0, s0);
  if (V > 1) s1 = _mm256_fmadd_ps(q, b1, s1);
  if (V > 2) s2 = _mm256_fmadd_ps(q, b2, s2);
}

// The sums of one tile (see tile) over points i0..i1-1 (zero-based), in
// place; returns the smallest of them, for the shortcut's test. On its own
// (not inlined) so that the 12 sums, 3 response vectors and the broadcast a2
// have the 16 vector registers to themselves.
template <int V>
KORVEL_AVX2 __attribute__((noinline)) float tile_points(__m256 (&s)[rows][3], const float* a2, const float* resp,
                                                        const int* fit_j, int i0, int i1) {
  __m256 s00 = s[0][0], s01 = s[0][1], s02 = s[0][2], s10 = s[1][0], s11 = s[1][1], s12 = s[1][2];
  __m256 s20 = s[2][0], s21 = s[2][1], s22 = s[2][2], s30 = s[3][0], s31 = s[3][1], s32 = s[3][2];
  for (int i = i0; i < i1; ++i) {
    const float* a = a2 + static_cast<std::size_t>(i) * pair;
    const float* rp = resp + static_cast<std::size_t>(fit_j[i] - 1) * step_work::resp_chunk;
    const __m256 b0 = _mm256_loadu_ps(rp);
    const __m256 b1 = V > 1 ? _mm256_loadu_ps(rp + 8) : b0;
    const __m256 b2 = V > 2 ? _mm256_loadu_ps(rp + 16) : b0;
    row_fma<V>(_mm256_broadcast_ss(a), b0, b1, b2, s00, s01, s02);
    row_fma<V>(_mm256_broadcast_ss(a + 1), b0, b1, b2, s10, s11, s12);
    row_fma<V>(_mm256_broadcast_ss(a + 2), b0, b1, b2, s20, s21, s22);
    row_fma<V>(_mm256_broadcast_ss(a + 3), b0, b1, b2, s30, s31, s32);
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

// One tile: the 4 rows of group g (broadcast from a2: the group's lanes of
// its pair's a2) times V vectors of 8 columns of one response chunk (resp:
// the chunk's position 1), summed over the points in order by fused
// multiply-adds; s[r][v] holds row r, columns 8 v .. 8 v + 7 of the chunk,
// from init (0, or +inf in lanes whose element is not wanted).
//
// The shortcut: every term is >= 0 here (skip is false otherwise), so every
// sum only grows. At the start of every 32 points of a set, when the bound
// ba[i] br[i] of all the set's terms still to come (ba: the largest a2 of
// the group's rows over them, br: the largest response of the chunk) is
// below 2^-27 times the smallest sum of the tile, each of them is below an
// eighth of a unit in the last place of its sum and leaves it as it is (in
// a fused multiply-add as in a double sum rounded to float): the rest of
// the set is passed over.
template <int V>
KORVEL_AVX2 void tile(const float* a2, const float* resp, const int* fit_j, const int* fit_last,
                      int nfit, const float* ba, const float* br, int br_stride, bool skip,
                      const float (&init)[rows][step_work::resp_chunk], __m256 (&s)[rows][3]) {
  for (int r = 0; r < rows; ++r)
    for (int v = 0; v < 3; ++v) s[r][v] = _mm256_load_ps(init[r] + 8 * v);
  constexpr int check_every = 32;
  float smallest = 0.0f;  // of the tile's sums so far (0 before the first points)
  int i = 0;
  while (i < nfit) {
    const int last = fit_last[i] - 1;  // zero-based last point of the set
    if (skip && smallest > 0.0f) {
      const double bound = static_cast<double>(hmax(_mm_loadu_ps(ba + static_cast<std::size_t>(i) * pair))) *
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
  float* c = curv[1].data();  // rows of ma floats, one after the other
  const auto at = [c, ma](int k, int l) { return c + static_cast<std::size_t>(k - 1) * ma + (l - 1); };
  const int full = ma / 8;  // whole blocks
  for (int bi = 1; bi < full; ++bi)
    for (int bj = 0; bj < bi; ++bj) {
      __m256 v[8];
      for (int r = 0; r < 8; ++r) v[r] = _mm256_loadu_ps(at(8 * bi + r + 1, 8 * bj + 1));
      avx2::transpose8(v);
      for (int r = 0; r < 8; ++r) _mm256_storeu_ps(at(8 * bj + r + 1, 8 * bi + 1), v[r]);
    }
  for (int k = 2; k <= ma; ++k) {  // the diagonal blocks and the rows past the whole blocks
    const int first = k > 8 * full ? 1 : 8 * ((k - 1) / 8) + 1;
    for (int l = first; l < k; ++l) *at(l, k) = *at(k, l);
  }
}

KORVEL_AVX2 void sums(const kernel_table& kt, step_work& w, bool skip, fmat& curv, fvec& gradc) {
  assert(w.nfit >= 0 && w.nfit <= kt.ntot && kt.ntot <= max_count);
  constexpr int chunk = step_work::resp_chunk;
  const int ma = kt.ma, nfit = w.nfit;
  const int* fit_j = &w.fit_j[1];
  const int* fit_last = &w.fit_last[1];
  gradient_avx2(kt, w, gradc);
  // Pair by pair of groups: the pair's a2 (nfit x 8 floats) is formed once
  // and stays at hand while its two groups of rows run over the response
  // chunks, each chunk for both groups in turn.
  for (int p = 0; p < w.ma_pad / pair; ++p) {
    const bool takes_part[2] = {group_takes_part(w, 2 * p), group_takes_part(w, 2 * p + 1)};
    for (int h = 0; h < 2; ++h)
      if (!takes_part[h]) zero_rows(curv, gradc, ma, 2 * p + h);
    if (!takes_part[0] && !takes_part[1]) continue;
    if (skip)
      fill_pair_avx2<true>(w, p);
    else
      fill_pair_avx2<false>(w, p);
    for (int c = 0; c * chunk < group_columns(2 * p + 1, ma); ++c) {
      const float* resp = &w.resp[w.resp_base] + static_cast<std::size_t>(c) * w.npos * chunk;
      for (int h = 0; h < 2; ++h) {
        const int g = 2 * p + h;
        const int ncols = group_columns(g, ma) - c * chunk;  // columns of this chunk the rows need
        if (ncols <= 0 || !takes_part[h]) continue;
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
        const float* a2 = &w.a2[w.a2_base] + rows * h;
        const float* ba = &w.bound_a[w.bound_a_base] + rows * h;
        const float* br = &w.bound_r[w.bound_r_base + c];
        __m256 s[rows][3];
        if (nv == 3)
          tile<3>(a2, resp, fit_j, fit_last, nfit, ba, br, w.chunks_pad, skip, init, s);
        else if (nv == 2)
          tile<2>(a2, resp, fit_j, fit_last, nfit, ba, br, w.chunks_pad, skip, init, s);
        else
          tile<1>(a2, resp, fit_j, fit_last, nfit, ba, br, w.chunks_pad, skip, init, s);
        for (int r = 0; r < rows && k0 + r < ma; ++r) {
          const int k = k0 + r + 1;
          float* row = curv[k].data();  // element 1
          const bool part = w.part[k] == 1;
          for (int v = 0; v < nv; ++v) {
            const int c0 = c * chunk + 8 * v;  // zero-based first column of the vector
            if (c0 + 8 <= k - 1 && part) {  // all 8 columns below the diagonal
              _mm256_storeu_ps(row + c0, s[r][v]);
            } else {  // the lower-triangle entries (k, c0 + 1 ..); 0 in a row that takes no part
              alignas(32) float t[8];
              _mm256_store_ps(t, s[r][v]);
              for (int q = 0; q < 8 && c0 + q < k; ++q) row[c0 + q] = part ? t[q] : 0.0f;
            }
          }
        }
      }
    }
  }
  mirror_avx2(curv, ma);
}


}  // namespace chi_square_avx2

#endif
