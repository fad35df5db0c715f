// The model from the kernel table against fcs_model: the same bits for
// every model value and every response, in both forms of the vector loops,
// over grids and axes that reach every way a term is formed (the checked
// product, the quotient, amplitude 0, no kernel, lag zero inside a set).
#include "mem/table_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "mem/fcs_model.h"
#include "simd_forms.h"

namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

struct model_data {
  std::vector<int> npts;
  int ma = 0;
  fcs_constants model{0.2f, 0.0f, 1.0f};
  fvec time, tau, amp;
};

// Log-spaced lags from 1e-6 (position 2) to 1, log-spaced grid from 1e-6 to
// 1, amplitudes a smooth bump; each case then changes what it shows.
model_data standard_data(std::vector<int> npts, int ma) {
  model_data d;
  d.npts = std::move(npts);
  d.ma = ma;
  int np = 1;
  for (int n : d.npts) np = n > np ? n : np;
  d.time = vector(1, np);
  d.time[1] = std::numeric_limits<float>::quiet_NaN();  // lag zero is not read
  for (int j = 2; j <= np; ++j) d.time[j] = static_cast<float>(1e-6 * std::pow(1e6, (j - 2) / std::fmax(np - 2, 1.0)));
  d.tau = vector(1, ma > 0 ? ma : 1);
  d.amp = vector(1, ma > 0 ? ma : 1);
  for (int k = 1; k <= ma; ++k) {
    d.tau[k] = static_cast<float>(1e-6 * std::pow(1e6, (k - 1) / std::fmax(ma - 1, 1.0)));
    d.amp[k] = static_cast<float>(0.02 + 0.3 * std::exp(-0.05 * (k - ma / 2.0) * (k - ma / 2.0)));
  }
  return d;
}

// The kernel table of d's sets and grid, and its workspace.
struct model_table {
  int jx;
  i16vec npts;
  kernel_table kt;
  step_work w;

  explicit model_table(const model_data& d) : jx(static_cast<int>(d.npts.size())), npts(ivector(1, jx)) {
    for (int i = 1; i <= jx; ++i) npts[i] = static_cast<std::int16_t>(d.npts[static_cast<std::size_t>(i - 1)]);
    build_kernel_table(kt, d.time, jx, npts, d.ma, d.tau, d.model);
    build_step_work(w, kt);
  }
  model_table(const model_table&) = delete;
  model_table& operator=(const model_table&) = delete;
};

struct model_case {
  const char* name;
  std::function<model_data()> make;
};

const model_case model_cases[] = {
    {"grid_37_two_sets_and_an_empty_one", [] { return standard_data({45, 0, 30}, 37); }},
    {"grid_153_three_sets", [] { return standard_data({200, 200, 200}, 153); }},
    {"triplet", [] {
       model_data d = standard_data({33}, 20);
       d.model = {0.3f, 0.25f, 2e-5f};
       return d;
     }},
    {"negative_triplet_factor", [] {  // trip above 1: T passes through 0
       model_data d = standard_data({33}, 20);
       d.model = {0.2f, 1.5f, 1e-4f};
       return d;
     }},
    {"zero_negative_tiny_and_huge_amplitudes", [] {
       model_data d = standard_data({41}, 19);
       const float a[] = {0.0f, -0.3f, 1e-35f, 2.5e-3f, -1e-40f, 1e30f, -0.0f, 7e-30f, 0.4f, -2e-38f};
       for (int k = 1; k <= d.ma; ++k) d.amp[k] = a[(k - 1) % 10];
       return d;
     }},
    {"lag_zero_inside_and_grid_value_zero", [] {
       model_data d = standard_data({24}, 9);
       d.time[5] = 0.0f;
       d.tau[3] = 0.0f;
       d.model = {0.2f, 0.1f, 1e-3f};
       return d;
     }},
    {"negative_times_at_and_past_the_pole", [] {
       model_data d = standard_data({16}, 11);
       d.time[6] = -d.tau[4];        // at the pole of grid point 4
       d.time[7] = -2.0f * d.tau[2];  // past the pole of grid point 2
       d.time[8] = -0.5f * d.tau[9];  // before the pole: finite, unphysical
       return d;
     }},
    {"one_grid_point", [] { return standard_data({50}, 1); }},
    {"lag_zero_only", [] { return standard_data({1, 1}, 8); }},
    {"no_grid_point", [] { return standard_data({12}, 0); }},
};

class TableModel : public ::testing::TestWithParam<std::tuple<model_case, simd_form>> {};

