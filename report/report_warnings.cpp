#include "report/report_warnings.h"

#include <algorithm>
#include <cmath>

#include "analysis/peak_regions.h"
#include "report/report_tables.h"
#include "report/report_answer.h"
#include "report/report_text.h"

namespace {

// The grid's ends, the fitted lags above zero and the triplet term of the run.
end_setting report_end_setting(const report_data& d) {
  end_setting e;
  e.triplet = d.trip > 0;
  e.unit_seconds = d.time_unit_known ? seconds_per_unit(d.time_unit) : 0.0;
  e.taumin = d.ma >= 1 ? d.tau[1] : d.taumin;
  e.taumax = d.ma >= 1 ? d.tau[d.ma] : d.taumax;
  for (int f = 1; f <= d.ntot; ++f)
    if (d.fitted[f] != 0 && d.time[f] > 0) {
      if (e.first_lag == 0 || d.time[f] < e.first_lag) e.first_lag = d.time[f];
      e.last_lag = std::max(e.last_lag, d.time[f]);
    }
  return e;
}

// An edge row at that end in any table the report shows, or a region of the
// reported distribution that is edge mass (peak_kind_of).
bool edge_row(const report_data& d, const char* side) {
  for (const report_peak& p : d.peaks)
    if (p.kind == "edge" && p.edge == side) return true;
  if (d.ma < 1) return false;
  i16vec lo(1, d.ma), hi(1, d.ma);
  const int n = peak_regions(d.ma, d.amp, lo, hi);
  const peak_kind want = std::string(side) == "fast" ? peak_kind::edge_fast : peak_kind::edge_slow;
  for (int r = 1; r <= n; ++r)
    if (peak_kind_of(d.ma, d.amp, lo[r], hi[r]) == want) return true;
  return false;
}

}  // namespace

std::vector<std::string> report_warnings(const report_data& d) {
  std::vector<std::string> w;
  const double chi2 = reported_chi2(d);
  if (chi2 > chi2_high_limit)
    w.push_back(rprintf("chi-square per point of the reported cycle is %.3g, above %g: the model does not describe "
                        "these data: the error bars are not meaningful",
                        chi2, chi2_high_limit));
  if (chi2 < chi2_low_limit)
    w.push_back(rprintf("chi-square per point of the reported cycle is %.3g, below %g: the SDs are probably too "
                        "large (the data scatter less than they say)",
                        chi2, chi2_low_limit));
  for (const std::string& e :
       end_warnings(d.has_answer ? &d.answer : nullptr, edge_row(d, "fast"), edge_row(d, "slow"), report_end_setting(d)))
    w.push_back(e);
  double sum = 0;
  for (int i = 1; i <= d.ma; ++i) sum += d.amp[i];
  if (d.amptot > 0 && std::fabs(sum - d.amptot) > amptot_tolerance * d.amptot)
    w.push_back(rprintf("the amplitudes sum to %.4g, far from amptot %.4g of the parameter file: check amptot "
                        "against G at the first lags, and the offset",
                        sum, d.amptot));
  const int fitted = fitted_count(d);
  if (fitted < d.ma)
    w.push_back(rprintf("only %d points are fitted, fewer than the %d grid points: the data cannot determine the "
                        "distribution point by point",
                        fitted, d.ma));
  if (d.test > test_limit)
    w.push_back(rprintf("TEST of the reported distribution is %.2g, above %g: it is not a maximum-entropy "
                        "solution and its error bars are approximate",
                        d.test, test_limit));
  return w;
}
