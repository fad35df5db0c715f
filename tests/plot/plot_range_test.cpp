#include "plot/plot_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

fvec make(std::initializer_list<float> v) {
  fvec r = vector(1, static_cast<int>(v.size()));
  int i = 1;
  for (float x : v) r[i++] = x;
  return r;
}

TEST(PlotRange, MaxAndMinScanFromTheSecondElement) {
  const fvec v = make({2.385f, -1.5f, 7.25f, 7.25f, -3.0f});
  EXPECT_EQ(plot_max(5, v), 7.25f);
  EXPECT_EQ(plot_min(5, v), -3.0f);
  EXPECT_EQ(plot_max(1, v), 2.385f);
  EXPECT_EQ(plot_max(0, v), 2.385f);  // n < 2: v[1]
  EXPECT_EQ(plot_min(3, v), -1.5f);   // only the first n count
  // A not-a-number never replaces the running value, and a first one stays.
  EXPECT_EQ(plot_max(3, make({1.0f, nan, 4.0f})), 4.0f);
  EXPECT_TRUE(std::isnan(plot_max(2, make({nan, 4.0f}))));
}

struct trunc_case {
  const char* name;
  float q;
  bool ok;
  int out;
};
void PrintTo(const trunc_case& c, std::ostream* os) { *os << c.name; }
const trunc_case trunc_cases[] = {
    {"positive_cut_toward_zero", 2.97f, true, 2},
    {"negative_cut_toward_zero", -2.97f, true, -2},
    {"edge", 32767.9f, true, 32767},
    {"above_range", 1e30f, true, 32767},
    {"below_range", -40000.0f, true, -32768},
    {"plus_infinity", inf, true, 32767},
    {"minus_infinity", -inf, true, -32768},
    {"not_a_number", nan, false, 99},
};

class PlotTrunc : public ::testing::TestWithParam<trunc_case> {};
TEST_P(PlotTrunc, CutsClampsOrRefuses) {
  const trunc_case& c = GetParam();
  int out = 99;
  EXPECT_EQ(plot_trunc(c.q, out), c.ok);
  EXPECT_EQ(out, c.out);
}
INSTANTIATE_TEST_SUITE_P(Table, PlotTrunc, ::testing::ValuesIn(trunc_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlotRange, CoordScaleLogAndFiniteRange) {
  EXPECT_EQ(plot_coord(299 - 32768L), -32469);
  EXPECT_EQ(plot_coord(299 + 32767L), 32767);
  EXPECT_EQ(plot_coord(-70000L), -32768);
  EXPECT_EQ(plot_scale(0.0f), 1.0f);
  EXPECT_EQ(plot_scale(-0.0f), 1.0f);
  EXPECT_EQ(plot_scale(-0.25f), -0.25f);
  EXPECT_EQ(plot_log10(1000.0f), 3.0f);
  EXPECT_TRUE(std::isnan(plot_log10(0.0f)));
  EXPECT_TRUE(std::isnan(plot_log10(-5.0f)));
  EXPECT_TRUE(std::isnan(plot_log10(nan)));

  float lo = 7, hi = 7;
  EXPECT_TRUE(plot_finite_range(5, make({nan, 2.5f, -inf, -1.0f, inf}), lo, hi));
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 2.5f);
  EXPECT_FALSE(plot_finite_range(2, make({nan, inf}), lo, hi));
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
}

}  // namespace
