/*
 * Lays out the statistics of one distribution as tab-separated text, with a header, the grid and
 * the peaks, and hands finished text to replace_file under the given name.
 */
#include "run/stats_file.h"

#include "run/appendf.h"
#include "run/atomic_file.h"

namespace {

// An sd, or "nan" where there is none.
void add_sd(std::string& o, const char* fmt, bool found, double v) {
  // The nan keeps the format's leading tab, so rows have the same number of columns with or
  // without an alpha.
  if (found)
    appendf(o, fmt, v);
  else
    o += fmt[0] == '\t' ? "\tnan" : "nan";
}

}  // namespace

std::string format_stats_file(const maxent_stats& st, int ntot, int ma, const fvec& tau, const dvec& amp) {
  std::string o;
  const bool found = st.alpha_found;
  appendf(o, "alpha\t%g\n", found ? st.alpha : 0.0);
  appendf(o, "good\t%g\n", found ? st.good : 0.0);
  appendf(o, "test\t%g\n", st.test);
  appendf(o, "chisq\t%g\n", ntot > 0 ? st.chisq / ntot : 0.0);
  o += "\ttau\tamp\tsd  $\n";
  appendf(o, "%d\n", ma);
  for (int i = 1; i <= ma; ++i) {
    appendf(o, "%G\t%f", static_cast<double>(tau[i]), amp[i]);
    add_sd(o, "\t%f", found, st.sd[i]);
    o += "\n";
  }
  appendf(o, "peaks %d\n", st.npeaks);
  for (int r = 1; r <= st.npeaks; ++r) {
    const peak_stat& pk = st.peaks[r];
    appendf(o, "%d\t%G\t%G", r, static_cast<double>(tau[pk.lo]), static_cast<double>(tau[pk.hi]));
    // The three arrays share one order, so q picks a quantity with its scatter sd and posterior
    // sd; with index and two tau, a peak row has 3 + 9 = 12 columns.
    const double value[3] = {pk.centroid, pk.area, pk.fraction};
    const double sd[3] = {pk.centroid_sd, pk.area_sd, pk.fraction_sd};
    const double psd[3] = {pk.centroid_psd, pk.area_psd, pk.fraction_psd};
    for (int q = 0; q < 3; ++q) {
      appendf(o, "\t%.6g", value[q]);
      add_sd(o, "\t%.6g", found, sd[q]);
      add_sd(o, "\t%.6g", found, psd[q]);
    }
    o += "\n";
  }
  return o;
}

void write_stats_file(const std::string& name, const std::string& text) {
  replace_file(name, text, "statistics file");
}
