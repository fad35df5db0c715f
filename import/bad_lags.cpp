#include "import/bad_lags.h"

#include <algorithm>
#include <cmath>

#include "import/number_text.h"
#include "import/text_file.h"

namespace {

constexpr int min_ref_rows = 3;          // a reference median needs at least these rows
constexpr int min_noise_rows = 16;        // rows over which the local scatter is taken, at least
constexpr double spike_search_s = 2e-6;  // afterpulsing and ringing end well before this lag
constexpr double spike_sigmas = 4.5;     // a deviation this many SD is not noise (~1e-5 per test for normal noise;
                                         // more with an SD estimated from few rows)
constexpr double min_diffusion_time_s = 10e-6;  // the fastest diffusion time the rule leaves alone
constexpr double median_efficiency = 1.5708;    // variance of a median of m normal values: (pi/2) sd^2 / m
constexpr double half_octave = 1.41421356;      // a block of lags [t, sqrt(2) t)
constexpr double mad_to_sd = 1.4826;     // SD of a normal sample per median absolute deviation
constexpr int min_rows_left = 3;

double median(std::vector<double> v) {
  const std::size_t m = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(m), v.end());
  if (v.size() % 2 == 1) return v[m];
  const double hi = v[m];
  std::nth_element(v.begin(), v.begin() + static_cast<long>(m - 1), v.end());
  return 0.5 * (hi + v[m - 1]);
}

enum class reason { none, before_file_first, no_counts, dead_time_dip, spike, dip, not_positive };

const char* reason_text(reason r) {
  switch (r) {
    case reason::before_file_first: return "before the first row the file calls usable";
    case reason::no_counts: return "G = -1 exactly: no counts in the channel";
    case reason::dead_time_dip: return "G <= 0, far below the following lags: a dead-time dip";
    case reason::spike: return "far above the following lags: an afterpulsing spike";
    case reason::dip: return "far below the following lags: a dip";
    case reason::not_positive: return "G <= 0, and the analysis starts from G > 0";
    case reason::none: break;
  }
  return "";
}

// The spike and dip tests of row i (see the header); none when the curve
// has too few rows after i for a reference.
reason judge(const curve& c, const dvec& sd, int i) {
  const int n = c.nvalid;
  // Reference: the rows one doubling later, [2 t_i, 4 t_i) (at least 3).
  std::vector<double> ref;
  int j = i + 1;
  while (j <= n && c.t[j] < 2.0 * c.t[i]) ++j;
  for (; j <= n && (c.t[j] < 4.0 * c.t[i] || static_cast<int>(ref.size()) < min_ref_rows); ++j) ref.push_back(c.g[j]);
  if (static_cast<int>(ref.size()) < min_ref_rows) return reason::none;
  const double level = median(ref);
  double sigma = 0.0;
  if (sd.size() > 0) {
    sigma = sd[i];
  } else {
    std::vector<double> d;
    for (int q = i + 1; q < std::min(n, std::max(j, i + min_noise_rows)); ++q) d.push_back(std::fabs(c.g[q + 1] - c.g[q]));
    if (d.empty()) d.push_back(0.0);
    sigma = mad_to_sd * median(d) / std::sqrt(2.0);
  }
  // G(t) / G(3 t) of free diffusion is below 1 + 3 t / tau_D (the reference sits near 3 t).
  const double allowed_fall = 3.0 * c.t[i] / min_diffusion_time_s * std::fabs(level);
  // A point against a median of m points: var = sd^2 (1 + (pi/2) / m).
  const double sdiff = sigma * std::sqrt(1.0 + median_efficiency / static_cast<double>(ref.size()));
  const double dev = c.g[i] - level;
  if (std::fabs(dev) > spike_sigmas * sdiff + allowed_fall)
    return dev > 0 ? reason::spike : c.g[i] <= 0.0 ? reason::dead_time_dip : reason::dip;
  // The median of the half octave from t_i: on dense grids (32 lags per
  // octave) it sees an afterpulsing tail that the noise of single points hides.
  std::vector<double> block;
  for (int q = i; q <= n && c.t[q] < half_octave * c.t[i]; ++q) block.push_back(c.g[q]);
  if (static_cast<int>(block.size()) >= min_ref_rows) {
    const double bsd = sigma * std::sqrt(median_efficiency / static_cast<double>(block.size()) +
                                         median_efficiency / static_cast<double>(ref.size()));
    if (median(block) - level > spike_sigmas * bsd + allowed_fall) return reason::spike;
  }
  return reason::none;
}

}  // namespace

int no_count_rows(const curve& c) {
  int i = 1;
  while (i <= c.nvalid && !(c.g[i] > -1.0)) ++i;
  int k = 0;
  for (; i <= c.nvalid; ++i)
    if (c.g[i] == -1.0) ++k;
  return k;
}

int first_usable_row(const curve& c, const dvec& sd, std::vector<std::string>& why) {
  const int n = c.nvalid;
  std::vector<reason> r(static_cast<std::size_t>(n + 1), reason::none);
  int last_bad = 0;
  for (int i = 1; i <= n; ++i) {
    reason k = reason::none;
    if (i < c.first_usable)
      k = reason::before_file_first;
    else if (c.g[i] == -1.0)
      k = reason::no_counts;
    else if (c.t[i] <= spike_search_s)
      k = judge(c, sd, i);
    else
      break;  // past the spike range: the leading run has ended
    r[static_cast<std::size_t>(i)] = k;
    if (k != reason::none) last_bad = i;
  }
  // The analysis starts from G at the first row: it must be positive.
  while (last_bad < n && !(c.g[last_bad + 1] > 0.0)) r[static_cast<std::size_t>(++last_bad)] = reason::not_positive;
  const int first = last_bad + 1;
  if (first > n - min_rows_left + 1)
    import_fail(c.source, c.n >= 1 ? c.line[std::min(first, c.n)] : 0,
                c.name + ": no usable lags: every row up to here is a bad first lag (" +
                    reason_text(r[static_cast<std::size_t>(std::max(1, last_bad))]) +
                    "); expected at least 3 usable rows");
  // One line per reason: rows i..j whose rejected rows all have it; rows
  // between them that passed are counted, since the window skips them too.
  int passed_before = 0;
  for (int i = 1; i < first;) {
    const reason k = r[static_cast<std::size_t>(i)];
    if (k == reason::none) {
      ++passed_before;
      ++i;
      continue;
    }
    int j = i, passed = passed_before;
    for (int q = i + 1; q < first; ++q) {
      const reason rq = r[static_cast<std::size_t>(q)];
      if (rq != reason::none && rq != k) break;
      if (rq == k) j = q;
    }
    for (int q = i; q <= j; ++q) passed += r[static_cast<std::size_t>(q)] == reason::none ? 1 : 0;
    passed_before = 0;
    const std::string rows = i == j ? "row " + std::to_string(i) : "rows " + std::to_string(i) + "-" + std::to_string(j);
    why.push_back(c.name + " " + rows + " (" + lag_text(c.t[i]) + (i == j ? "" : ".." + lag_text(c.t[j])) + "): " +
                  reason_text(k) +
                  (passed > 0 ? " (" + std::to_string(passed) + " rows before or among them passed, but lie before "
                                "the last rejected one)"
                              : ""));
    i = j + 1;
  }
  return first;
}
