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
    case population_kind::photophysics: return "photophysics";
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

double photophysics_x(const settings& s, const std::string& unit) {
  if (s.trip > 0.0f || unit.empty()) return std::nan("");
  return std::log10(photophysics_limit / seconds_per_unit(unit));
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
