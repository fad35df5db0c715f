// The model values and responses of table_model (table_model.h) in AVX2
// (table_model_avx2.cpp), and what both forms share: the kinds of grid
// point and the test for a float rounding boundary. The form is chosen at
// run time (simd_dispatch.h); both give the same bits.
#pragma once

#include <cstdint>

#include "mem/avx2_util.h"
#include "mem/kernel_table.h"
#include "mem/step_work.h"
#include "numeric/arrays.h"

// A double q is near a float rounding boundary when its low 29 significand
// bits lie within 8 of 2^28: (bits + 8 - 2^28) mod 2^29 < 17.
constexpr std::uint64_t low29 = (std::uint64_t{1} << 29) - 1;
constexpr std::uint64_t boundary_offset = std::uint64_t{8} - (std::uint64_t{1} << 28);  // mod 2^64
constexpr std::uint64_t boundary_window = 17;

// How the terms of one grid point are formed in a call (w.row_kind).
constexpr std::int16_t row_zero = 0;      // amp exactly 0: every term is +-0 and adds nothing; resp 0
constexpr std::int16_t row_product = 1;   // amp times K, checked
constexpr std::int16_t row_quotient = 2;  // amp / den throughout (no bound holds)

#if defined(KORVEL_HAVE_AVX2_FORM)
namespace model_avx2 {

// w.model at positions 2..npos from the amplitudes in w.amp_d and the kinds
// in w.row_kind (the trials: no responses).
KORVEL_AVX2 void model_values(const kernel_table& kt, step_work& w);

// The same with the responses of every grid point at positions 2..npos in
// w.resp (0 past ma); amp: the amplitudes as floats (also in w.amp_d).
KORVEL_AVX2 void model_with_resp(const kernel_table& kt, step_work& w, const fvec& amp);

}  // namespace model_avx2
#endif
