#include "run/species_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "report/time_unit.h"
#include "run/answer_report.h"
#include "run/appendf.h"

namespace {

constexpr double ratio_shown_max = 1e4;  // beyond this "more than 10000 times"
constexpr int species_max_count = 3;      // the models of the count have one to three components
constexpr double max_points = 1e9;       // a bound for a damaged point count, far above any run

const species_fit& fit_of(const species_count& sc, int i) { return sc.fits[static_cast<std::size_t>(i)]; }

// A time from its log10 (in the grid's unit), readable where the unit is
// stated, else the grid's number.
std::string tau_text(double x, const std::string& unit) {
  std::string o;
  if (unit.empty())
    appendf(o, "%.3g", std::pow(10.0, x));
  else
    o = readable_time(std::pow(10.0, x), unit);
  return o;
}

// "amplitude 0.2501 +- 0.0004, tau 103 us (sd 0.004 decades), width 0.41 +- 0.05 decades"
std::string parameters_text(const species_fit& f, const std::string& unit) {
  std::string o;
  for (int j = 0; j < f.k; ++j) {
    const auto u = static_cast<std::size_t>(j);
    if (j > 0) o += ", ";
    switch (kind_of_parameter(f.model, j)) {
      case parameter_kind::amplitude: appendf(o, "amplitude %.4g +- %.2g", f.p[u], f.sd[u]); break;
      case parameter_kind::log_tau:
        appendf(o, "tau %s (sd %.3f decades)", tau_text(f.p[u], unit).c_str(), f.sd[u]);
        break;
      case parameter_kind::width: appendf(o, "width %.3f +- %.3f decades", f.p[u], f.sd[u]); break;
      case parameter_kind::triplet_fraction: appendf(o, "triplet %.3f +- %.3f", f.p[u], f.sd[u]); break;
      case parameter_kind::log_triplet_time:
        appendf(o, "tautrip %s (sd %.3f decades)", tau_text(f.p[u], unit).c_str(), f.sd[u]);
        break;
    }
  }
  return o;
}

}  // namespace

// Breaks a long text at blanks into console lines of at most 78
// characters, each starting with indent and ended by "\n".
std::string wrapped_text(const std::string& text, const std::string& indent) {
  std::string o, line = indent;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = text.find(' ', at);
    if (next == std::string::npos) next = text.size();
    const std::string word = text.substr(at, next - at);
    const bool empty = line.size() == indent.size();
    if (!empty && line.size() + 1 + word.size() > 78) {
      o += line + "\n";
      line.resize(indent.size());
    } else if (!empty) {
      line += " ";
    }
    line += word;
    at = next + 1;
  }
  return o + line + "\n";
}


bool collect_species_points(const settings& s, const point_data& p, const fvec& tau, species_points& sp) {
  double tlo = 0.0, thi = 0.0;
  for (int k = 1; k <= s.ma; ++k)
    if (tau[k] > 0.0f) {
      if (tlo == 0.0 || tau[k] < tlo) tlo = tau[k];
      if (tau[k] > thi) thi = tau[k];
    }
  if (!(thi > tlo)) return false;
  // The points chi_square fits (fit_points.h), in the same order.
  auto each_fitted = [&](auto take) {
    int f = 0;
    for (int i = 1; i <= s.jx; ++i)
      for (int j = 1; j <= p.npts[i]; ++j)
        if (++f, j > p.fitstart[i] && p.sigma[f] > 0.0f) take(j, f);
  };
  int n = 0;
  each_fitted([&](int, int) { ++n; });
  if (n == 0) return false;
  sp = species_points{};
  sp.n = n;
  sp.t = dvector(1, n);
  sp.d = dvector(1, n);
  sp.w = dvector(1, n);
  n = 0;
  each_fitted([&](int j, int f) {
    ++n;
    sp.t[n] = j == 1 ? 0.0 : static_cast<double>(p.time[j]);  // position 1 is lag zero
    sp.d[n] = p.expt[f];
    const double sd = p.sigma[f];
    sp.w[n] = 1.0 / (sd * sd);
  });
  sp.model = fcs_constants{s.kstr, s.trip, s.tautrip};
  sp.xlo = std::log10(tlo);
  sp.xhi = std::log10(thi);
  sp.reach = edge_reach;
  species_quadrature(sp);
  return true;
}

