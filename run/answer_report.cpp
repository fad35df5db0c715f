#include "run/answer_report.h"

#include <cmath>

#include "report/time_unit.h"
#include "run/appendf.h"
#include "files/input_file.h"
#include "run/species_report.h"

namespace {

const char* kind_name(population_kind k) {
  switch (k) {
    case population_kind::species: return "species";
    case population_kind::broad: return "broad";
    case population_kind::edge_fast: return "fast";
    case population_kind::edge_slow: return "slow";
  }
  return "";
}

report_population summary_of(const answer_population& p) {
  report_population o;
  o.kind = kind_name(p.kind);
  o.estimated = p.estimated;
  o.x = p.x;
  o.x_sd = p.x_sd;
  o.fraction = p.fraction;
  o.fraction_sd = p.fraction_sd;
  o.width = p.width;
  o.width_sd = p.width_sd;
  return o;
}

}  // namespace

report_answer answer_summary(const species_answer& a) {
  report_answer o;
  o.decided = a.decided;
  o.leading = a.leading;
  o.count = a.count;
  o.count_probability = a.count_probability;
  o.count_decided = a.count_decided;
  o.count_reading = a.count_reading;
  for (const answer_reading& r : a.readings) {
    report_reading rr;
    rr.model = model_key(r.model);
    rr.probability = r.probability;
    for (const answer_population& p : r.populations) rr.populations.push_back(summary_of(p));
    o.readings.push_back(rr);
  }
  for (const answer_population& e : a.edges) o.edges.push_back(summary_of(e));
  return o;
}

std::string format_answer_rows(const report_answer& a) {
  std::string o;
  appendf(o, "answer\t%d\t%d\t%d\t%.6g\t%d\t%d\n", a.decided ? 1 : 0, a.leading, a.count, a.count_probability,
          a.count_decided ? 1 : 0, a.count_reading);
  for (std::size_t i = 0; i < a.readings.size(); ++i) {
    const report_reading& r = a.readings[i];
    appendf(o, "reading\t%s\t%.6g\n", r.model.c_str(), r.probability);
    for (const report_population& p : r.populations)
      appendf(o, "population\t%zu\t%s\t%.6g\t%.6g\t%.6g\t%.6g\t%.6g\t%.6g\n", i + 1, p.kind.c_str(), p.x, p.x_sd,
              p.fraction, p.fraction_sd, p.width, p.width_sd);
  }
  for (const report_population& e : a.edges)
    appendf(o, "edge\t%s\t%d\t%.6g\t%.6g\t%.6g\t%.6g\n", e.kind.c_str(), e.estimated ? 1 : 0, e.x, e.x_sd,
            e.fraction, e.fraction_sd);
  return o;
}

bool is_answer_row(const std::string& first) {
  return first == "answer" || first == "reading" || first == "population" || first == "edge";
}

bool parse_answer_row(const std::vector<std::string>& f, report_answer& a, std::string& error) {
  double v[6];
  auto numbers = [&](std::size_t from, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j)
      if (!whole_number(f[from + j], v[j])) return false;
    return true;
  };
  if (f[0] == "answer") {
    if (f.size() != 7 || !numbers(1, 6) || (v[0] != 0 && v[0] != 1) || !(v[1] >= 0) || !(v[2] >= 0) ||
        (v[4] != 0 && v[4] != 1) || !(v[5] >= 0))
      return error = "a damaged answer row", false;
    a.decided = v[0] == 1;
    a.leading = static_cast<int>(v[1]);
    a.count = static_cast<int>(v[2]);
    a.count_probability = v[3];
    a.count_decided = v[4] == 1;
    a.count_reading = static_cast<int>(v[5]);
  } else if (f[0] == "reading") {
    if (f.size() != 3 || f[1].empty() || !numbers(2, 1)) return error = "a damaged reading row", false;
    a.readings.push_back(report_reading{f[1], v[0], {}});
  } else if (f[0] == "population") {
    if (f.size() != 9 || a.readings.empty() || !whole_number(f[1], v[0]) ||
        v[0] != static_cast<double>(a.readings.size()) ||
        (f[2] != "species" && f[2] != "broad"))
      return error = "a population row without its reading", false;
    if (!numbers(3, 6)) return error = "a damaged population row", false;
    a.readings.back().populations.push_back(report_population{f[2], true, v[0], v[1], v[2], v[3], v[4], v[5]});
  } else if (f[0] == "edge") {
    if (f.size() != 7 || (f[1] != "fast" && f[1] != "slow") || (f[2] != "0" && f[2] != "1") || !numbers(3, 4))
      return error = "a damaged edge row", false;
    a.edges.push_back(report_population{f[1], f[2] == "1", v[0], v[1], v[2], v[3], 0, 0});
  } else {
    return error = "not an answer row", false;
  }
  return true;
}

end_setting run_end_setting(const settings& s, const species_points& sp, const std::string& unit) {
  end_setting e;
  e.triplet = s.trip > 0.0f;
  e.unit_seconds = unit.empty() ? 0.0 : seconds_per_unit(unit);
  e.taumin = std::pow(10.0, sp.xlo);
  e.taumax = std::pow(10.0, sp.xhi);
  for (int i = 1; i <= sp.n; ++i)
    if (sp.t[i] > 0.0) {
      if (e.first_lag == 0.0 || sp.t[i] < e.first_lag) e.first_lag = sp.t[i];
      if (sp.t[i] > e.last_lag) e.last_lag = sp.t[i];
    }
  return e;
}

stated_record stated_run_record() {
  const input_file record = read_input_file(run_record_name, std::size_t{64} << 10);
  stated_record out;
  if (record.status != input_status::ok) return out;
  out.unit = parse_run_record(record.text);
  if (!is_time_unit(out.unit)) out.unit.clear();
  out.triplet = run_record_value(record.text, "triplet");
  return out;
}

std::string format_answer_block(const report_answer& a, const std::vector<std::string>& warnings,
                                const std::string& unit) {
  std::string o = "\n";
  o += wrapped_text("Answer: " + answer_sentences(a, unit), " ");
  for (const std::string& w : warnings) o += wrapped_text("Warning: " + w + ".", " ");
  return o;
}
