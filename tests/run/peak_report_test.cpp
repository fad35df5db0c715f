// The console peak table: species and broad rows numbered, edge rows
// labelled by their side and not counted, the confidence of every row, one
// line per broad peak and one warning line per edge row; and the records
// a report takes the kind and confidence from.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/peak_report.h"

namespace {

// Three regions on a grid of 5: fast edge, one species, slow edge.
maxent_stats three_regions(bool alpha_found) {
  maxent_stats st;
  st.alpha_found = alpha_found;
  st.npeaks = 3;
  st.peaks = obvec<peak_stat>(1, 3);
  const peak_kind kinds[3] = {peak_kind::edge_fast, peak_kind::species, peak_kind::edge_slow};
  const int bounds[3][2] = {{1, 1}, {2, 4}, {5, 5}};
  const double fraction[3] = {0.0625, 0.875, 0.0625};
  // Each peak's own span: narrower than its region for the species.
  const double span[3][2] = {{3.0, 3.25}, {4.5, 5.25}, {6.75, 7.0}};
  for (int r = 1; r <= 3; ++r) {
    peak_stat& pk = st.peaks[r];
    pk.kind = kinds[r - 1];
    pk.lo = bounds[r - 1][0];
    pk.hi = bounds[r - 1][1];
    pk.span_lo = span[r - 1][0];
    pk.span_hi = span[r - 1][1];
    pk.fraction = fraction[r - 1];
    pk.area = 0.25 * pk.fraction;
    pk.centroid = 3.0 + r;
    pk.centroid_sd = 0.125;
    pk.area_sd = 0.001;
    pk.fraction_sd = 0.01;
    pk.confidence = r == 2 ? 1.0 : 0.875;
  }
  return st;
}

// Whole decades, so the bounds 2 to 4 of the middle region must print as 1E+04-1E+06.
fvec grid() {
  fvec tau = vector(1, 5);
  const float v[5] = {1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  for (int i = 1; i <= 5; ++i) tau[i] = v[i - 1];
  return tau;
}

TEST(PeakReport, EdgeRowsAreLabelledAndWarnedAbout) {
  const std::string got = format_peak_table("Peaks", three_regions(true), grid(), "X.CLS", "ns");
  EXPECT_EQ(got,
            " Peaks\n"
            "  pk  centroid     sd  half-max span  width  area               fraction\n"
            " fast  10.0 us  0.125  1.00-1.78 us    0.25   0.01562 +- 0.0010   0.062 +- 0.010\n"
            "   1    100 us  0.125  31.6-178 us     0.75    0.2188 +- 0.0010   0.875 +- 0.010\n"
            " slow  1.00 ms  0.125  5.62-10.0 ms    0.25   0.01562 +- 0.0010   0.062 +- 0.010\n"
            " centroid: the peak's mean log10 tau as a time, sd in decades; half-max span:\n"
            " where the peak stands above half its maximum, width: that span in decades.\n"
            " +-: one sd of the scatter that the data's noise gives, for these peaks as\n"
            " found (two species merged in one peak stay hidden). Posterior sd: X.CLS\n"
            " Confidence (real dips at both sides, 1000 posterior draws): fast 0.88, 1 1.00,\n"
            " slow 0.88\n"
            " Edge (fast end): fraction 0.062, not a species; the grid may be too narrow.\n"
            " Edge (slow end): fraction 0.062, not a species; the grid may be too narrow.\n");
}

// Without a stated unit the times are the grid's numbers, and a line says so.
TEST(PeakReport, EdgeWarningAlsoWithoutErrorBarsOrUnit) {
  const std::string got = format_peak_table("Peaks", three_regions(false), grid(), "X.ERR", "");
  EXPECT_NE(got.find("\n fast      1e4      -  1e3-1.78e3      0.25   0.01562 +- -        0.062 +- -\n"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find("\n No record states the time unit: times are the data file's numbers.\n"), std::string::npos)
      << got;
  EXPECT_NE(got.find(" no error bars.\n Edge (fast end): fraction 0.062"), std::string::npos) << got;
}

// The species between the edges made broad: two maxima joined.
maxent_stats with_broad() {
  maxent_stats st = three_regions(true);
  st.peaks[2].kind = peak_kind::broad;
  st.peaks[2].maxima = 2;
  // Together with the width below this is again a tie: 0.625 prints as 0.62 and 0.375 as 0.38.
  st.peaks[2].joined_dip = 0.625;
  st.peaks[2].width = 0.375;
  return st;
}

TEST(PeakReport, BroadPeakIsNumberedAndDescribed) {
  const std::string got = format_peak_table("Peaks", with_broad(), grid(), "X.CLS", "ns");
  EXPECT_NE(got.find("\n   1    100 us  0.125  31.6-178 us     0.75"), std::string::npos) << got;
  EXPECT_NE(got.find("\n Broad peak 1: 2 maxima whose dips are not real at 95 % (at most 0.62);\n"
                     " width 0.38 decades (sd of log10 tau); the split stays in the distribution.\n"
                     " Edge (fast end)"),
            std::string::npos)
      << got;
  for (std::size_t at = 0, next; at < got.size(); at = next + 1) {
    next = got.find('\n', at);
    EXPECT_LE(next - at, 80u) << got.substr(at, next - at);
  }
}

TEST(PeakReport, RecordsCarryKindAndConfidence) {
  const std::vector<peak_record> recs = peak_records(with_broad(), grid());
  ASSERT_EQ(recs.size(), 3u);
  const char* kinds[3] = {"edge", "broad", "edge"};
  const char* labels[3] = {"fast", "1", "slow"};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(recs[k].kind, kinds[k]);
    EXPECT_EQ(recs[k].label, labels[k]);
  }
  EXPECT_EQ(recs[1].number, 1);
  EXPECT_EQ(recs[0].number, 0);
  EXPECT_EQ(recs[1].confidence, 1.0);
  EXPECT_EQ(recs[0].confidence, 0.875);
  EXPECT_EQ(recs[1].maxima, 2);
  EXPECT_EQ(recs[1].width, 0.375);
  EXPECT_EQ(recs[1].tau_lo, 1e4f);
  EXPECT_EQ(recs[1].tau_hi, 1e6f);
  EXPECT_NEAR(recs[1].span_lo, std::pow(10.0, 4.5), 1e-9);
  EXPECT_NEAR(recs[1].span_hi, std::pow(10.0, 5.25), 1e-9);
  // Without error bars there is no posterior to draw from.
  const std::vector<peak_record> bare = peak_records(three_regions(false), grid());
  EXPECT_TRUE(std::isnan(bare[1].confidence));
  EXPECT_TRUE(std::isnan(bare[1].area_sd));
  EXPECT_EQ(bare[1].kind, "species");
}

}  // namespace
