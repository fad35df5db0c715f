// table_model's model values and responses in AVX2: the same terms in the
// same order as the portable form in table_model.cpp (see table_model.h).
#include "mem/table_model_avx2.h"

#if defined(KORVEL_HAVE_AVX2_FORM)

#include <cassert>
#include <cfloat>
#include <cstddef>
#include <cstdint>

namespace model_avx2 {

namespace {

constexpr int lanes = kernel_table::lanes;

// near_float_boundary for 8 doubles (q0: lanes 0..3, q1: 4..7) as a mask:
// all ones in the lanes that are far from a boundary. The low 29 bits lie
// in the low 32 of each double, so the test runs on those 8 words packed
// into one vector. Masks of several pairs can be combined and tested once.
KORVEL_AVX2 inline __m256i far_mask(__m256d q0, __m256d q1) {
  const __m256i low = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castpd_ps(q0), _mm256_castpd_ps(q1), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i y = _mm256_and_si256(
      _mm256_add_epi32(low, _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(boundary_offset)))),
      _mm256_set1_epi32(static_cast<std::int32_t>(low29)));
  return _mm256_cmpgt_epi32(y, _mm256_set1_epi32(static_cast<std::int32_t>(boundary_window) - 1));
}

// True when none of the 8 is near.
KORVEL_AVX2 inline bool all_far(__m256d q0, __m256d q1) {
  return _mm256_testc_si256(far_mask(q0, q1), _mm256_set1_epi32(-1)) != 0;
}

KORVEL_AVX2 inline __m256 to_floats(__m256d lo, __m256d hi) {
  return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}

// finite_or_zero of each lane: |v| <= FLT_MAX (a NaN fails), else 0.
KORVEL_AVX2 inline __m256d finite_only(__m256d v) {
  const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  return _mm256_and_pd(v, _mm256_cmp_pd(a, _mm256_set1_pd(FLT_MAX), _CMP_LE_OQ));
}

// The quotient a / den of 8 positions, as fcs_model's diffusion term.
KORVEL_AVX2 inline __m256 quotient8(__m256d a, const double* den) {
  return to_floats(finite_only(_mm256_div_pd(a, _mm256_loadu_pd(den))),
                   finite_only(_mm256_div_pd(a, _mm256_loadu_pd(den + 4))));
}

// The diffusion terms of 8 positions of one grid point (kern, den: its 8
// stored values), as fcs_model forms them: amp K where the product is far
// from a float rounding boundary in every lane and the row allows it, else
// amp / den.
KORVEL_AVX2 inline __m256 terms8(std::int16_t kind, __m256d a, const double* kern, const double* den) {
  if (kind == row_product) {
    const __m256d q0 = _mm256_mul_pd(a, _mm256_loadu_pd(kern));
    const __m256d q1 = _mm256_mul_pd(a, _mm256_loadu_pd(kern + 4));
    if (all_far(q0, q1)) return to_floats(q0, q1);
  }
  return quotient8(a, den);
}

// The terms times the triplet factors t_lo (lanes 0..3) and t_hi (4..7), in
// double, kept where finite.
KORVEL_AVX2 inline __m256 with_triplet(__m256 term, __m256d t_lo, __m256d t_hi) {
  return to_floats(finite_only(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(term)), t_lo)),
                   finite_only(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(term, 1)), t_hi)));
}

// all_far for 16 doubles in one test.
KORVEL_AVX2 inline bool all_far16(__m256d q0, __m256d q1, __m256d q2, __m256d q3) {
  return _mm256_testc_si256(_mm256_and_si256(far_mask(q0, q1), far_mask(q2, q3)), _mm256_set1_epi32(-1)) != 0;
}

