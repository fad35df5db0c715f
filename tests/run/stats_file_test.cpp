// format_stats_file: the layout of <datafile>.ERR and .CLS, which the report
// reader and users' scripts read column by column. With a classic alpha every
// sd is a number; without one every sd is "nan" in its own column, so that a
// row keeps its column count either way.
#include "run/stats_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct stats_fixture {
  fvec tau = vector(1, 3);
  dvec amp = dvector(1, 3);
  maxent_stats st;
  explicit stats_fixture(bool found) {
    const float t[] = {1000, 31622.8f, 1e6f};
    const double a[] = {0.125, 0.2385, 0.0625};
    st.sd = dvector(1, 3);
    for (int i = 1; i <= 3; ++i) {
      tau[i] = t[i - 1];
      amp[i] = a[i - 1];
      st.sd[i] = 0.001 * i;
    }
    st.alpha_found = found;
    st.alpha = 1.838;
    st.good = 4.72;
    st.test = 0.032;
    st.chisq = 45.5;  // total; the file gives it per point
    st.npeaks = 1;
    st.peaks = obvec<peak_stat>(1, 1);
    peak_stat& pk = st.peaks[1];
    pk.lo = 1;
    pk.hi = 2;
    pk.centroid = 4.478, pk.centroid_sd = 0.003, pk.centroid_psd = 0.004;
    pk.area = 0.3002, pk.area_sd = 0.0013, pk.area_psd = 0.0015;
    pk.fraction = 0.6, pk.fraction_sd = 0.003, pk.fraction_psd = 0.0035;
  }
};

TEST(StatsFile, WithAClassicAlphaEverySdIsANumber) {
  const stats_fixture f(true);
  EXPECT_EQ(format_stats_file(f.st, 10, 3, f.tau, f.amp),
            "alpha\t1.838\n"
            "good\t4.72\n"
            "test\t0.032\n"
            "chisq\t4.55\n"
            "\ttau\tamp\tsd  $\n"
            "3\n"
            "1000\t0.125000\t0.001000\n"
            "31622.8\t0.238500\t0.002000\n"
            "1E+06\t0.062500\t0.003000\n"
            "peaks 1\n"
            "1\t1000\t31622.8\t4.478\t0.003\t0.004\t0.3002\t0.0013\t0.0015\t0.6\t0.003\t0.0035\n");
}

std::vector<std::string> columns(const std::string& line) {
  std::vector<std::string> c;
  std::stringstream s(line);
  for (std::string f; std::getline(s, f, '\t');) c.push_back(f);
  return c;
}

TEST(StatsFile, WithoutOneEverySdIsNanAndTheColumnsStay) {
  const stats_fixture with(true), without(false);
  std::stringstream a(format_stats_file(with.st, 10, 3, with.tau, with.amp));
  std::stringstream b(format_stats_file(without.st, 10, 3, without.tau, without.amp));
  std::vector<std::string> lines;
  for (std::string la, lb; std::getline(a, la) && std::getline(b, lb);) {
    SCOPED_TRACE(lb);
    EXPECT_EQ(columns(la).size(), columns(lb).size());
    lines.push_back(lb);
  }
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "alpha\t0");
  EXPECT_EQ(lines[1], "good\t0");
  EXPECT_EQ(lines[2], "test\t0.032");  // TEST needs no alpha
  EXPECT_EQ(lines[6], "1000\t0.125000\tnan");
  EXPECT_EQ(lines[10], "1\t1000\t31622.8\t4.478\tnan\tnan\t0.3002\tnan\tnan\t0.6\tnan\tnan");
}

TEST(StatsFile, NoPointsGiveAChiSquareOfZero) {
  const stats_fixture f(true);
  EXPECT_NE(format_stats_file(f.st, 0, 3, f.tau, f.amp).find("chisq\t0\n"), std::string::npos);
}

}  // namespace
