#include "run/peak_report.h"

#include "run/appendf.h"

namespace {

const char* edge_side(peak_kind kind) { return kind == peak_kind::edge_fast ? "fast" : "slow"; }

}  // namespace

std::string format_peak_table(const std::string& heading, const maxent_stats& st, const fvec& tau,
                              const std::string& file_name) {
  std::string o;
  appendf(o, " %s\n", heading.c_str());
  if (st.npeaks == 0) {
    o += " No peak: no amplitude above 0.\n";
    return o;
  }
  o += "  pk  tau range            log10 centroid   area               fraction\n";
  int species = 0;
  for (int r = 1; r <= st.npeaks; ++r) {
    const peak_stat& pk = st.peaks[r];
    if (pk.kind == peak_kind::species)
      appendf(o, " %3d  ", ++species);
    else
      appendf(o, " %s ", edge_side(pk.kind));
    appendf(o, "%9.3G-%-9.3G  %6.3f", static_cast<double>(tau[pk.lo]), static_cast<double>(tau[pk.hi]),
            pk.centroid);
    if (st.alpha_found)
      appendf(o, " +- %-5.3f  %#8.4G +- %-#7.2G  %5.3f +- %-5.3f\n", pk.centroid_sd, pk.area, pk.area_sd,
              pk.fraction, pk.fraction_sd);
    else
      appendf(o, " +- -      %#8.4G +- -        %5.3f +- -\n", pk.area, pk.fraction);
  }
  if (st.alpha_found) {
    o += " +-: one sd of the scatter that the data's noise gives, for these peaks as\n";
    appendf(o, " found (two species merged in one peak stay hidden). Posterior sd: %s\n", file_name.c_str());
  } else {
    o += " No classic alpha (-2 alpha S = G has no root here): no error bars.\n";
  }
  for (int r = 1; r <= st.npeaks; ++r) {
    const peak_stat& pk = st.peaks[r];
    if (pk.kind != peak_kind::species)
      appendf(o, " Edge (%s end): fraction %.3f, not a species; the grid may be too narrow.\n",
              edge_side(pk.kind), pk.fraction);
  }
  if (st.test > peak_test_limit)
    o += " TEST above 0.1: not a maximum-entropy solution; the errors are approximate.\n";
  return o;
}