// Model values only (the trials), two blocks of positions (16) for every
// grid point, the grid in order inside: the per-grid-point work (its kind,
// its amplitude) is shared by 16 terms. Per term the arithmetic is that of
// model_with_resp.
template <bool triplet>
KORVEL_AVX2 void values(const kernel_table& kt, step_work& w) {  // amp: from w.amp_d
  assert(kt.npos <= max_count && kt.ntot <= max_count);
  const int ma = kt.ma;
  const double* kern = &kt.kern[kt.kern_base];
  const double* den = &kt.den[kt.den_base];
  const double* tfac = &kt.tfac[kt.tfac_base];
  const double* a_d = &w.amp_d[1];
  const std::int16_t* kind_of = &w.row_kind[1];
  float* model = &w.model[w.model_base];
  const std::size_t next = static_cast<std::size_t>(ma) * lanes;  // from a block to the next
  int b = 0;
  for (; b + 1 < kt.nblk; b += 2) {
    __m256 sum0 = _mm256_setzero_ps(), sum1 = _mm256_setzero_ps();
    __m256d t0 = _mm256_setzero_pd(), t1 = t0, t2 = t0, t3 = t0;
    if (triplet) {
      t0 = _mm256_loadu_pd(tfac + lanes * b);
      t1 = _mm256_loadu_pd(tfac + lanes * b + 4);
      t2 = _mm256_loadu_pd(tfac + lanes * b + 8);
      t3 = _mm256_loadu_pd(tfac + lanes * b + 12);
    }
    const double* kb = kern + static_cast<std::size_t>(b) * next;
    const double* db = den + static_cast<std::size_t>(b) * next;
    for (int k = 0; k < ma; ++k) {
      const std::int16_t kind = kind_of[k];
      if (kind == row_zero) continue;
      const __m256d a = _mm256_broadcast_sd(a_d + k);
      const double* kp = kb + static_cast<std::size_t>(k) * lanes;
      const double* dp = db + static_cast<std::size_t>(k) * lanes;
      __m256 term0, term1;
      if (kind == row_product) {
        const __m256d q0 = _mm256_mul_pd(a, _mm256_loadu_pd(kp)), q1 = _mm256_mul_pd(a, _mm256_loadu_pd(kp + 4));
        const __m256d q2 = _mm256_mul_pd(a, _mm256_loadu_pd(kp + next));
        const __m256d q3 = _mm256_mul_pd(a, _mm256_loadu_pd(kp + next + 4));
        if (all_far16(q0, q1, q2, q3)) {
          term0 = to_floats(q0, q1);
          term1 = to_floats(q2, q3);
        } else {
          term0 = all_far(q0, q1) ? to_floats(q0, q1) : quotient8(a, dp);
          term1 = all_far(q2, q3) ? to_floats(q2, q3) : quotient8(a, dp + next);
        }
      } else {
        term0 = quotient8(a, dp);
        term1 = quotient8(a, dp + next);
      }
      if (triplet) {
        term0 = with_triplet(term0, t0, t1);
        term1 = with_triplet(term1, t2, t3);
      }
      sum0 = _mm256_add_ps(sum0, term0);
      sum1 = _mm256_add_ps(sum1, term1);
    }
    _mm256_storeu_ps(model + 1 + lanes * b, sum0);
    _mm256_storeu_ps(model + 1 + lanes * b + lanes, sum1);
  }
  for (; b < kt.nblk; ++b) {  // a last single block
    __m256 sum = _mm256_setzero_ps();
    __m256d t0 = _mm256_setzero_pd(), t1 = t0;
    if (triplet) {
      t0 = _mm256_loadu_pd(tfac + lanes * b);
      t1 = _mm256_loadu_pd(tfac + lanes * b + 4);
    }
    for (int k = 0; k < ma; ++k) {
      const std::int16_t kind = kind_of[k];
      if (kind == row_zero) continue;
      const __m256d a = _mm256_broadcast_sd(a_d + k);
      const std::size_t e = static_cast<std::size_t>(b) * next + static_cast<std::size_t>(k) * lanes;
      __m256 term = terms8(kind, a, kern + e, den + e);
      if (triplet) term = with_triplet(term, t0, t1);
      sum = _mm256_add_ps(sum, term);
    }
    _mm256_storeu_ps(model + 1 + lanes * b, sum);
  }
}

// The 8 grid points from k0 at one block of positions when every one of
// them is a plain product row (row_product, no triplet factor) and every
// product is far from a float rounding boundary: the terms are added to sum
// in grid order and the responses (the float division, response) left in
// rows (rows[r]: grid point k0 + r at the block's 8 positions), as
// model_with_resp's row-by-row path would form them; false (sum as it was)
// when a check fails, and the caller takes the rows one by one. kern: the table
// at block b, grid point k0; a: amp (in double) and af: amp from grid point
// k0.
KORVEL_AVX2 inline bool plain_group(const double* kern, const double* a, const float* af, __m256& sum,
                                    __m256 (&rows)[8]) {
  __m256 term[8];
  __m256i far = _mm256_set1_epi32(-1);
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    const __m256d av = _mm256_broadcast_sd(a + r);
    const __m256d q0 = _mm256_mul_pd(av, _mm256_loadu_pd(kern + 8 * r));
    const __m256d q1 = _mm256_mul_pd(av, _mm256_loadu_pd(kern + 8 * r + 4));
    far = _mm256_and_si256(far, far_mask(q0, q1));
    term[r] = to_floats(q0, q1);
  }
  if (!_mm256_testc_si256(far, _mm256_set1_epi32(-1))) return false;
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    sum = _mm256_add_ps(sum, term[r]);
    rows[r] = _mm256_div_ps(term[r], _mm256_broadcast_ss(af + r));
  }
  return true;
}

