#include "run/peak_report.h"

#include <cmath>
#include <limits>

#include "analysis/peak_confidence.h"
#include "report/time_unit.h"
#include "run/appendf.h"

namespace {

bool is_edge(peak_kind kind) { return kind == peak_kind::edge_fast || kind == peak_kind::edge_slow; }

const char* edge_side(peak_kind kind) { return kind == peak_kind::edge_fast ? "fast" : "slow"; }


// Appends the items, each after ", ", starting a new line (indented by one
// blank) where the next would pass the 80th column.
void wrapped(std::string& o, const std::string& first, const std::vector<std::string>& items) {
  std::string line = first;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::string item = items[k] + (k + 1 < items.size() ? "," : "");
    if (line.size() + 1 + item.size() > 79) {
      o += line + "\n";
      line = " " + item;
    } else {
      line += " " + item;
    }
  }
  o += line + "\n";
}

// A time of the table: as people read it in the stated unit, else the
// grid's own number, its exponent without sign and leading zero ("1.24e4")
// so that a span of two fits its column.
std::string table_time(double v, const std::string& unit) {
  if (!unit.empty()) return readable_time(v, unit);
  std::string o;
  appendf(o, "%.3g", v);
  const std::size_t e = o.find('e');
  if (e != std::string::npos) {
    std::size_t digits = e + 1;
    if (o[digits] == '+') o.erase(digits, 1);
    else if (o[digits] == '-') ++digits;
    while (digits + 1 < o.size() && o[digits] == '0') o.erase(digits, 1);
  }
  return o;
}

// "18.2-41.9 us" where both ends read in one unit, "820 us-1.49 ms" where not.
std::string span_text(double lo, double hi, const std::string& unit) {
  if (unit.empty()) return table_time(lo, unit) + "-" + table_time(hi, unit);
  const std::string a = readable_time(lo, unit), b = readable_time(hi, unit);
  const std::size_t blank = a.find(' ');
  if (blank != std::string::npos && readable_unit(lo, unit) == readable_unit(hi, unit)) return a.substr(0, blank) + "-" + b;
  return a + "-" + b;
}

}  // namespace

std::vector<peak_record> peak_records(const maxent_stats& st, const fvec& tau) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  std::vector<peak_record> out;
  int number = 0;
  for (int r = 1; r <= st.npeaks; ++r) {
    const peak_stat& pk = st.peaks[r];
    peak_record rec;
    if (is_edge(pk.kind)) {
      rec.label = edge_side(pk.kind);
      rec.kind = "edge";
    } else {
      rec.number = ++number;
      rec.label = std::to_string(number);
      rec.kind = pk.kind == peak_kind::broad ? "broad" : "species";
    }
    rec.tau_lo = tau[pk.lo];
    rec.tau_hi = tau[pk.hi];
    rec.span_lo = std::pow(10.0, pk.span_lo);
    rec.span_hi = std::pow(10.0, pk.span_hi);
    rec.centroid = pk.centroid;
    rec.area = pk.area;
    rec.fraction = pk.fraction;
    rec.centroid_sd = st.alpha_found ? pk.centroid_sd : none;
    rec.area_sd = st.alpha_found ? pk.area_sd : none;
    rec.fraction_sd = st.alpha_found ? pk.fraction_sd : none;
    rec.width = pk.width;
    rec.confidence = st.alpha_found ? pk.confidence : none;
    rec.maxima = pk.maxima;
    rec.joined_dip = pk.joined_dip;
    rec.next_dip = st.alpha_found ? pk.next_dip : none;
    out.push_back(rec);
  }
  return out;
}

std::string format_peak_table(const std::string& heading, const maxent_stats& st, const fvec& tau,
                              const std::string& file_name, const std::string& unit, const char* edge_note) {
  std::string o;
  appendf(o, " %s\n", heading.c_str());
  if (st.npeaks == 0) {
    o += " No peak: no amplitude above 0.\n";
    return o;
  }
  const std::vector<peak_record> recs = peak_records(st, tau);
  o += "  pk  centroid     sd  half-max span  width  area               fraction\n";
  for (const peak_record& rec : recs) {
    if (rec.kind == "edge")
      appendf(o, " %s ", rec.label.c_str());
    else
      appendf(o, " %3d  ", rec.number);
    appendf(o, "%8s", table_time(std::pow(10.0, rec.centroid), unit).c_str());
    if (st.alpha_found)
      appendf(o, " %6.3f", rec.centroid_sd);
    else
      o += "      -";
    appendf(o, "  %-14s %5.2f", span_text(rec.span_lo, rec.span_hi, unit).c_str(),
            std::log10(rec.span_hi / rec.span_lo));
    if (st.alpha_found)
      appendf(o, "  %#8.4G +- %-#7.2G  %5.3f +- %-5.3f\n", rec.area, rec.area_sd, rec.fraction, rec.fraction_sd);
    else
      appendf(o, "  %#8.4G +- -        %5.3f +- -\n", rec.area, rec.fraction);
  }
  o += " centroid: the peak's mean log10 tau as a time, sd in decades; half-max span:\n"
       " where the peak stands above half its maximum, width: that span in decades.\n";
  if (unit.empty()) o += " No record states the time unit: times are the data file's numbers.\n";
  if (st.alpha_found) {
    o += " +-: one sd of the scatter that the data's noise gives, for these peaks as\n";
    appendf(o, " found (two species merged in one peak stay hidden). Posterior sd: %s\n", file_name.c_str());
    std::vector<std::string> items;
    for (const peak_record& rec : recs) {
      std::string item;
      appendf(item, "%s %.2f", rec.label.c_str(), rec.confidence);
      items.push_back(item);
    }
    std::string first;
    appendf(first, " Confidence (real dips at both sides, %d posterior draws):", dip_draws);
    wrapped(o, first, items);
  } else {
    o += " No classic alpha (-2 alpha S = G has no root here): no error bars.\n";
  }
  if (st.follows_answer) {
    // The rows are the answer's populations; the dips stay as information.
    for (std::size_t k = 0; k < recs.size(); ++k) {
      const peak_record& rec = recs[k];
      if (rec.kind == "edge") continue;
      if (rec.kind == "broad")
        appendf(o, " Peak %d: one broad population of the answer, width %.2f decades.\n", rec.number, rec.width);
      if (rec.maxima > 1)
        appendf(o, " Peak %d: %d maxima joined, one population of the answer (dips real: %.2f).\n", rec.number,
                rec.maxima, rec.joined_dip);
      if (k + 1 < recs.size() && recs[k + 1].kind != "edge" && rec.next_dip < dip_level)
        appendf(o, " Peaks %d and %d: two populations of the answer, kept apart (dip real: %.2f).\n", rec.number,
                recs[k + 1].number, rec.next_dip);
    }
  } else {
    for (const peak_record& rec : recs)
      if (rec.kind == "broad")
        appendf(o,
                " Broad peak %d: %d maxima whose dips are not real at %.0f %% (at most %.2f);\n"
                " width %.2f decades (sd of log10 tau); the split stays in the distribution.\n",
                rec.number, rec.maxima, 100.0 * dip_level, rec.joined_dip, rec.width);
  }
  for (const peak_record& rec : recs)
    if (rec.kind == "edge")
      appendf(o, " Edge (%s end): fraction %.3f, not a species; %s.\n", rec.label.c_str(), rec.fraction, edge_note);
  if (st.test > peak_test_limit)
    o += " TEST above 0.1: not a maximum-entropy solution; the errors are approximate.\n";
  return o;
}
