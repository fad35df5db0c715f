// Peaks and their regions on hand-made distributions: maxima, plateaus,
// valleys, and the merging of small regions into their neighbours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/peak_regions.h"
#include "one_based.h"

namespace {

struct region {
  int lo, hi;
  bool operator==(const region& o) const { return lo == o.lo && hi == o.hi; }
};

std::ostream& operator<<(std::ostream& os, const region& r) { return os << "[" << r.lo << ", " << r.hi << "]"; }

struct peak_case {
  const char* name;
  std::vector<double> f;
  std::vector<region> want;
};

const peak_case peak_cases[] = {
    {"one_peak", {0.01, 0.2, 0.9, 0.3, 0.02}, {{1, 5}}},
    {"two_peaks", {0.1, 0.8, 0.2, 0.05, 0.3, 0.7, 0.1}, {{1, 4}, {5, 7}}},
    // A side peak holding 0.04 of 1.02 (below 5 %) joins the main peak.
    {"small_side_peak_merged", {0.1, 0.5, 0.3, 0.06, 0.02, 0.03, 0.01}, {{1, 7}}},
    // Exactly 5 % (0.25 of 5, both exact in binary) is kept.
    {"side_peak_at_the_limit", {1.0, 3.75, 0.0, 0.25}, {{1, 3}, {4, 4}}},
    // A plateau is one maximum, not two.
    {"plateau", {0.1, 0.4, 0.4, 0.4, 0.1}, {{1, 5}}},
    {"plateau_beside_a_peak", {0.3, 0.3, 0.1, 0.6}, {{1, 3}, {4, 4}}},
    // A run of equal lowest values is split at its middle.
    {"zero_gap", {0.4, 0.6, 0.0, 0.0, 0.0, 0.0, 0.7, 0.3}, {{1, 4}, {5, 8}}},
    {"maximum_at_the_edges", {0.9, 0.5, 0.1, 0.4, 0.8}, {{1, 3}, {4, 5}}},
    {"flat", {0.2, 0.2, 0.2}, {{1, 3}}},
    {"nothing_positive", {0.0, -0.1, 0.0}, {}},
    // Negative values count as 0: the dip between the two peaks is at 0.
    {"negative_dip", {0.5, -0.2, 0.4}, {{1, 2}, {3, 3}}},
    // The small middle region goes across the higher valley (0.02, right).
    {"merge_across_the_shallower_dip", {0.6, 0.01, 0.03, 0.02, 0.5}, {{1, 2}, {3, 5}}},
    // Equal valleys: the larger neighbour takes it.
    {"equal_valleys_larger_neighbour", {0.3, 0.02, 0.025, 0.02, 0.6}, {{1, 2}, {3, 5}}},
    // Small regions merge one after another, smallest first: [6,7] (0.02)
    // into [4,5] across the dip 0.006, then [8,8] (0.03) into that, which
    // then holds 0.076 of 0.981 and stays.
    {"repeated_merges", {0.8, 0.1, 0.005, 0.02, 0.006, 0.015, 0.005, 0.03}, {{1, 3}, {4, 8}}},
};

class PeakRegions : public ::testing::TestWithParam<peak_case> {};

TEST_P(PeakRegions, SplitAndMergeAsDefined) {
  const peak_case& c = GetParam();
  const int ma = static_cast<int>(c.f.size());
  const dvec f = doubles(c.f);
  i16vec lo = ivector(1, ma), hi = ivector(1, ma);
  const int n = peak_regions(ma, f, lo, hi);
  std::vector<region> got;
  for (int r = 1; r <= n; ++r) got.push_back({lo[r], hi[r]});
  EXPECT_EQ(got, c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, PeakRegions, ::testing::ValuesIn(peak_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct kind_case {
  const char* name;
  std::vector<double> f;
  int lo, hi;
  peak_kind want;
};

// f[1] or f[ma] at edge_height_fraction of the region's top or above is edge.
const kind_case kind_cases[] = {
    {"inside", {0.01, 0.2, 0.9, 0.3, 0.02}, 1, 5, peak_kind::species},
    {"top_at_the_fast_end", {0.9, 0.5, 0.1, 0.4, 0.8}, 1, 3, peak_kind::edge_fast},
    {"top_at_the_slow_end", {0.9, 0.5, 0.1, 0.4, 0.8}, 4, 5, peak_kind::edge_slow},
    // The default level left at the end, the top a few points in (as the
    // unconstrained short-tau points of a curve give).
    {"shoulder_at_the_end", {0.00115, 0.00124, 0.00149, 0.0008, 0.0001, 0.2}, 1, 5, peak_kind::edge_fast},
    {"just_below_half", {0.2999, 0.6, 0.1, 0.9}, 1, 3, peak_kind::species},
    {"exactly_half", {0.3, 0.6, 0.1, 0.9}, 1, 3, peak_kind::edge_fast},  // 0.5 * 0.6 rounds to 0.3
    // An inner region does not touch the grid's ends, however high its sides.
    {"inner_region", {0.5, 0.1, 0.4, 0.4, 0.1, 0.5}, 3, 4, peak_kind::species},
    // The one region: the higher end decides, the fast one on a tie.
    {"flat_both_ends", {0.2, 0.2, 0.2}, 1, 3, peak_kind::edge_fast},
    {"higher_slow_end", {0.3, 0.1, 0.5}, 1, 3, peak_kind::edge_slow},
    {"nothing_positive", {0.0, -0.1, 0.0}, 1, 3, peak_kind::species},
};

class PeakKind : public ::testing::TestWithParam<kind_case> {};

TEST_P(PeakKind, EdgeMassByTheHeightAtTheGridEnd) {
  const kind_case& c = GetParam();
  const int ma = static_cast<int>(c.f.size());
  const dvec f = doubles(c.f);
  EXPECT_EQ(static_cast<int>(peak_kind_of(ma, f, c.lo, c.hi)), static_cast<int>(c.want));
}

INSTANTIATE_TEST_SUITE_P(Table, PeakKind, ::testing::ValuesIn(kind_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct span_case {
  const char* name;
  std::vector<double> f;  // on x = 1, 2, 3, ... (decades)
  int lo, hi;
  double want_lo, want_hi;
};

// Half of the region's top, linear between the points around each crossing.
const span_case span_cases[] = {
    // A narrow peak on a region over the whole grid (the default level left
    // on both sides) spans about one point, not the grid.
    {"narrow_peak_on_a_wide_region", {0.01, 0.01, 0.01, 0.1, 1.0, 0.1, 0.01, 0.01}, 1, 8, 4.0 + 0.4 / 0.9,
     6.0 - 0.4 / 0.9},
    {"crossing_at_a_grid_point", {0.0, 0.5, 1.0, 0.5, 0.0}, 1, 5, 2.0, 4.0},
    {"asymmetric", {0.0, 0.25, 1.0, 0.75, 0.25, 0.0}, 1, 6, 2.0 + 0.25 / 0.75, 4.0 + 0.25 / 0.5},
    // An edge: the span ends at the region's end point.
    {"edge_at_the_fast_end", {1.0, 0.8, 0.2, 0.0}, 1, 4, 1.0, 2.0 + 0.3 / 0.6},
    // A valley above half the top inside a region: the span ends there.
    {"region_ends_above_half", {0.0, 1.0, 0.7, 0.6}, 1, 3, 1.5, 3.0},
    // Two maxima of one region (a broad peak): one span over both, although
    // the dip between them falls below half.
    {"two_maxima_one_span", {0.0, 1.0, 0.2, 0.8, 0.0}, 1, 5, 1.5, 5.0 - 0.5 / 0.8},
    {"single_point", {0.0, 0.0, 2.0, 0.0, 0.0}, 1, 5, 2.5, 3.5},
    // Negative values count as 0 in the interpolation.
    {"negative_beside", {-1.0, 1.0, -1.0}, 1, 3, 1.5, 2.5},
    {"nothing_positive", {0.0, -0.1, 0.0}, 1, 3, 1.0, 3.0},
};

class PeakSpan : public ::testing::TestWithParam<span_case> {};

TEST_P(PeakSpan, WhereTheRegionFallsBelowHalfItsTop) {
  const span_case& c = GetParam();
  const int ma = static_cast<int>(c.f.size());
  const dvec f = doubles(c.f);
  dvec x = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) x[i] = i;
  double lo = 0, hi = 0;
  peak_span(f, x, c.lo, c.hi, peak_span_level, lo, hi);
  EXPECT_NEAR(lo, c.want_lo, 1e-12);
  EXPECT_NEAR(hi, c.want_hi, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Table, PeakSpan, ::testing::ValuesIn(span_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
