#include "report/report_units.h"

#include "analysis/species_models.h"
#include "report/time_unit.h"

void express_report_in(report_data& d, const std::string& unit) {
  const std::string from = d.time_unit;
  const auto t = [&](double& v) { v = in_time_unit(v, from, unit); };
  for (int i = 1; i <= d.ma; ++i) t(d.tau[i]);
  for (int f = 1; f <= d.ntot; ++f) t(d.time[f]);
  t(d.taumin), t(d.taumax), t(d.tautrip);
  for (report_peak& p : d.peaks) t(p.tau_low), t(p.tau_high), t(p.centroid), t(p.span_low), t(p.span_high);
  const int decades = time_unit_decades(from, unit);
  for (report_model& m : d.species.models)
    for (report_parameter& q : m.parameters)
      if (q.name == parameter_name(parameter_kind::log_tau) ||
          q.name == parameter_name(parameter_kind::log_triplet_time))
        q.value += decades;
  // The answer's log10 tau (NaN for an edge row no fit placed stays NaN).
  for (report_reading& r : d.answer.readings)
    for (report_population& q : r.populations) q.x += decades;
  for (report_population& q : d.answer.edges) q.x += decades;
  d.time_unit = unit;
}