std::string format_species_count(const species_points& sp, const species_count& sc, const std::string& file_name,
                                 const std::string& unit) {
  std::string o = "\n Species count from parametric fits (the same points and weights)\n";
  o += "  model              chisq/pt  ln evidence  probability\n";
  const species_fit& best = fit_of(sc, sc.best);
  for (int i = 0; i < species_model_count; ++i) {
    const species_fit& f = fit_of(sc, i);
    if (!f.fitted) {
      appendf(o, "  %-17s  (no fit)\n", model_label(f.model));
      continue;
    }
    appendf(o, "  %-17s %9.4f %12.1f %12.4f", model_label(f.model), f.chisq / sc.n,
            f.log_evidence - best.log_evidence, f.probability);
    o += f.counted    ? (f.triplet ? "  with triplet\n" : "\n")
         : f.on_bound ? "  left out: on a bound\n"
         : f.loose    ? "  left out: sd > prior\n"
         : f.drift    ? "  left out: tautrip on diffusion\n"
                      : "  left out: amp < 2 sd\n";
  }
  std::vector<std::string> left;
  for (int i = 0; i < species_model_count; ++i) {
    const species_fit& f = fit_of(sc, i);
    if (!f.fitted || f.counted) continue;
    std::string why;
    appendf(why, "%s (%s)", model_label(f.model),
            f.on_bound ? "a parameter ends on its prior's bound"
            : f.loose  ? "a parameter's sd exceeds its prior's width"
            : f.drift  ? "the triplet time is not below its fastest diffusion time over 2"
                       : "a component's amplitude lies within 2 sd of zero");
    left.push_back(why);
  }
  if (!left.empty()) {
    std::string s = "Left out of the count, fits the data do not fix inside their priors:";
    for (std::size_t i = 0; i < left.size(); ++i) s += (i ? "; " : " ") + left[i];
    o += wrapped_text(s + ".", " ");
  }
  if (sc.triplet_offered) {
    std::string t;
    appendf(t,
            "Each model also fitted with a triplet term (trip 0 in datkorve, left uncertain by korvel-import): "
            "triplet 0 to %g, tautrip %s to %s and below the fastest diffusion time over %g; a model's "
            "evidence is the mean of its two fits'.",
            sp.trip_hi, tau_text(sp.tlo, unit).c_str(), tau_text(sp.thi, unit).c_str(), triplet_below_diffusion);
    std::string kept;
    for (int i = 0; i < species_model_count; ++i) {
      const species_fit& f = fit_of(sc, i);
      if (!f.counted || !f.triplet) continue;
      const auto k = static_cast<std::size_t>(f.k);
      appendf(kept, "%s%s (triplet %.3f +- %.3f, tautrip %s (sd %.3f decades), share %.2f)", kept.empty() ? "" : "; ",
              model_label(f.model), f.p[k - 2], f.sd[k - 2], tau_text(f.p[k - 1], unit).c_str(), f.sd[k - 1],
              f.triplet_share);
    }
    t += kept.empty() ? " No model is more probable with it." : " More probable with it: " + kept + ".";
    o += wrapped_text(t, " ");
  }
  if (sc.count == 0) {
    o += " No model could be fitted inside its priors: no species count.\n";
    return o;
  }
  std::string s;
  // The number of populations is the answer's (after the tables), which
  // tells those inside the grid from those beyond it.
  appendf(s, "Most probable: %s (%s)", model_label(best.model), parameters_text(best, unit).c_str());
  int second = -1;
  for (int i = 0; i < species_model_count; ++i) {
    const species_fit& f = fit_of(sc, i);
    if (i != sc.best && f.counted && (second < 0 || f.log_evidence > fit_of(sc, second).log_evidence)) second = i;
  }
  if (second >= 0) {
    const species_fit& next = fit_of(sc, second);
    const double ratio = std::exp(best.log_evidence - next.log_evidence);
    if (ratio > ratio_shown_max)
      appendf(s, ", more than %.0f times more probable than %s.", ratio_shown_max, model_label(next.model));
    else
      appendf(s, ", %.3g times more probable than %s.", ratio, model_label(next.model));
  } else {
    s += ".";
  }
  o += wrapped_text(s, " ");
  double alo, ahi, xlo, xhi;
  prior_range(sp, parameter_kind::amplitude, alo, ahi);
  prior_range(sp, parameter_kind::log_tau, xlo, xhi);
  std::string pr;
  appendf(pr, "Flat priors: amplitude %g to %.4g, tau %s to %s", alo, ahi, tau_text(xlo, unit).c_str(),
          tau_text(xhi, unit).c_str());
  if (sp.reach > 0) appendf(pr, " (the grid and %g decade beyond each end)", sp.reach);
  appendf(pr, ", width %g to %g decades. All fits: %s", lognormal_min_width, lognormal_max_width, file_name.c_str());
  if (unit.empty()) pr += ". No record states the time unit: times are the data file's numbers.";
  o += wrapped_text(pr, " ");
  return o;
}