// True when the 8 grid points from kind are all plain product rows.
KORVEL_AVX2 inline bool plain_kinds(const std::int16_t* kind) {
  const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kind));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(k, _mm_set1_epi16(row_product))) == 0xFFFF;
}

// rows (grid points k0 .. k0 + 7 at positions p0 .. p0 + 7) into resp, one
// position after another: one transposition.
KORVEL_AVX2 inline void store_responses(__m256 (&rows)[8], float* resp, int npos, int p0, int last_pos, int k0) {
  constexpr int chunk = step_work::resp_chunk;
  avx2::transpose8(rows);
  for (int i = 0; i < 8 && p0 + i <= last_pos; ++i)
    _mm256_storeu_ps(resp + (static_cast<std::size_t>(k0 / chunk) * npos + (p0 + i - 1)) * chunk + k0 % chunk, rows[i]);
}

}  // namespace

KORVEL_AVX2 void model_values(const kernel_table& kt, step_work& w) {
  if (kt.triplet)
    values<true>(kt, w);
  else
    values<false>(kt, w);
}

// The model values with the responses (the trials' values alone are
// model_values). Positions are taken 8 at a time (one block of the
// table), the grid in order inside: the 8 running sums stay in a register,
// and the responses of 8 grid points are turned into 8 rows of resp by one
// transposition.
KORVEL_AVX2 void model_with_resp(const kernel_table& kt, step_work& w, const fvec& amp) {
  assert(kt.npos <= max_count && kt.ntot <= max_count);
  const int ma = kt.ma;
  const double* kern = &kt.kern[kt.kern_base];
  const double* den = &kt.den[kt.den_base];
  const double* tfac = &kt.tfac[kt.tfac_base];
  const std::int16_t* kind_of = &w.row_kind[1];
  const double* a_d = &w.amp_d[1];
  const float* a_f = &amp[1];
  float* model = &w.model[w.model_base];
  float* resp = &w.resp[w.resp_base];
  const int npos = w.npos;
  alignas(32) float block[8][8];

  for (int b = 0; b < kt.nblk; ++b) {
    const int p0 = 2 + lanes * b;  // first position of the block
    __m256 sum = _mm256_setzero_ps();
    const __m256d t_lo = _mm256_loadu_pd(tfac + lanes * b), t_hi = _mm256_loadu_pd(tfac + lanes * b + 4);
    for (int k0 = 0; k0 < ma; k0 += 8) {
      const int kn = ma - k0 < 8 ? ma - k0 : 8;
      __m256 rows[8];
      if (kn == 8 && !kt.triplet && plain_kinds(kind_of + k0) &&
          plain_group(kern + (static_cast<std::size_t>(b) * ma + k0) * lanes, a_d + k0, a_f + k0, sum, rows)) {
        store_responses(rows, resp, npos, p0, kt.npos, k0);
        continue;
      }
      for (int r = 0; r < kn; ++r) {
        const int k = k0 + r;  // zero-based grid index
        const std::int16_t kind = kind_of[k];
        if (kind == row_zero) {
          _mm256_store_ps(block[r], _mm256_setzero_ps());
          continue;
        }
        const std::size_t e = (static_cast<std::size_t>(b) * ma + k) * lanes;
        const __m256d a = _mm256_broadcast_sd(a_d + k);
        __m256 term = terms8(kind, a, kern + e, den + e);
        if (kt.triplet) term = with_triplet(term, t_lo, t_hi);
        sum = _mm256_add_ps(sum, term);
        _mm256_store_ps(block[r], _mm256_div_ps(term, _mm256_broadcast_ss(a_f + k)));  // response
      }
      for (int r = kn; r < 8; ++r) _mm256_store_ps(block[r], _mm256_setzero_ps());
      for (int r = 0; r < 8; ++r) rows[r] = _mm256_load_ps(block[r]);
      store_responses(rows, resp, npos, p0, kt.npos, k0);
    }
    _mm256_storeu_ps(model + p0 - 1, sum);
  }
}

}  // namespace model_avx2

#endif
