// The reduction of a long curve: bins that never exceed the limit, the
// first lags of a linear grid kept as they were, the means and the SD of a
// mean, and the first usable row carried over.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "import/curve_build.h"
#include "import/reduce_lags.h"

namespace {

struct grid_case {
  const char* name;
  int n;            // rows
  double ratio;     // t[i+1] / t[i] - 1 for a geometric grid; 0 for the linear t = i * 1e-7
  int max_points;
  int min_single;   // at least this many leading bins of one row
};
void PrintTo(const grid_case& c, std::ostream* os) { *os << c.name; }

const grid_case grid_cases[] = {
    {"short_grid_untouched", 215, 0.0, 400, 215},
    {"exactly_the_limit", 400, 0.0, 400, 400},
    {"one_row_over", 401, 0.0, 400, 66},    // ln((i+1)/i) > ln 401 / 400 up to i = 66
    {"linear_65536", 65536, 0.0, 400, 36},  // ln 2 / (ln 65536 / 400) = 25 bins wide: rows 1..36 alone
    {"linear_2_5e6_to_a_few", 2500000, 0.0, 7, 0},  // bins wider than ln 2: rows 1 and 2 share one
    {"geometric_finer_than_the_bins", 5000, 0.001, 400, 0},
    {"two_bins", 1000, 0.0, 2, 0},
};

class LagBins : public ::testing::TestWithParam<grid_case> {};

TEST_P(LagBins, ContiguousWithinTheLimitAndFineWhereTheLagsAreSparse) {
  const grid_case& c = GetParam();
  dvec t = dvector(1, c.n);
  for (int i = 1; i <= c.n; ++i) t[i] = c.ratio > 0 ? 1e-7 * std::pow(1 + c.ratio, i - 1) : 1e-7 * i;
  lvec end;
  const int nb = lag_bins(t, c.n, c.max_points, end);
  ASSERT_GE(nb, 1);
  EXPECT_LE(nb, c.max_points);
  if (c.n <= c.max_points) {
    EXPECT_EQ(nb, c.n);
  }
  EXPECT_EQ(end[nb], c.n);  // every row in a bin
  for (int b = 2; b <= nb; ++b) ASSERT_GT(end[b], end[b - 1]) << "bin " << b;
  int single = 0;
  while (single < nb && end[single + 1] == single + 1) ++single;
  EXPECT_GE(single, c.min_single);
  // Bins of equal width in ln t: no bin but the last spans more than twice
  // the width (one width, plus the share of a row on either edge).
  const double width = std::log(t[c.n] / t[1]) / c.max_points;
  for (int b = 2; b < nb; ++b)
    EXPECT_LE(std::log(t[end[b]] / t[end[b - 1] + 1]), width * (1 + 1e-9)) << "bin " << b;
}

INSTANTIATE_TEST_SUITE_P(Table, LagBins, ::testing::ValuesIn(grid_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReduceCurve, MeansAndTheSdOfAMean) {
  // Bins {1}, {2, 3}, {4, 5, 6, 7}: G of 2.385 + i, SD 0.3 + 0.1 i.
  curve c = new_curve("synthetic", 7);
  c.name = "AC0";
  c.sd = dvector(1, 7);
  c.first_usable = 3;
  for (int i = 1; i <= 7; ++i) {
    c.t[i] = 1e-6 * i;
    c.g[i] = 2.385 + i;
    c.sd[i] = 0.3 + 0.1 * i;
    c.line[i] = 10 + i;
  }
  lvec end(1, 3);
  end[1] = 1;
  end[2] = 3;
  end[3] = 7;
  const curve r = reduce_curve(c, 3, end);
  ASSERT_EQ(r.n, 3);
  EXPECT_EQ(r.name, "AC0");
  const double tol = 1e-12;
  EXPECT_NEAR(r.t[2], 2.5e-6, tol);
  EXPECT_NEAR(r.g[3], 2.385 + 5.5, tol);
  EXPECT_NEAR(r.sd[1], 0.4, tol);
  EXPECT_NEAR(r.sd[2], std::sqrt(0.5 * 0.5 + 0.6 * 0.6) / 2, tol);
  EXPECT_NEAR(r.sd[3], std::sqrt(0.49 + 0.64 + 0.81 + 1.0) / 4, tol);
  EXPECT_EQ(r.line[3], 14);
  // Row 3 is the first usable; bin 2 holds row 2 as well, so bin 3 is the first wholly usable.
  EXPECT_EQ(r.first_usable, 3);
  // Equal SDs: a bin of m rows has SD sd / sqrt(m).
  for (int i = 1; i <= 7; ++i) c.sd[i] = 0.02;
  EXPECT_NEAR(reduce_curve(c, 3, end).sd[3], 0.01, tol);
  // No SD in the curve: none after.
  c.sd = dvec();
  EXPECT_EQ(reduce_curve(c, 3, end).sd.size(), 0);
}

}  // namespace
