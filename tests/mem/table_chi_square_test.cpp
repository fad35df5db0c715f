// Chi-square and its derivatives from the kernel table against chi_square
// and chi_square_derivatives: the same bits, the same console reports, in
// both forms of the vector loops. The curvature is also checked against a
// plain loop of float fused multiply-adds in point order, which is exactly
// what it computes; chi_square_derivatives agrees with that except at a
// double-rounding tie, which none of these cases meets.
#include "mem/table_chi_square.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console_capture.h"
#include "mem/chi_square.h"
#include "mem/fcs_model.h"
#include "mem/table_model.h"
#include "simd_forms.h"
#include "synthetic.h"
#include "table_engine.h"

namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

struct derivative_case {
  const char* name;
  int ma, np, jx;
  std::vector<int> fitstart;  // per set
  int amp_pattern;            // 0 smooth; 1 with amplitudes at and below 1e-8; 2 all below
  int bad_sigma;              // global point with sigma 0, or 0
};

const derivative_case derivative_cases[] = {
    {"one_grid_point", 1, 30, 1, {1}, 0, 0},
    {"grid_5_fitstart_3", 5, 40, 1, {3}, 0, 0},
    {"grid_24_two_sets", 24, 33, 2, {1, 4}, 0, 0},
    {"grid_37_rows_that_take_no_part", 37, 50, 1, {0}, 1, 0},
    {"grid_153_three_sets", 153, 200, 3, {1, 1, 2}, 0, 0},
    {"grid_61_fitstart_at_the_end", 61, 45, 2, {45, 1}, 1, 0},
    {"no_row_takes_part", 20, 30, 1, {1}, 2, 0},
    {"bad_sigma", 12, 30, 2, {2, 2}, 0, 37},
};

// Noisy data from the synthetic two-species case, its grid and sets.
fcs_case make(const derivative_case& c) {
  fcs_case d = make_case({{2e-4, 0.4}, {3e-3, 0.6}}, c.ma, c.np, c.jx, 1e-6, 1.0, 1e-6, 1.0, 2e-3f);
  for (int i = 1; i <= c.jx; ++i) d.fitstart[i] = static_cast<std::int16_t>(c.fitstart[static_cast<std::size_t>(i - 1)]);
  for (int f = 1; f <= d.ntot; ++f) {
    d.expt[f] = static_cast<float>(d.expt[f] + 3e-3 * std::sin(7.1 * f));
    d.sigma[f] = static_cast<float>(2e-3 * (1.0 + 0.5 * std::cos(0.37 * f)));
  }
  if (c.bad_sigma > 0) d.sigma[c.bad_sigma] = 0.0f;
  for (int k = 1; k <= d.ma; ++k) {
    float a = static_cast<float>(0.01 + 0.02 * std::exp(-0.1 * (k - d.ma / 3.0) * (k - d.ma / 3.0)));
    if (c.amp_pattern == 1 && k % 3 == 0) a = (k % 2 == 0) ? 1e-8f : -0.01f;
    if (c.amp_pattern == 1 && k % 7 == 0) a = 0.0f;
    if (c.amp_pattern == 2) a = (k % 2 == 0) ? 1e-8f : 0.0f;
    d.amp[k] = a;
  }
  return d;
}

// The parameter's case in the parameter's form, the console captured, and
// fcs_model's values and responses as written.
class TableChiSquare : public ::testing::TestWithParam<std::tuple<derivative_case, simd_form>> {
 protected:
  TableChiSquare()
      : c(std::get<0>(GetParam())), form(std::get<1>(GetParam()).portable), d(make(c)), resp(matrix(1, d.ma, 1, d.ntot)) {
    fcs_model(d.time, d.jx, d.ma, d.npts, d.amp, d.tau, d.calc, resp, d.model);
  }

  // Chi-square, curv and gradc from the kernel table, the arrays full of
  // leftovers beforehand.
  float from_table(fmat& curv, fvec& gradc) {
    for (int k = 1; k <= d.ma; ++k) {
      gradc[k] = 5.0f;
      for (int l = 1; l <= d.ma; ++l) curv[k][l] = -7.0f;
    }
    table_engine e(d);
    float chisq = -1.0f;
    table_weights(e.kt, e.w, d.sigma);
    table_model(e.kt, e.w, d.amp, true);
    table_chi_square(e.kt, e.w, d.fitstart, d.expt, chisq, d.sigma);
    table_derivatives(e.kt, e.w, d.fitstart, d.expt, d.amp, d.sigma, curv, gradc);
    return chisq;
  }

  console_capture console;
  const derivative_case& c;
  const scoped_form form;
  fcs_case d;
  fmat resp;
};

TEST_P(TableChiSquare, EqualsTheFormsAsWritten) {
  // As written.
  fmat curv = matrix(1, d.ma, 1, d.ma);
  fvec gradc = vector(1, d.ma);
  for (int k = 1; k <= d.ma; ++k) {
    gradc[k] = 0.0f;
    for (int l = 1; l <= d.ma; ++l) curv[k][l] = 0.0f;
  }
  float chisq = 0.0f;
  chi_square(d.jx, d.npts, d.fitstart, d.expt, d.calc, chisq, d.sigma);
  chi_square_derivatives(d.jx, d.ma, d.npts, d.fitstart, d.expt, d.calc, resp, curv, gradc, d.amp, d.sigma);
  const std::string said = console.text();
  const int waits = console.waits();
  console.clear();

  fmat curv2 = matrix(1, d.ma, 1, d.ma);
  fvec gradc2 = vector(1, d.ma);
  const float chisq2 = from_table(curv2, gradc2);
  EXPECT_EQ(console.text(), said);
  EXPECT_EQ(console.waits(), waits);
  if (c.bad_sigma > 0) {
    EXPECT_EQ(waits, 2);  // one report by each operation
  }

  EXPECT_EQ(bits(chisq2), bits(chisq));
  for (int k = 1; k <= d.ma; ++k) {
    ASSERT_EQ(bits(gradc2[k]), bits(gradc[k])) << "gradient " << k;
    for (int l = 1; l <= d.ma; ++l) ASSERT_EQ(bits(curv2[k][l]), bits(curv[k][l])) << "curvature " << k << "," << l;
  }
}

// What the curvature computes, written as a plain loop: per element, from
// 0, a float fused multiply-add of 2 rw and resp for every derivative point
// in order; rows of grid points with amp <= 1e-8 are 0.
TEST_P(TableChiSquare, CurvatureIsTheFusedSumInPointOrder) {
  fmat curv = matrix(1, d.ma, 1, d.ma);
  fvec gradc = vector(1, d.ma);
  from_table(curv, gradc);
  for (int k = 1; k <= d.ma; ++k)
    for (int l = 1; l <= k; ++l) {
      float s = 0.0f;
      int f = 0;
      for (int i = 1; i <= d.jx; ++i)
        for (int j = 1; j <= d.npts[i]; ++j) {
          ++f;
          if (j < d.fitstart[i] || !(d.amp[k] > 1e-8f)) continue;
          const float w = d.sigma[f] > 0.0f ? static_cast<float>(1.0 / (double(d.sigma[f]) * d.sigma[f])) : 0.0f;
          const float rw = resp[k][f] * w;
          s = std::fma(rw + rw, resp[l][f], s);
        }
      ASSERT_EQ(bits(curv[k][l]), bits(s)) << k << "," << l;
      ASSERT_EQ(bits(curv[l][k]), bits(s)) << l << "," << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TableChiSquare,
                         ::testing::Combine(::testing::ValuesIn(derivative_cases), ::testing::ValuesIn(simd_forms)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
