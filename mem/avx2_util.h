// Small AVX2 helpers of the engine's vector loops (x86-64 only; the callers
// choose this form at run time through simd_dispatch.h). Nothing here
// changes a result: the helpers move floats, and the one rounding helper
// does what static_cast<float> does to each lane.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define KORVEL_HAVE_AVX2_FORM 1
#define KORVEL_AVX2 __attribute__((target("avx2,fma")))

#include <immintrin.h>

namespace avx2 {

// Rows r[0..7] become the columns: r[i] lane j = old r[j] lane i.
KORVEL_AVX2 inline void transpose8(__m256 (&r)[8]) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
  r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
  r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
  r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
  r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
  r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
  r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
  r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Mask of the first n lanes (0..8) for maskload / maskstore.
KORVEL_AVX2 inline __m256i first_lanes(int n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Four float sums held as doubles plus the doubles t, each rounded to float
// and back: static_cast<float>(s + t) per lane.
KORVEL_AVX2 inline __m256d add_round(__m256d s, __m256d t) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(s, t)));
}

// Lanes 0..3 and 4..7 of a float vector as doubles.
KORVEL_AVX2 inline __m256d low_half(__m256 v) { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
KORVEL_AVX2 inline __m256d high_half(__m256 v) { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }

}  // namespace avx2

#endif