TEST_P(TableModel, EqualsFcsModelBitForBit) {
  const model_case& mc = std::get<0>(GetParam());
  const scoped_form form(std::get<1>(GetParam()).portable);
  model_data d = mc.make();
  model_table t(d);
  const kernel_table& kt = t.kt;
  step_work& w = t.w;
  const int ntot = kt.ntot;
  fvec calc = vector(1, ntot), mine = vector(1, ntot);
  fmat resp = matrix(1, d.ma > 0 ? d.ma : 1, 1, ntot);
  fcs_model(d.time, t.jx, d.ma, t.npts, d.amp, d.tau, calc, resp, d.model);
  for (const bool with_resp : {true, false}) {
    SCOPED_TRACE(with_resp ? "with responses" : "model values only");
    for (int f = 1; f <= ntot; ++f) mine[f] = std::numeric_limits<float>::quiet_NaN();
    table_model(kt, w, d.amp, with_resp);
    spread_model(kt, w, mine);
    for (int f = 1; f <= ntot; ++f) ASSERT_EQ(bits(mine[f]), bits(calc[f])) << "point " << f << ": " << calc[f];
    if (!with_resp) continue;
    for (int f = 1; f <= ntot; ++f)
      for (int k = 1; k <= d.ma; ++k)
        ASSERT_EQ(bits(w.resp[resp_index(w, kt.pos[f], k)]), bits(resp[k][f]))
            << "grid point " << k << ", point " << f << ": " << resp[k][f];
    for (int j = 1; j <= kt.npos; ++j)  // the padding past ma stays 0 for the tiles
      for (int k = d.ma + 1; k <= w.ma_pad; ++k) ASSERT_EQ(w.resp[resp_index(w, j, k)], 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TableModel,
                         ::testing::Combine(::testing::ValuesIn(model_cases), ::testing::ValuesIn(simd_forms)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// An amplitude whose product with the stored reciprocal rounds to another
// float than the quotient (found by a search over amplitudes in [0.5, 1):
// about one term in 10^10 is such a case, one in 3 10^7 is near enough to
// be checked). The check must send this term to the division; without it
// the model value would be one unit off.
TEST(TableModel, ProductNearAFloatBoundaryIsDivided) {
  model_data d = standard_data({40}, 1);
  d.tau[1] = static_cast<float>(1e-6 * std::pow(1e6, 74 / 152.0));  // grid point 75 of 153 over 1e-6..1
  d.amp[1] = std::bit_cast<float>(std::uint32_t{0x3f0071f8});       // 0.5017395
  const int j = 38;
  model_table t(d);
  const kernel_table& kt = t.kt;
  step_work& w = t.w;
  const double q = static_cast<double>(d.amp[1]) * kernel_stored(kt, j, 1);
  const float quotient = static_cast<float>(d.amp[1] / diffusion_denominator(d.time[j], d.tau[1], d.model.kstr));
  ASSERT_TRUE(near_float_boundary(q));
  ASSERT_NE(static_cast<float>(q), quotient);  // the unchecked product would be wrong here
  for (const simd_form& form : simd_forms) {
    SCOPED_TRACE(form.name);
    const scoped_form use(form.portable);
    table_model(kt, w, d.amp, true);
    EXPECT_EQ(w.model[w.model_base + j - 1], quotient);
    EXPECT_EQ(w.resp[resp_index(w, j, 1)], static_cast<float>(static_cast<double>(quotient) / d.amp[1]));
  }
}

// The same term as the 4th of 8 grid points: a whole group of plain product
// rows, whose checks the vector form makes together, must still send it to
// the division, and the other 7 terms and responses stay as they were.
TEST(TableModel, ProductNearAFloatBoundaryInsideAGroupOfEight) {
  model_data d = standard_data({40}, 8);
  for (int k = 1; k <= 8; ++k) {
    d.tau[k] = static_cast<float>(1e-6 * std::pow(1e6, (70 + k) / 152.0));
    d.amp[k] = 0.1f * static_cast<float>(k);
  }
  d.tau[4] = static_cast<float>(1e-6 * std::pow(1e6, 74 / 152.0));
  d.amp[4] = std::bit_cast<float>(std::uint32_t{0x3f0071f8});
  const int j = 38;
  model_table t(d);
  const kernel_table& kt = t.kt;
  step_work& w = t.w;
  ASSERT_TRUE(near_float_boundary(static_cast<double>(d.amp[4]) * kernel_stored(kt, j, 4)));
  float model[2][41], resp[2][41][9];
  for (const simd_form& form : simd_forms) {
    const scoped_form use(form.portable);
    table_model(kt, w, d.amp, true);
    for (int p = 1; p <= 40; ++p) {
      model[form.portable][p] = w.model[w.model_base + p - 1];
      for (int k = 1; k <= 8; ++k) resp[form.portable][p][k] = w.resp[resp_index(w, p, k)];
    }
  }
  const float quotient = static_cast<float>(d.amp[4] / diffusion_denominator(d.time[j], d.tau[4], d.model.kstr));
  EXPECT_EQ(resp[0][j][4], static_cast<float>(static_cast<double>(quotient) / d.amp[4]));
  for (int p = 1; p <= 40; ++p) {
    EXPECT_EQ(bits(model[0][p]), bits(model[1][p])) << "position " << p;
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(bits(resp[0][p][k]), bits(resp[1][p][k])) << "position " << p << ", " << k;
  }
}

struct boundary_case {
  const char* name;
  std::uint64_t low29;  // low 29 significand bits of the double
  bool near;
};

// 2^28 in the low 29 bits is exactly halfway between two floats; within 8
// of it a product may round otherwise than the quotient it stands for.
const boundary_case boundary_cases[] = {
    {"halfway", std::uint64_t{1} << 28, true},
    {"eight_below", (std::uint64_t{1} << 28) - 8, true},
    {"eight_above", (std::uint64_t{1} << 28) + 8, true},
    {"nine_below", (std::uint64_t{1} << 28) - 9, false},
    {"nine_above", (std::uint64_t{1} << 28) + 9, false},
    {"a_float_itself", 0, false},
    {"just_below_the_next_float", (std::uint64_t{1} << 29) - 1, false},
};

class NearFloatBoundary : public ::testing::TestWithParam<boundary_case> {};

TEST_P(NearFloatBoundary, ByTheLow29Bits) {
  const boundary_case& c = GetParam();
  for (const double base : {1.0, -3.75, 0x1p-100, 0x1p90}) {
    const std::uint64_t b = (std::bit_cast<std::uint64_t>(base) & ~((std::uint64_t{1} << 29) - 1)) | c.low29;
    EXPECT_EQ(near_float_boundary(std::bit_cast<double>(b)), c.near) << base;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NearFloatBoundary, ::testing::ValuesIn(boundary_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
