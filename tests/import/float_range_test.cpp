// check_float_range: the plan's numbers against the analysis's 32-bit
// floats. Each refusal names the set's file and the line of the point; the
// weights count only in the window and only when the run weighs by an SD.
#include "import/float_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "import/curve_build.h"
#include "import/text_file.h"

namespace {

constexpr int rows = 6;

struct float_case {
  const char* name;
  int row;            // the point changed, 1..rows
  double t, g, sd;    // its new values (t in s)
  int first, noise;   // the window's first row, --sd's noise
  const char* said;   // "" when the plan is accepted, else a part of the refusal
};
void PrintTo(const float_case& c, std::ostream* os) { *os << c.name; }

const float_case float_cases[] = {
    {"ordinary", 3, 2.5e-6, 0.0385, 0.0012, 2, 2, ""},
    {"lag_beyond_in_ns", 4, 4.1e30, 0.0385, 0.0012, 2, 2, "AC0: the lag 4.1e+30 s is 4.1e+39 ns, beyond the largest"},
    {"g_beyond", 2, 2.5e-6, -4.2e38 * 1.5, 0.0012, 2, 2, "AC0: G -6.3e+38 with SD 0.0012 is beyond the largest"},
    {"sd_beyond", 5, 2.5e-6, 0.0385, 3.7e38 * 2.0, 2, 2, "AC0: G 0.0385 with SD 7.4e+38 is beyond the largest"},
    {"weight_beyond", 3, 2.5e-6, 0.0385, 2.3e-20, 2, 2, "AC0: the SD 2.3e-20 gives the point a weight 1/SD^2 beyond"},
    {"weight_before_the_window_not_weighed", 2, 2.5e-6, 0.0385, 2.3e-20, 3, 2, ""},
    {"weight_with_a_typed_sd_not_weighed", 3, 2.5e-6, 0.0385, 2.3e-20, 2, 0, ""},
    {"weight_with_unit_sigma_not_weighed", 3, 2.5e-6, 0.0385, 2.3e-20, 2, 1, ""},
    // Each weight fits, (G / SD)^2 of one point does not: 1.9e19^2 = 3.6e38.
    {"chi_square_beyond", 4, 2.5e-6, 1.9e9, 1e-10, 2, 2, "AC0: G / SD reaches 1.9e+19 here (SD 1e-10); the chi-square"},
    {"chi_square_with_unit_sigma", 4, 2.5e-6, 1.9e19, 0.0012, 2, 1, "AC0: G / SD reaches 1.9e+19 here (SD 1)"},
};

class FloatRange : public ::testing::TestWithParam<float_case> {};

TEST_P(FloatRange, RefusesWhatTheAnalysisCannotHoldAtItsLine) {
  const float_case& c = GetParam();
  run_plan p;
  p.unit = "ns";
  p.per_second = 1e9;
  p.np = rows;
  p.first = c.first;
  p.noise = c.noise;
  curve s = new_curve("cells.tsv", rows);
  s.name = "AC0";
  s.sd = dvector(1, rows);
  for (int i = 1; i <= rows; ++i) {
    s.t[i] = 1e-6 * std::pow(1.7, i);
    s.g[i] = 0.04 / (1 + s.t[i] / 4e-5);
    s.sd[i] = 0.0012;
    s.line[i] = 10 + i;
  }
  s.t[c.row] = c.t;
  s.g[c.row] = c.g;
  s.sd[c.row] = c.sd;
  p.sets.push_back(s);
  if (*c.said == '\0') {
    EXPECT_NO_THROW(check_float_range(p));
    return;
  }
  try {
    check_float_range(p);
    ADD_FAILURE() << "not refused";
  } catch (const import_error& e) {
    EXPECT_EQ(e.file, "cells.tsv");
    EXPECT_EQ(e.line, 10 + c.row);
    EXPECT_NE(e.what_expected.find(c.said), std::string::npos) << e.what_expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FloatRange, ::testing::ValuesIn(float_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
