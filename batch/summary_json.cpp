#include "batch/summary_json.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "report/time_unit.h"

namespace {

using json = nlohmann::json;

bool number(const json& o, const std::string& key, double& v) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return false;
  v = it->get<double>();
  return true;
}

bool text(const json& o, const std::string& key, std::string& v) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return false;
  v = it->get<std::string>();
  return true;
}

// A number that the schema allows to be null (no sd, say): -1 then.
bool number_or_none(const json& o, const std::string& key, double& v) {
  const auto it = o.find(key);
  if (it == o.end() || !(it->is_number() || it->is_null())) return false;
  v = it->is_null() ? -1.0 : it->get<double>();
  return true;
}

bool flag(const json& o, const std::string& key, bool& v) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_boolean()) return false;
  v = it->get<bool>();
  return true;
}

bool answer_population(const json& row, const std::string& unit, answer_population_figure& p) {
  if (!row.is_object() || !text(row, "kind", p.kind) || (p.kind != "species" && p.kind != "broad")) return false;
  if (!number(row, "centroid_" + unit, p.tau) || !number_or_none(row, "centroid_sd_log10", p.tau_sd_log10) ||
      !number(row, "fraction", p.fraction) || !number_or_none(row, "fraction_sd", p.fraction_sd))
    return false;
  return p.kind != "broad" ||
         (number_or_none(row, "width_log10", p.width) && number_or_none(row, "width_sd_log10", p.width_sd));
}

// The "answer" object, or null: none made.
bool answer_of(const json& j, const std::string& unit, answer_figures& a) {
  const auto it = j.find("answer");
  if (it == j.end() || it->is_null()) return true;
  const json& o = *it;
  if (!o.is_object()) return false;
  a.made = true;
  double count = 0;
  if (!flag(o, "decided", a.decided) || !number(o, "count", count) || !(count >= 0 && count <= 1000) ||
      !number_or_none(o, "count_probability", a.count_probability) || !flag(o, "count_decided", a.count_decided) ||
      !number_or_none(o, "probability", a.probability))
    return false;
  a.count = static_cast<int>(count);
  const auto model = o.find("model"), pops = o.find("populations");
  if (model == o.end() || !(model->is_null() || model->is_string()) || pops == o.end() || !pops->is_array())
    return false;
  if (model->is_string()) a.model = model->get<std::string>();
  for (const json& row : *pops) {
    answer_population_figure p;
    if (!answer_population(row, unit, p)) return false;
    a.populations.push_back(p);
  }
  return true;
}

}  // namespace

bool parse_summary_json(const std::string& contents, const std::string& source, const std::string& needs_file,
                        run_figures& out, std::string& unit) {
  out = run_figures();
  const json j = json::parse(contents, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  if (!text(j, "time_unit", unit) || !is_time_unit(unit) || !number(j, "chi2_per_point", out.chi2_per_point))
    return false;
  if (!needs_file.empty()) {
    const auto files = j.find("files");
    if (files == j.end() || !files->is_object()) return false;
    std::string name;
    if (!text(*files, needs_file, name)) return false;
  }
  const auto peaks = j.find("peaks");
  if (peaks == j.end() || !peaks->is_array()) return false;
  for (const json& row : *peaks) {
    if (!row.is_object()) return false;
    std::string src, kind;
    if (!text(row, "source", src) || !text(row, "kind", kind)) return false;
    if (src != source || (kind != "species" && kind != "broad")) continue;  // edge mass is no species
    peak_figure p;
    if (!number(row, "centroid_" + unit, p.tau) || !number(row, "area", p.area) ||
        !number(row, "fraction", p.fraction))
      return false;
    double csd = 0, fsd = 0;
    if (number(row, "centroid_sd_log10", csd)) p.tau_sd = p.tau * std::log(10.0) * csd;
    if (number(row, "fraction_sd", fsd)) p.fraction_sd = fsd;
    out.peaks.push_back(p);
  }
  return answer_of(j, unit, out.answer);
}