std::string format_species_file(const species_points& sp, const species_count& sc) {
  std::string o;
  appendf(o, "count\t%d\t%.6g\n", sc.count, sc.count_probability);
  appendf(o, "best\t%s\n", model_key(fit_of(sc, sc.best).model));
  appendf(o, "points\t%d\n", sc.n);
  o += "priors";
  for (parameter_kind kind : {parameter_kind::amplitude, parameter_kind::log_tau, parameter_kind::width,
                              parameter_kind::triplet_fraction, parameter_kind::log_triplet_time}) {
    const bool triplet = kind == parameter_kind::triplet_fraction || kind == parameter_kind::log_triplet_time;
    if (triplet && !sc.triplet_offered) continue;
    double lo, hi;
    prior_range(sp, kind, lo, hi);
    appendf(o, "\t%s\t%.6g\t%.6g", parameter_name(kind), lo, hi);
  }
  o += "\n";
  const species_fit& best = fit_of(sc, sc.best);
  for (int i = 0; i < species_model_count; ++i) {
    const species_fit& f = fit_of(sc, i);
    appendf(o, "%s\t%d", model_key(f.model), f.k);
    if (f.fitted)
      appendf(o, "\t%.6g\t%.6g\t%.6g", f.chisq, f.log_evidence - best.log_evidence, f.probability);
    else
      o += "\tnan\tnan\t0";
    for (int j = 0; j < f.k; ++j) {
      const auto u = static_cast<std::size_t>(j);
      appendf(o, "\t%s", parameter_name(kind_of_parameter(f.model, j)));
      if (f.fitted)
        appendf(o, "\t%.6g\t%.6g", f.p[u], f.sd[u]);
      else
        o += "\tnan\tnan";
    }
    o += "\n";
  }
  return o;
}

report_species species_summary(const species_count& sc) {
  report_species out;
  out.count = sc.count;
  out.probability = sc.count_probability;
  const species_fit& best = fit_of(sc, sc.best);
  out.best = model_key(best.model);
  const double none = std::nan("");
  for (int i = 0; i < species_model_count; ++i) {
    const species_fit& f = fit_of(sc, i);
    report_model m;
    m.key = model_key(f.model);
    m.chi2_per_point = f.fitted && sc.n > 0 ? f.chisq / sc.n : none;
    m.ln_evidence = f.fitted ? f.log_evidence - best.log_evidence : none;
    m.probability = f.fitted ? f.probability : 0;
    for (int j = 0; j < f.k; ++j) {
      const auto u = static_cast<std::size_t>(j);
      m.parameters.push_back(report_parameter{parameter_name(kind_of_parameter(f.model, j)),
                                              f.fitted ? f.p[u] : none, f.fitted ? f.sd[u] : none});
    }
    out.models.push_back(m);
  }
  return out;
}

