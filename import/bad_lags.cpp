#include "import/bad_lags.h"

#include <algorithm>
#include <cmath>

#include "import/rows.h"
#include "import/text_file.h"

namespace {

constexpr int min_ref_rows = 3;          // a reference median needs at least these rows
constexpr int min_noise_rows = 8;        // rows over which the local scatter is taken, at least
constexpr int good_rows_to_stop = 8;     // this many accepted rows in a row end the leading run
constexpr double spike_search_s = 2e-6;  // afterpulsing and ringing end well before this lag
constexpr double spike_sigmas = 4.0;     // a deviation this many SD is not noise (one false alarm in ~30 000 rows)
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

enum class reason { none, before_file_first, no_counts, nonpositive, spike, dip };

const char* reason_text(reason r) {
  switch (r) {
    case reason::before_file_first: return "before the first row the file calls usable";
    case reason::no_counts: return "G = -1 exactly: no counts in the channel";
    case reason::nonpositive: return "G <= 0: a dead-time dip";
    case reason::spike: return "far above the following lags: an afterpulsing spike";
    case reason::dip: return "far below the following lags: a dip";
    case reason::none: break;
  }
  return "";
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
  int last_bad = 0, good_run = 0;
  for (int i = 1; i <= n && good_run < good_rows_to_stop; ++i) {
    reason k = reason::none;
    if (i < c.first_usable) {
      k = reason::before_file_first;
    } else if (c.g[i] == -1.0) {
      k = reason::no_counts;
    } else if (!(c.g[i] > 0.0)) {
      k = reason::nonpositive;
    } else if (c.t[i] <= spike_search_s) {
      // Reference: the rows one doubling later, [2 t_i, 4 t_i) (at least 3).
      std::vector<double> ref;
      int j = i + 1;
      while (j <= n && c.t[j] < 2.0 * c.t[i]) ++j;
      for (; j <= n && (c.t[j] < 4.0 * c.t[i] || static_cast<int>(ref.size()) < min_ref_rows); ++j) ref.push_back(c.g[j]);
      if (static_cast<int>(ref.size()) >= min_ref_rows) {
        const double level = median(ref);
        double sigma = 0.0;
        if (sd.size() > 0) {
          sigma = sd[i];
        } else {
          std::vector<double> d;
          for (int q = i + 1; q < std::min(n, std::max(j, i + min_noise_rows)); ++q)
            d.push_back(std::fabs(c.g[q + 1] - c.g[q]));
          if (d.empty()) d.push_back(0.0);
          sigma = mad_to_sd * median(d) / std::sqrt(2.0);
        }
        // The difference of a point and a median of m points: var = sd^2 (1 + (1.25^2) / m).
        const double sdiff = sigma * std::sqrt(1.0 + median_efficiency / static_cast<double>(ref.size()));
        // G(t) / G(3 t) of free diffusion is below 1 + 3 t / tau_D (the reference sits near 3 t).
        const double diffusion_fall = 3.0 * c.t[i] / min_diffusion_time_s;
        const double dev = c.g[i] - level;
        if (std::fabs(dev) > spike_sigmas * sdiff + diffusion_fall * std::fabs(level))
          k = dev > 0 ? reason::spike : reason::dip;
        // The same test on the median of the half octave from t_i: on dense
        // grids (32 lags per octave) it sees an afterpulsing tail that the
        // noise of single points hides.
        std::vector<double> block;
        for (int q = i; q <= n && c.t[q] < half_octave * c.t[i]; ++q) block.push_back(c.g[q]);
        if (k == reason::none && static_cast<int>(block.size()) >= min_ref_rows) {
          const double bdev = median(block) - level;
          const double bsd = sigma * std::sqrt(median_efficiency / static_cast<double>(block.size()) +
                                               median_efficiency / static_cast<double>(ref.size()));
          if (bdev > spike_sigmas * bsd + diffusion_fall * std::fabs(level)) k = reason::spike;
        }
      }
    }
    r[static_cast<std::size_t>(i)] = k;
    if (k != reason::none) {
      last_bad = i;
      good_run = 0;
    } else {
      ++good_run;
      if (c.t[i] > spike_search_s) break;  // a good row past the spike range: the leading run has ended
    }
  }
  const int first = last_bad + 1;
  if (first > n - min_rows_left + 1)
    import_fail(c.source, first <= c.n ? c.line[std::min(first, c.n)] : 0,
                c.name + ": no usable lags: every row up to here is a bad first lag (" +
                    reason_text(r[static_cast<std::size_t>(std::max(1, last_bad))]) +
                    "); expected at least 3 usable rows");
  // One line per reason: rows i..j whose rejected rows all have it; rows
  // between them that passed are counted, since the window skips them too.
  for (int i = 1; i < first;) {
    const reason k = r[static_cast<std::size_t>(i)];
    int j = i, passed = 0;
    for (int q = i + 1; q < first; ++q) {
      const reason rq = r[static_cast<std::size_t>(q)];
      if (rq != reason::none && rq != k) break;
      if (rq == k) j = q;
    }
    for (int q = i; q <= j; ++q) passed += r[static_cast<std::size_t>(q)] == reason::none ? 1 : 0;
    const std::string rows = i == j ? "row " + std::to_string(i) : "rows " + std::to_string(i) + "-" + std::to_string(j);
    why.push_back(c.name + " " + rows + " (" + lag_text(c.t[i]) + (i == j ? "" : ".." + lag_text(c.t[j])) + "): " +
                  reason_text(k) +
                  (passed > 0 ? " (" + std::to_string(passed) + " rows among them passed, but lie before the last "
                                "rejected one)"
                              : ""));
    i = j + 1;
    while (i < first && r[static_cast<std::size_t>(i)] == reason::none) ++i;
  }
  return first;
}
