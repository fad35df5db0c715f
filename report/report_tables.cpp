#include "report/report_tables.h"

#include <cmath>

#include "report/report_peaks.h"
#include "report/report_text.h"

namespace {

std::string join(const std::vector<std::string>& cols) {
  std::string o;
  for (std::size_t i = 0; i < cols.size(); ++i) o += (i ? "," : "") + cols[i];
  return o + "\n";
}

}  // namespace

bool peaks_have_sd(const report_data& d) {
  for (const report_peak& p : d.peaks)
    if (p.has_sd) return true;
  return false;
}

int reported_row(const report_data& d) {
  int stored = 0;
  for (std::size_t i = 0; i < d.cycles.size(); ++i)
    if (d.cycles[i].stored && ++stored == d.reported_stored) return static_cast<int>(i);
  return -1;
}

double reported_chi2(const report_data& d) {
  const int r = reported_row(d);
  return r < 0 ? std::nan("") : d.cycles[static_cast<std::size_t>(r)].chi2_per_point;
}

std::string reported_cycle_name(const report_data& d) {
  if (d.reported_cycle > 0) return rprintf("cycle %d", d.reported_cycle);
  int stored = 0;
  for (const report_cycle& c : d.cycles) stored += c.stored;
  const int k = d.reported_stored;
  const char* th = k % 100 / 10 == 1 ? "th" : k % 10 == 1 ? "st" : k % 10 == 2 ? "nd" : k % 10 == 3 ? "rd" : "th";
  return rprintf("the %d%s of the %d stored cycles", k, th, stored);
}

int fitted_count(const report_data& d) {
  int n = 0;
  for (int f = 1; f <= d.ntot; ++f) n += d.fitted[f] != 0;
  return n;
}

std::vector<std::string> peak_columns(const std::string& u, bool with_sd) {
  std::vector<std::string> c = {"source", "peak", "tau_low_" + u, "tau_high_" + u, "centroid_" + u, "area",
                                "fraction"};
  if (with_sd) c.insert(c.end(), {"centroid_sd_log10", "area_sd", "fraction_sd"});
  return c;
}

std::string distribution_csv(const report_data& d) {
  std::vector<std::string> head = {"tau_" + d.time_unit, "amplitude"};
  if (d.has_sd) head.push_back("sd");
  if (d.has_classic) head.push_back("classic");
  std::string o = join(head);
  for (int i = 1; i <= d.ma; ++i) {
    o += num9(d.tau[i]) + "," + num9(d.amp[i]);
    if (d.has_sd) o += "," + num9(d.sd[i]);
    if (d.has_classic) o += "," + num9(d.classic[i]);
    o += "\n";
  }
  return o;
}

std::string fit_csv(const report_data& d) {
  std::string o = join({"set", "point", "lag_" + d.time_unit, "g_measured", "g_model", "sd", "weighted_residual",
                        "fitted"});
  int f = 0;
  for (int g = 1; g <= d.jx; ++g)
    for (int pos = 1; pos <= d.npts[g]; ++pos) {
      ++f;
      o += rprintf("%d,%d,", g, pos) + num9(d.time[f]) + "," + num9(d.expt[f]) + "," + num9(d.calc[f]) + "," +
           num9(d.sigma[f]) + "," + num9(d.wres[f]) + rprintf(",%d\n", d.fitted[f] ? 1 : 0);
    }
  return o;
}

std::string cycles_csv(const report_data& d) {
  std::string o = join({"cycle", "stored", "iterations", "chi2_per_point", "sum", "entropy"});
  for (const report_cycle& c : d.cycles)
    o += (c.cycle > 0 ? rprintf("%d", c.cycle) : std::string()) + rprintf(",%d,%d,", c.stored ? 1 : 0, c.iterations) +
         num9(c.chi2_per_point) + "," +
         num9(c.sum) + "," + num9(c.entropy) + "\n";
  return o;
}

std::string peaks_csv(const report_data& d) {
  const bool with_sd = peaks_have_sd(d);
  std::vector<std::string> head = peak_columns(d.time_unit, with_sd);
  // Added last, so that readers by column name keep working.
  head.insert(head.end(), {"kind", "confidence", "span_low_" + d.time_unit, "span_high_" + d.time_unit,
                           "span_width_log10"});
  std::string o = join(head);
  for (const report_peak& p : d.peaks) {
    o += p.source + "," + peak_label(p) + "," + num9(p.tau_low) + "," + num9(p.tau_high) + "," + num9(p.centroid) +
         "," + num9(p.area) + "," + num9(p.fraction);
    if (with_sd) {
      if (p.has_sd)
        o += "," + num9(p.centroid_sd_log10) + "," + num9(p.area_sd) + "," + num9(p.fraction_sd);
      else
        o += ",nan,nan,nan";
    }
    o += "," + p.kind + "," + num9(p.confidence) + "," + num9(p.span_low) + "," + num9(p.span_high) + "," +
         num9(span_decades(p)) + "\n";
  }
  return o;
}
