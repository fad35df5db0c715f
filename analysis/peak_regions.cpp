#include "analysis/peak_regions.h"

#include <algorithm>

namespace {

double positive(double v) { return v > 0.0 ? v : 0.0; }

double region_area(const dvec& f, int lo, int hi) {
  double a = 0.0;
  for (int i = lo; i <= hi; ++i) a += positive(f[i]);
  return a;
}

// Removes region r + 1 by joining it to region r; valley[r] (between them)
// goes, the later valleys move down one place.
void join_with_next(int r, int& count, i16vec& lo, i16vec& hi, dvec& valley, dvec& area) {
  hi[r] = hi[r + 1];
  area[r] += area[r + 1];
  for (int q = r + 1; q < count; ++q) {
    lo[q] = lo[q + 1];
    hi[q] = hi[q + 1];
    area[q] = area[q + 1];
  }
  for (int q = r; q < count - 1; ++q) valley[q] = valley[q + 1];
  --count;
}

}  // namespace

int peak_regions(int ma, const dvec& f, i16vec& lo, i16vec& hi) {
  // Maxima, as plateaus [first, last] of equal values above both neighbours.
  i16vec top_first = ivector(1, ma), top_last = ivector(1, ma);
  int tops = 0;
  for (int i = 1; i <= ma;) {
    const double y = positive(f[i]);
    int j = i;
    while (j < ma && positive(f[j + 1]) == y) ++j;
    const bool left_lower = i == 1 || positive(f[i - 1]) < y;
    const bool right_lower = j == ma || positive(f[j + 1]) < y;
    if (y > 0.0 && left_lower && right_lower) {
      ++tops;
      top_first[tops] = static_cast<std::int16_t>(i);
      top_last[tops] = static_cast<std::int16_t>(j);
    }
    i = j + 1;
  }
  if (tops == 0) return 0;

  // Split between neighbouring maxima at the valley.
  dvec valley = dvector(1, ma), area = dvector(1, ma);
  int count = tops;
  lo[1] = 1;
  for (int r = 1; r < tops; ++r) {
    int first = top_last[r] + 1, last = first;
    double low = positive(f[first]);
    for (int i = first + 1; i < top_first[r + 1]; ++i) {
      const double y = positive(f[i]);
      if (y < low) {
        low = y;
        first = last = i;
      } else if (y == low) {
        last = i;
      }
    }
    const int split = (first + last) / 2;
    hi[r] = static_cast<std::int16_t>(split);
    lo[r + 1] = static_cast<std::int16_t>(split + 1);
    valley[r] = low;
  }
  hi[count] = static_cast<std::int16_t>(ma);
  double total = 0.0;
  for (int r = 1; r <= count; ++r) {
    area[r] = region_area(f, lo[r], hi[r]);
    total += area[r];
  }

  // Merge the small regions, smallest first.
  const double threshold = peak_merge_fraction * total;
  while (count > 1) {
    int small = 0;
    for (int r = 1; r <= count; ++r)
      if (area[r] < threshold && (small == 0 || area[r] < area[small])) small = r;
    if (small == 0) break;
    bool to_left;
    if (small == 1) {
      to_left = false;
    } else if (small == count) {
      to_left = true;
    } else if (valley[small - 1] != valley[small]) {
      to_left = valley[small - 1] > valley[small];
    } else {
      to_left = area[small - 1] >= area[small + 1];
    }
    join_with_next(to_left ? small - 1 : small, count, lo, hi, valley, area);
  }
  return count;
}

peak_kind peak_kind_of(int ma, const dvec& f, int lo, int hi) {
  double top = 0.0;
  for (int i = lo; i <= hi; ++i) top = std::max(top, positive(f[i]));
  if (top == 0.0) return peak_kind::species;
  const double limit = edge_height_fraction * top;
  const double fast = lo == 1 ? positive(f[1]) : 0.0;
  const double slow = hi == ma ? positive(f[ma]) : 0.0;
  if (fast >= limit && fast >= slow) return peak_kind::edge_fast;
  if (slow >= limit) return peak_kind::edge_slow;
  return peak_kind::species;
}

void peak_span(const dvec& f, const dvec& x, int lo, int hi, double level, double& xlo, double& xhi) {
  double top = 0.0;
  for (int i = lo; i <= hi; ++i) top = std::max(top, positive(f[i]));
  xlo = x[lo], xhi = x[hi];
  if (top == 0.0) return;
  const double limit = level * top;
  int first = lo, last = hi;
  while (positive(f[first]) < limit) ++first;
  while (positive(f[last]) < limit) --last;
  // Between a point below the limit and its neighbour at or above it.
  const auto cross = [&](int below, int above) {
    const double a = positive(f[below]), b = positive(f[above]);
    return x[below] + (limit - a) / (b - a) * (x[above] - x[below]);
  };
  xlo = first > lo ? cross(first - 1, first) : x[lo];
  xhi = last < hi ? cross(last + 1, last) : x[hi];
}
