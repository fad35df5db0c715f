#include "core/analyse_curves.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "platform/console.h"
#include "run/cycle_records.h"
#include "run/input_checks.h"
#include "run/limits.h"
#include "run/run_analysis.h"
#include "run/progress_file.h"
#include "run/run_messages.h"
#include "run/run_options.h"
#include "run/tau_grid.h"

namespace {

// The program's refusals, but thrown, for the length of a check.
struct refusals_thrown {
  refusals_thrown() { throw_input_refusals(true); }
  ~refusals_thrown() { throw_input_refusals(false); }
};

// "datkorve line 3, field amptot" -> "field amptot": the request has no file.
std::string without_file(const std::string& where) {
  const std::size_t comma = where.find(", ");
  return where.rfind(parameter_file_name, 0) == 0 && comma != std::string::npos ? where.substr(comma + 2) : where;
}

// A run's own early stop as a refusal: its console text, trimmed.
std::string own_stop(const char* text) {
  std::string s = text;
  const std::size_t a = s.find_first_not_of(" \n"), b = s.find_last_not_of(" \n");
  return a == std::string::npos ? s : s.substr(a, b - a + 1);
}

std::string shown(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// A weight 1/sigma^2 the fit can hold (as the data stage tests it).
bool weighs(float sigma) {
  return std::isfinite(sigma) && sigma > 0.0f && 1.0 / (static_cast<double>(sigma) * sigma) <= FLT_MAX;
}

std::string data_problem(const core_request& in) {
  const settings& s = in.s;
  const char* const names[3] = {"lag time", "G", "standard deviation"};
  for (int i = 1; i <= s.jx; ++i)
    for (int j = s.first[i]; j <= s.last[i]; j += s.drf) {
      const float v[3] = {in.rtime[i][j], in.rvalue[i][j], in.rsd[i][j]};
      for (int c = 0; c < 2 + (s.noise == 2); ++c) {
        const std::string at = "set " + std::to_string(i) + ", point " + std::to_string(j) + ": ";
        if (!std::isfinite(v[c]))
          return at + "expected the " + names[c] + " (a finite number), found '" + shown(v[c]) + "'";
        if (c == 2 && !weighs(v[c]))
          return at + "standard deviation " + shown(v[c]) +
                 " is too small (its weight 1/SD^2 is beyond the float range); expected at least 5.5e-20";
      }
    }
  if (s.noise == 0 && !weighs(in.sd))
    return "the SD of the FCS noise must be a positive number of at least 5.5e-20, found " + shown(in.sd);
  return "";
}

}  // namespace

std::string request_problem(const core_request& in) {
  const settings& s = in.s;
  if (s.jx < 1) return "expected at least 1 data set, found " + std::to_string(s.jx);
  if (s.restart != 0) return "field restart: expected 0 (the grid from ma, taumin and taumax), found " + std::to_string(s.restart);
  char text[128];
  if (s.ma > max_grid_points) {
    std::snprintf(text, sizeof text, run_msg::too_many_points, static_cast<long>(s.ma));
    return own_stop(text);
  }
  if (s.drf < 1 || s.drf > 4) {
    std::snprintf(text, sizeof text, run_msg::bad_drf, s.drf);
    return own_stop(text);
  }
  try {
    const refusals_thrown thrown;
    check_grid_fields(s);
    check_run_fields(s);
    check_value_fields(s);
    check_point_total(s);
  } catch (const input_refusal& r) {
    return without_file(r.where) + ": " + r.what;
  }
  for (const fmat* m : {&in.rtime, &in.rvalue, &in.rsd})
    if (m->rows() < s.jx || m->cols() < s.np)
      return "expected " + std::to_string(s.jx) + " sets of np = " + std::to_string(s.np) + " lags, G and SD";
  return data_problem(in);
}

// The order of run_korvel from the grid on, with the data stage's reading,
// preview and prompt left out.
void analyse_curves(const core_request& in, core_result& out) {
  out = core_result();
  out.refusal = request_problem(in);
  if (!out.refusal.empty()) return;
  settings& s = out.s;
  s = in.s;

  out.tau = vector(0, max_grid_points);
  for (int i = 0; i <= max_grid_points; ++i) out.tau[i] = 0.0f;
  fvec amp_prev = vector(1, max_grid_points);
  build_tau_grid(s.ma, s.spacing, s.taumin, s.taumax, out.tau);
  console_printf(run_msg::run_summary, s.jx, s.ma, static_cast<double>(s.amptot), s.drf);

  point_data& p = out.p;
  allocate_points(s, p);
  build_points(s, in.rtime, in.rvalue, in.rsd, in.sd, p);
  for (int i = 1; i <= s.jx; ++i) s.fitstart[i] = p.fitstart[i];
  p.res = vector(1, p.ntot);
  console_printf(run_msg::point_summary, s.jx, s.drf, p.ntot, static_cast<double>(s.chi_up));

  run_options options;
  options.errors = in.errors;
  options.classic = in.classic || in.classic_single;
  options.classic_single = in.classic_single;
  options.scale = in.scale;
  options.threads = in.threads;
  progress_file none;  // not open: no snapshots
  const bool complete = run_analysis(s, p, out.tau, amp_prev, in.result_name, none, options, in.stop_requested,
                                     in.stop_data, out.rec, out.init, out.extra);
  if (out.rec.stored > 0) out.best = best_stored_cycle(out.rec);
  out.status = complete ? core_status::done : core_status::stopped;
}