namespace {


// x is a whole number in lo .. hi (so that it converts to int exactly).
bool whole_in(double x, double lo, double hi) { return x >= lo && x <= hi && x == std::floor(x); }

}  // namespace


bool parse_species_file(const std::string& text, report_species& out, std::string& error, report_answer* answer,
                        bool* has_answer) {
  out = report_species{};
  report_answer a;
  bool answered = false;
  std::istringstream in(text);
  std::string line;
  int points = 0, row = 0;
  // The file is written whole, every row ending in a line break: a last row
  // without one was cut off, however well its numbers still read.
  const bool whole_file = !text.empty() && text.back() == '\n';
  const int rows = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + (whole_file ? 0 : 1);
  while (std::getline(in, line)) {
    ++row;
    const std::vector<std::string> f = tab_fields(line);
    const auto bad = [&](const std::string& why) {
      error = "line " + std::to_string(row) + ": " + why;
      return false;
    };
    if (row == rows && !whole_file) return bad("the row is cut off (no line break at its end)");
    double x = 0, y = 0;
    if (row == 1) {
      if (f.size() != 3 || f[0] != "count" || !whole_number(f[1], x) || !whole_number(f[2], y)) return bad("no count");
      if (!whole_in(x, 0, species_max_count))
        return bad("the count is not a whole number 0 .. " + std::to_string(species_max_count));
      if (!(std::isnan(y) || (y >= 0 && y <= 1))) return bad("the count's probability is not in 0 .. 1");
      out.count = static_cast<int>(x), out.probability = y;
    } else if (row == 2) {
      if (f.size() != 2 || f[0] != "best") return bad("no best model");
      if (f[1].empty()) return bad("the best model has no name");
      out.best = f[1];
    } else if (row == 3) {
      if (f.size() != 2 || f[0] != "points" || !whole_number(f[1], x) || !whole_in(x, 1, max_points))
        return bad("no number of points");
      points = static_cast<int>(x);
    } else if (row == 4) {
      if (f.empty() || f[0] != "priors") return bad("no priors");
    } else if (is_answer_row(f[0])) {
      if ((f[0] == "answer") == answered) return bad(answered ? "a second answer row" : "an answer row missing");
      answered = true;
      std::string why;
      if (!parse_answer_row(f, a, why)) return bad(why.c_str());
    } else {
      if (answered) return bad("a model row after the answer");
      double k = 0, chisq = 0;
      report_model m;
      if (f.size() < 5 || !whole_number(f[1], k) || !whole_in(k, 0, species_max_parameters) ||
          f.size() != 5 + 3 * static_cast<std::size_t>(k))
        return bad("not a model row");
      if (f[0].empty()) return bad("the model has no name");
      m.key = f[0];
      if (!whole_number(f[2], chisq) || !whole_number(f[3], m.ln_evidence) || !whole_number(f[4], m.probability))
        return bad("a number of the model is damaged");
      m.chi2_per_point = chisq / points;
      for (std::size_t j = 5; j < f.size(); j += 3) {
        report_parameter par;
        par.name = f[j];
        if (par.name.empty()) return bad("a parameter has no name");
        if (!whole_number(f[j + 1], par.value) || !whole_number(f[j + 2], par.sd)) return bad("a parameter is damaged");
        m.parameters.push_back(par);
      }
      out.models.push_back(m);
    }
  }
  if (row < 5 || out.models.empty()) {
    error = row == 0 ? "empty" : "no model row";
    return false;
  }
  if (out.models.size() != static_cast<std::size_t>(species_model_count)) {
    error = "line " + std::to_string(row) + ": expected " + std::to_string(species_model_count) +
            " model rows, found " + std::to_string(out.models.size());
    return false;
  }
  attach_fitted_triplets(out, a);
  if (answer != nullptr) *answer = a;
  if (has_answer != nullptr) *has_answer = answered;
  return true;
}
