#include "report/report_summary.h"

#include <cmath>

#include "report/figure_style.h"
#include "report/report_peaks.h"
#include "report/report_answer.h"
#include "report/report_tables.h"
#include "report/report_text.h"

namespace {

std::string list(const std::vector<std::string>& v) {
  std::string o = "[";
  for (std::size_t i = 0; i < v.size(); ++i) o += (i ? ", " : "") + json_string(v[i]);
  return o + "]";
}

std::string name_or_null(const std::string& s) { return s.empty() ? "null" : json_string(s); }

std::string peak_object(const report_peak& p, const std::string& u, bool with_sd) {
  const std::vector<std::string> c = peak_columns(u, with_sd);
  std::string o = "{" + json_string(c[0]) + ": " + json_string(p.source) + ", " + json_string(c[1]) + ": " +
                  (p.kind == "edge" ? json_string(peak_label(p)) : std::to_string(p.peak)) + ", \"kind\": " + json_string(p.kind);
  if (p.kind == "edge") o += ", \"edge\": " + json_string(p.edge);
  o += ", \"confidence\": " + json_number(p.confidence);
  o += ", " + json_string("span_low_" + u) + ": " + json_number(p.span_low) + ", " + json_string("span_high_" + u) +
       ": " + json_number(p.span_high) + ", \"span_width_log10\": " + json_number(span_decades(p));
  const double v[] = {p.tau_low, p.tau_high, p.centroid, p.area, p.fraction};
  for (int k = 0; k < 5; ++k) o += ", " + json_string(c[static_cast<std::size_t>(k) + 2]) + ": " + json_number(v[k]);
  if (with_sd) {
    const double s[] = {p.centroid_sd_log10, p.area_sd, p.fraction_sd};
    for (int k = 0; k < 3; ++k)
      o += ", " + json_string(c[static_cast<std::size_t>(k) + 7]) + ": " + (p.has_sd ? json_number(s[k]) : "null");
  }
  return o + "}";
}

// The species count of --classic, or null.
std::string species_object(const report_data& d) {
  if (!d.has_species) return "null";
  const report_species& sc = d.species;
  std::string o = rprintf("{\"supported\": %d, \"probability\": ", sc.count) + json_number(sc.probability) +
                  ", \"best\": " + json_string(sc.best) + ", \"models\": [";
  for (std::size_t i = 0; i < sc.models.size(); ++i) {
    const report_model& m = sc.models[i];
    o += std::string(i ? "," : "") + "\n      {\"model\": " + json_string(m.key) +
         ", \"chi2_per_point\": " + json_number(m.chi2_per_point) + ", \"ln_evidence\": " +
         json_number(m.ln_evidence) + ", \"probability\": " + json_number(m.probability) + ", \"parameters\": [";
    for (std::size_t j = 0; j < m.parameters.size(); ++j)
      o += std::string(j ? ", " : "") + "{\"name\": " + json_string(m.parameters[j].name) +
           ", \"value\": " + json_number(m.parameters[j].value) + ", \"sd\": " + json_number(m.parameters[j].sd) +
           "}";
    o += "]}";
  }
  return o + (sc.models.empty() ? "]}" : "\n    ]}");
}

}  // namespace

report_file_names report_files(bool traces) {
  report_file_names n;
  for (const char* fig : {"fit", "distribution", "cycles", "countrate"})
    if (traces || std::string(fig) != "countrate")
      for (const figure_size& z : figure_sizes)
        for (const figure_format& f : figure_formats) n.figures.push_back(std::string(fig) + z.suffix + f.ext);
  n.tables = {"distribution.csv", "fit.csv", "cycles.csv", "peaks.csv"};
  return n;
}

std::string summary_json(const report_data& d, const std::vector<std::string>& warnings) {
  const double chi2 = reported_chi2(d);
  const int fitted = fitted_count(d);
  const bool with_sd = peaks_have_sd(d);
  const report_file_names files = report_files(!d.traces.empty());

  std::string o = "{\n";
  o += "  \"korvel_version\": " + json_string(d.version) + ",\n";
  o += "  \"status\": " + json_string(d.status) + ",\n";
  o += "  \"data_file\": " + json_string(d.data_file) + ",\n";
  o += "  \"time_unit\": " + json_string(d.time_unit) + ",\n";
  o += rprintf("  \"sets\": %d,\n  \"points\": %d,\n  \"fitted_points\": %d,\n", d.jx, d.ntot, fitted);
  o += rprintf("  \"grid\": {\"ma\": %d, \"taumin\": ", d.ma) + json_number(d.taumin) +
       ", \"taumax\": " + json_number(d.taumax) + ", \"spacing\": " + (d.spacing == 1 ? "\"linear\"" : "\"log\"") +
       "},\n";
  o += "  \"reported_cycle\": " + (d.reported_cycle > 0 ? std::to_string(d.reported_cycle) : "null") + ",\n";
  o += rprintf("  \"reported_stored_cycle\": %d,\n", d.reported_stored);
  o += "  \"chi2_per_point\": " + json_number(chi2) + ",\n";
  o += "  \"test\": " + (d.test >= 0 ? json_number(d.test) : std::string("null")) + ",\n";
  o += "  \"peaks\": [";
  for (std::size_t i = 0; i < d.peaks.size(); ++i)
    o += std::string(i ? "," : "") + "\n    " + peak_object(d.peaks[i], d.time_unit, with_sd);
  o += d.peaks.empty() ? "],\n" : "\n  ],\n";
  o += "  \"species_count\": " + species_object(d) + ",\n";
  o += "  \"answer\": " + (d.has_answer ? answer_json(d.answer, d.time_unit) : std::string("null")) + ",\n";
  o += "  \"warnings\": " + list(warnings) + ",\n";
  o += "  \"files\": {\"page\": \"index.html\", \"figures\": " + list(files.figures) +
       ", \"tables\": " + list(files.tables) + ",\n";
  o += "            \"result_file\": " + name_or_null(d.result_file) + ", \"errors_file\": " +
       name_or_null(d.errors_file) + ", \"classic_file\": " + name_or_null(d.classic_file) +
       ", \"species_file\": " + name_or_null(d.species_file) + "}\n";
  o += "}\n";
  return o;
}
