#include "mem/table_model.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "mem/simd_dispatch.h"
#include "mem/table_model_avx2.h"

namespace {

constexpr int lanes = kernel_table::lanes;

// Sizes inside which products, quotients and their floats stay normal with
// room to spare (FLT_MIN = 2^-126, FLT_MAX < 2^128).
constexpr double normal_low = 0x1p-124;
constexpr double normal_high = 0x1p126;

// fcs_model's finite_or_zero.
float finite_or_zero(double v) { return std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : 0.0f; }

// kmin, kmax, kvalid: the table's bounds and flag of the grid point.
std::int16_t classify(double kmin, double kmax, std::int16_t kvalid, float a) {
  if (a == 0.0f) return row_zero;
  const double ad = std::fabs(static_cast<double>(a));
  const double lo = ad * kmin, hi = ad * kmax;  // bounds of |a K|
  // A NaN anywhere fails every test below: the row is divided throughout.
  const bool product = kvalid == 1 && ad <= normal_high && lo >= normal_low && hi <= normal_high;
  return product ? row_product : row_quotient;
}

// fcs_model's response static_cast<float>(double(term) / amp): the quotient
// of two floats rounded to double and then to float is the quotient
// rounded to float once (53 >= 2 24 + 2 bits: the double rounding cannot
// change it), so it is the float division.
inline float response(float term, float amp) { return term / amp; }

// Position 1 (lag zero): the 32-bit sum of amp in grid order, resp 1.
void lag_zero(const kernel_table& kt, step_work& w, const fvec& amp, bool with_resp) {
  float sum = 0.0f;
  for (int k = 1; k <= kt.ma; ++k) sum += amp[k];
  w.model[w.model_base] = sum;
  if (with_resp)
    for (int k = 1; k <= w.ma_pad; ++k) w.resp[resp_index(w, 1, k)] = k <= kt.ma ? 1.0f : 0.0f;
}

void model_portable(const kernel_table& kt, step_work& w, const fvec& amp, bool with_resp) {
  const int ma = kt.ma;
  for (int j = 2; j <= kt.npos; ++j) {
    const int b = (j - 2) / lanes, i = (j - 2) % lanes;
    const double tf = triplet_factor(kt, j);
    float sum = 0.0f;  // 32-bit running sum in grid order
    for (int k = 1; k <= ma; ++k) {
      const std::int16_t kind = w.row_kind[k];
      if (kind == row_zero) {
        if (with_resp) w.resp[resp_index(w, j, k)] = 0.0f;
        continue;  // +-0 leaves the sum as it is (it is never -0)
      }
      const int e = (b * ma + k - 1) * lanes + i;
      const double a = amp[k];
      float term;
      const double q = a * kt.kern[kt.kern_base + e];
      if (kind == row_product && !near_float_boundary(q))
        term = static_cast<float>(q);
      else
        term = finite_or_zero(a / kt.den[kt.den_base + e]);
      if (kt.triplet) term = finite_or_zero(static_cast<double>(term) * tf);
      sum += term;
      if (with_resp) w.resp[resp_index(w, j, k)] = response(term, amp[k]);
    }
    for (int k = ma + 1; k <= w.ma_pad && with_resp; ++k) w.resp[resp_index(w, j, k)] = 0.0f;
    w.model[w.model_base + j - 1] = sum;
  }
}

}  // namespace

bool near_float_boundary(double q) {
  return ((std::bit_cast<std::uint64_t>(q) + boundary_offset) & low29) < boundary_window;
}

void table_model(const kernel_table& kt, step_work& w, const fvec& amp, bool with_resp) {
  if (kt.ma > 0) {
    const float* a = &amp[1];
    const double* kmin = &kt.kmin[1];
    const double* kmax = &kt.kmax[1];
    const std::int16_t* kvalid = &kt.kvalid[1];
    std::int16_t* kind = &w.row_kind[1];
    double* a_d = &w.amp_d[1];
    for (int k = 0; k < kt.ma; ++k) {
      kind[k] = classify(kmin[k], kmax[k], kvalid[k], a[k]);
      a_d[k] = a[k];
    }
  }
  lag_zero(kt, w, amp, with_resp);
  if (kt.ma == 0) {  // no grid point: every model value is the empty sum
    for (int j = 2; j <= kt.npos; ++j) w.model[w.model_base + j - 1] = 0.0f;
    if (with_resp)
      for (int j = 2; j <= kt.npos; ++j)
        for (int k = 1; k <= w.ma_pad; ++k) w.resp[resp_index(w, j, k)] = 0.0f;
    return;
  }
#if defined(KORVEL_HAVE_AVX2_FORM)
  if (simd_avx2()) {
    if (with_resp)
      model_avx2::model_with_resp(kt, w, amp);
    else
      model_avx2::model_values(kt, w);
    return;
  }
#endif
  model_portable(kt, w, amp, with_resp);
}

void spread_model(const kernel_table& kt, const step_work& w, fvec& calc) {
  if (kt.ntot < 1) return;
  const float* model = &w.model[w.model_base];
  const int* pos = &kt.pos[1];
  float* out = &calc[1];
  for (int f = 0; f < kt.ntot; ++f) out[f] = model[pos[f] - 1];
}
