#include "report/report_peaks.h"

#include <cmath>

#include "analysis/peak_regions.h"

double span_decades(const report_peak& p) { return std::log10(p.span_high / p.span_low); }

std::string kind_name(peak_kind k) {
  if (k == peak_kind::edge_fast || k == peak_kind::edge_slow) return "edge";
  return k == peak_kind::broad ? "broad" : "species";
}

std::string edge_name(peak_kind k) {
  return k == peak_kind::edge_fast ? "fast" : k == peak_kind::edge_slow ? "slow" : "";
}

void set_kind(report_peak& p, peak_kind k) {
  p.kind = kind_name(k);
  p.edge = edge_name(k);
}

std::string peak_label(const report_peak& p) {
  return p.kind == "edge" ? p.edge + " edge" : std::to_string(p.peak);
}

int next_peak_number(peak_kind k, int& count) {
  return k == peak_kind::edge_fast || k == peak_kind::edge_slow ? 0 : ++count;
}

namespace {

// The grid point nearest the time t.
int nearest(int ma, const dvec& tau, double t) {
  int best = 1;
  for (int i = 1; i <= ma; ++i)
    if (std::fabs(tau[i] - t) < std::fabs(tau[best] - t)) best = i;
  return best;
}

// The span of the region lo..hi as times (log10 tau; a grid value <= 0
// takes the smallest positive one's, as the tables' centroids do).
void span_of(int ma, const dvec& tau, const dvec& amp, int lo, int hi, double& span_low, double& span_high) {
  double floor = 0;
  for (int i = 1; i <= ma; ++i)
    if (tau[i] > 0 && (floor == 0 || tau[i] < floor)) floor = tau[i];
  dvec x(1, ma);
  for (int i = 1; i <= ma; ++i) x[i] = tau[i] > 0 ? std::log10(tau[i]) : floor > 0 ? std::log10(floor) : 0.0;
  double xlo = 0, xhi = 0;
  peak_span(amp, x, lo, hi, peak_span_level, xlo, xhi);
  span_low = std::pow(10.0, xlo), span_high = std::pow(10.0, xhi);
}

}  // namespace

peak_kind region_kind(int ma, const dvec& tau, const dvec& amp, double tau_low, double tau_high) {
  const int lo = nearest(ma, tau, tau_low), hi = nearest(ma, tau, tau_high);
  return lo <= hi ? peak_kind_of(ma, amp, lo, hi) : peak_kind::species;
}

void region_span(int ma, const dvec& tau, const dvec& amp, double tau_low, double tau_high, double& span_low,
                 double& span_high) {
  const int lo = nearest(ma, tau, tau_low), hi = nearest(ma, tau, tau_high);
  span_low = span_high = std::nan("");
  if (lo <= hi) span_of(ma, tau, amp, lo, hi, span_low, span_high);
}

std::vector<report_peak> plain_peaks(int ma, const dvec& tau, const dvec& amp, const std::string& source) {
  std::vector<report_peak> out;
  if (ma < 1) return out;
  i16vec lo(1, ma), hi(1, ma);
  const int n = peak_regions(ma, amp, lo, hi);
  double total = 0;
  for (int i = 1; i <= ma; ++i)
    if (amp[i] > 0) total += amp[i];
  int numbered = 0;
  for (int r = 1; r <= n; ++r) {
    double a = 0, ax = 0;
    for (int i = lo[r]; i <= hi[r]; ++i) {
      if (!(amp[i] > 0) || !(tau[i] > 0)) continue;
      a += amp[i];
      ax += amp[i] * std::log10(tau[i]);
    }
    report_peak p;
    p.source = source;
    const peak_kind kind = peak_kind_of(ma, amp, lo[r], hi[r]);
    p.peak = next_peak_number(kind, numbered);
    set_kind(p, kind);
    p.tau_low = tau[lo[r]];
    p.tau_high = tau[hi[r]];
    p.area = a;
    p.fraction = total > 0 ? a / total : 0;
    p.centroid = a > 0 ? std::pow(10.0, ax / a) : std::nan("");
    span_of(ma, tau, amp, lo[r], hi[r], p.span_low, p.span_high);
    out.push_back(p);
  }
  return out;
}
