#include "import/plan_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "import/bad_lags.h"
#include "import/curve_build.h"
#include "import/curve_groups.h"
#include "import/number_text.h"
#include "import/reduce_lags.h"
#include "import/sd_estimate.h"
#include "import/select_curves.h"
#include "import/text_file.h"
#include "import/triplet_choice.h"
#include "run/limits.h"

namespace {

// Defaults of datkorve (reasons in the report).
constexpr int default_itmax = 200;
constexpr int default_ncycle = 5;
constexpr int default_fitstart = 1;
constexpr double default_kstr = 0.2;       // 1/S for the structural parameter S = z0/w0 = 5
constexpr double default_tautrip_s = 1e-6; // a typical triplet time, ready for when trip is set
constexpr int default_sflag = 1;
constexpr double default_cpar = 0.1;
constexpr int default_stype = 1;
constexpr double default_chi_up = 1.0;
constexpr double grid_per_decade = 20.0;
constexpr int min_window_rows = 3;
constexpr int min_estimate_rows = 13;      // the local fits of the SD estimate need a dozen neighbours
constexpr double amplitude_spread = 1.25;  // sets whose amplitudes differ by more are worth a warning
constexpr int amplitude_rows = 8;
// A longer curve is averaged to this many rows on a quasi-logarithmic
// scale: some 80 per decade over the 4 to 5 decades of a linear correlator's
// lags, far finer than the grid, and 81 sets of it fit the analysis.
constexpr int max_set_points = 400;
// The analysis counts the points of a set and of the run in 16-bit integers.
constexpr int max_run_points = 32767;
// README.txt and the console list at most this many sets, files and notes.
constexpr std::size_t max_listed = 20;

double unit_per_second(const std::string& u) {
  if (u == "s") return 1.0;
  if (u == "ms") return 1e3;
  if (u == "us") return 1e6;
  return 1e9;
}

double median_of(const curve& c, int from, int count) {
  std::vector<double> v;
  for (int i = from; i < from + count && i <= c.n; ++i) v.push_back(c.g[i]);
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A set: rows 1..np of a curve, with its identity.
curve cut_to(const curve& c, int np) {
  curve s = curve_like(c, np);
  s.first_usable = std::min(c.first_usable, np);
  if (c.sd.size() > 0) s.sd = dvector(1, np);
  for (int i = 1; i <= np; ++i) {
    s.t[i] = c.t[i];
    s.g[i] = c.g[i];
    s.line[i] = c.line[i];
    if (c.sd.size() > 0) s.sd[i] = c.sd[i];
  }
  return s;
}

std::string count(int n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The analysis reads every number of the data file as a 32-bit float and
// weighs a point by 1/sigma^2 (sigma 1 with noise 1): a value beyond the
// float range, or weighted values whose chi-square sum cannot be held
// (an SD far too small for G), would make an infinite or a meaningless run.
void check_float_range(const run_plan& p) {
  constexpr double float_max = std::numeric_limits<float>::max();
  for (const curve& s : p.sets) {
    double weighted = 0.0;
    for (int i = 1; i <= p.np; ++i) {
      const double t = s.t[i] * p.per_second;
      if (t > float_max)
        import_fail(s.source, s.line[i],
                    s.name + ": the lag " + lag_text(s.t[i]) + " is " + number_text(t) + " " + p.unit +
                        ", beyond the largest number the analysis holds (" + number_text(float_max) +
                        "); expected the lag of a measured point");
      if (std::fabs(s.g[i]) > float_max || s.sd[i] > float_max)
        import_fail(s.source, s.line[i],
                    s.name + ": G " + number_text(s.g[i]) + " with SD " + number_text(s.sd[i]) +
                        " is beyond the largest number the analysis holds (" + number_text(float_max) +
                        "); expected a correlation curve (is a column or the baseline wrong?)");
      if (i < p.first || p.noise == 0) continue;
      const double sigma = p.noise == 1 ? 1.0 : s.sd[i];
      if (1.0 / (sigma * sigma) > float_max)
        import_fail(s.source, s.line[i],
                    s.name + ": the SD " + number_text(sigma) + " gives the point a weight 1/SD^2 beyond the largest number "
                             "the analysis holds (" + number_text(float_max) + "); expected an SD of the size of the curve's "
                             "noise (see --sd)");
      weighted += (s.g[i] / sigma) * (s.g[i] / sigma);
      if (!(weighted <= float_max))
        import_fail(s.source, s.line[i],
                    s.name + ": G / SD reaches " + number_text(std::fabs(s.g[i] / sigma)) + " here (SD " + number_text(sigma) +
                        "); the chi-square of such points is beyond the numbers the analysis holds; expected an SD "
                        "of the size of the curve's noise (see --sd)");
    }
  }
}

std::string who(const curve& c) {
  std::string s = c.name;
  if (c.repetition >= 0) s += " repetition " + std::to_string(c.repetition);
  if (!c.group.empty()) s += " (" + c.group + ")";
  return s + " of " + c.source;
}

// The sets left out because they do not agree with the others: the curves of
// the group kept, and why, for a second pass over those alone.
struct left_out {
  std::vector<const curve*> kept;
  std::vector<std::string> report;
};

// Steps 2 to 5 for the curves chosen. With `grouping`, the sets are first
// compared (curve_groups): when they fall into groups, the plan stops
// there, `grouping` holds the curves of the group kept, and the result is
// false. `group_report` joins the report's list of sets.
bool plan_sets(const std::vector<file_curves>& files, const std::vector<const curve*>& chosen,
               std::vector<std::string> notes, const import_options& opt, run_plan& plan, left_out* grouping,
               const std::vector<std::string>& group_report) {
  plan = run_plan();
  std::vector<std::string>& rep = plan.report;
  plan.unit = opt.unit;
  plan.per_second = unit_per_second(opt.unit);
  int rows = common_rows(chosen, notes);

  // Groups of repeats: same name and group, in order of first appearance.
  std::vector<std::string> keys;
  std::map<std::string, std::vector<const curve*>> groups;
  for (const curve* c : chosen) {
    const std::string k = c->name + "|" + c->group;
    if (groups.find(k) == groups.end()) keys.push_back(k);
    groups[k].push_back(c);
  }

  // The rows of every set once a long curve is reduced, and whether all the
  // sets fit the run, known before any set is built.
  lvec bin_end;
  const int nb = lag_bins(chosen.front()->t, rows, max_set_points, bin_end);
  const std::size_t nsets = opt.average ? keys.size() : chosen.size();
  if (static_cast<double>(nsets) * nb > max_run_points)
    import_fail("--curves", 0,
                std::to_string(nsets) + (opt.average ? " groups of repeats" : " curves") + " of " + std::to_string(nb) +
                    " rows" + (nb < rows ? " (reduced from " + std::to_string(rows) + ")" : "") + " are " +
                    std::to_string(static_cast<long long>(nsets) * nb) + " points, more than the " +
                    std::to_string(max_run_points) + " the analysis holds in one run; expected at most " +
                    std::to_string(std::max(1, max_run_points / nb)) +
                    " sets: choose curves with --curves, or form means with --average");

  // 2. and 3. The sets and their SD (estimates wait for the window).
  const bool want_estimate = opt.sd == "estimate";
  std::vector<bool> needs_estimate;
  std::vector<bool> sd_usable_for_window;
  auto add_set = [&](curve s, const std::string& from, bool estimate) {
    plan.sets.push_back(std::move(s));
    plan.set_sd_from.push_back(from);
    needs_estimate.push_back(estimate);
    sd_usable_for_window.push_back(!estimate);
  };
  if (opt.average) {
    for (const std::string& k : keys) {
      const std::vector<const curve*>& g = groups[k];
      const int n = static_cast<int>(g.size());
      if (n == 1) {
        const curve& c = *g.front();
        const bool file_sd = c.sd.size() > 0 && !want_estimate;
        add_set(cut_to(c, rows), file_sd ? c.sd_from : "", !file_sd);
        continue;
      }
      curve m = cut_to(*g.front(), rows);
      m.repetition = -1;
      m.label = "mean of " + std::to_string(n) + " repeats of " + m.name;
      for (int i = 1; i <= rows; ++i) {
        double s = 0.0;
        for (const curve* c : g) s += c->g[i];
        m.g[i] = s / n;
      }
      m.sd = dvec();
      if (want_estimate) {
        add_set(std::move(m), "", true);
      } else {
        dvec sd = dvector(1, rows);
        repeat_sd(g, rows, sd);
        m.sd = dvector(1, rows);
        for (int i = 1; i <= rows; ++i) m.sd[i] = sd[i] / std::sqrt(static_cast<double>(n));
        add_set(std::move(m),
                "SD over the " + std::to_string(n) + " repeats / sqrt(" + std::to_string(n) +
                    "): the SD of their mean (sample SD, variance smoothed over 9 lags)",
                false);
      }
    }
    rep.push_back("--average: " + count(static_cast<int>(chosen.size()), "curve", "curves") + " in " +
                  count(static_cast<int>(keys.size()), "group", "groups") + " of repeats (same name" +
                  std::string(keys.size() < chosen.size() ? "" : "; no repeats found") +
                  "); each group becomes one set, the point-wise mean");
  } else {
    for (const curve* c : chosen) {
      const std::vector<const curve*>& g = groups[c->name + "|" + c->group];
      if (c->sd.size() > 0 && !want_estimate) {
        add_set(cut_to(*c, rows), c->sd_from, false);
      } else if (g.size() >= 2 && !want_estimate) {
        curve s = cut_to(*c, rows);
        dvec sd = dvector(1, rows);
        repeat_sd(g, rows, sd);
        s.sd = std::move(sd);
        add_set(std::move(s),
                "SD over the " + std::to_string(g.size()) + " repeats of " + c->name +
                    " (sample SD, variance smoothed over 9 lags; the same SD for each repeat)",
                false);
      } else {
        add_set(cut_to(*c, rows), "", true);
      }
    }
  }
  plan.jx = static_cast<int>(plan.sets.size());
  if (nb < rows) {
    int single = 0;  // leading bins of one row: the lags kept as they were
    while (single < nb && bin_end[single + 1] == single + 1) ++single;
    int widest = 1;
    for (int b = 2; b <= nb; ++b) widest = std::max(widest, bin_end[b] - bin_end[b - 1]);
    for (curve& s : plan.sets) s = reduce_curve(s, nb, bin_end);
    rep.push_back("Reduced: the " + std::to_string(rows) + " shared rows of every set are more than the " +
                  std::to_string(max_set_points) + " a set is given; neighbouring lags were averaged in " +
                  std::to_string(nb) + " bins of equal width in ln t (as a multi-tau correlator does): rows 1.." +
                  std::to_string(single) + " kept as they were, then bins of up to " + std::to_string(widest) +
                  " rows; t and G are the bin's means, the SD that of a mean of independent points, "
                  "sqrt(sum sd^2)/n. The data file holds the reduced rows; --first counts them.");
    rows = nb;
  }
  plan.np = rows;

  // 4. The window: after the bad first lags of every set.
  std::vector<std::string> why;
  int first = 1;
  std::vector<int> rows_usable;
  for (std::size_t k = 0; k < plan.sets.size(); ++k) {
    const curve& s = plan.sets[k];
    const dvec none;
    const int own = first_usable_row(s, sd_usable_for_window[k] ? s.sd : none, why);
    rows_usable.push_back(rows - own + 1);
    first = std::max(first, own);
  }
  std::string first_how = "after the bad first lags of every set";
  if (opt.first > 0) {
    if (opt.first > rows - min_window_rows + 1)
      import_fail("--first", 0, "row " + std::to_string(opt.first) + " leaves fewer than 3 of the " +
                                    std::to_string(rows) + " rows in the window");
    first_how = "stated with --first (the search found row " + std::to_string(first) + ")";
    first = opt.first;
  }
  plan.first = first;
  plan.last = rows;
  plan.fitstart = default_fitstart;
  for (const curve& s : plan.sets)
    if (!(s.g[first] > 0.0))
      import_fail(s.source, s.line[first],
                  s.name + ": G at the first window row is " + number_text(s.g[first]) +
                      "; expected G > 0 there (the analysis starts from it); choose another --first");

  // SD estimates over the window, and the SD each choice of --sd writes.
  double value = 0;
  const bool constant = parse_number(opt.sd, value);
  bool any_estimate = false;
  for (std::size_t k = 0; k < plan.sets.size(); ++k) {
    if (!needs_estimate[k] || constant) continue;
    curve& s = plan.sets[k];
    if (plan.last - plan.first + 1 < min_estimate_rows)
      import_fail(s.source, 0,
                  s.name + ": only " + std::to_string(plan.last - plan.first + 1) +
                      " rows in the window; an SD estimate needs at least 13 (give one with --sd VALUE)");
    s.sd = dvector(1, rows);
    scatter_sd(s, plan.first, plan.last, s.sd);
    plan.set_sd_from[k] =
        "estimated from the curve's own scatter about a local cubic in ln t (24 neighbours, "
        "leave-one-out, smoothed over 9 lags)";
    any_estimate = true;
  }
  if (constant)
    for (std::size_t k = 0; k < plan.sets.size(); ++k) {
      plan.sets[k].sd = dvector(1, rows);
      for (int i = 1; i <= rows; ++i) plan.sets[k].sd[i] = value;
      plan.set_sd_from[k] = "--sd " + opt.sd + ": the same SD for every point";
    }
  plan.noise = opt.sd == "typed" ? 0 : opt.sd == "unit" ? 1 : 2;
  check_float_range(plan);

  // Sets that disagree are not fitted together (curve_groups.h).
  if (grouping != nullptr && plan.jx > 1) {
    std::vector<std::string> names;
    for (const curve& s : plan.sets) names.push_back(who(s));
    curve_grouping cg;
    group_curves(plan.sets, names, rows_usable, plan.first, plan.last, default_kstr, cg);
    if (cg.groups > 1) {
      grouping->report = cg.report;
      for (std::size_t k = 0; k < plan.sets.size(); ++k) {
        if (cg.group[k] != cg.kept) continue;
        if (!opt.average) {
          grouping->kept.push_back(chosen[k]);
        } else {
          for (const curve* c : groups[keys[k]]) grouping->kept.push_back(c);
        }
      }
      return false;
    }
  }

  // The triplet term from the window's shortest lags (triplet_choice.h).
  triplet_choice tc;
  choose_triplet(plan.sets, plan.first, plan.last, default_kstr, tc);

  // 5. Grid and fields.
  plan.datafile = opt.name.empty() ? default_datafile_name(files.front().path) : opt.name;
  const std::string name_problem = datafile_name_problem(plan.datafile);
  if (!name_problem.empty()) import_fail("--name", 0, quote(plan.datafile) + ": " + name_problem);
  const double t_first = plan.sets.front().t[plan.first], t_last = plan.sets.front().t[plan.last];
  plan.taumin = t_first * plan.per_second;
  plan.taumax = t_last * plan.per_second;
  const double decades = std::log10(t_last / t_first);
  plan.ma = std::clamp(static_cast<int>(std::lround(grid_per_decade * decades)) + 1, 2, max_grid_points);
  double amp = 0.0;
  for (const curve& s : plan.sets) amp += s.g[plan.first];
  plan.amptot = amp / plan.jx;
  plan.itmax = default_itmax;
  plan.ncycle = default_ncycle;
  plan.offset = 0.0;
  plan.spare = 0.0;
  plan.kstr = default_kstr;
  plan.trip = tc.supported ? tc.trip : 0.0;
  plan.tautrip = (tc.supported ? tc.tautrip_s : default_tautrip_s) * plan.per_second;
  plan.restart = 0;
  plan.sflag = default_sflag;
  plan.drf = 1;
  plan.cpar = default_cpar;
  plan.stype = default_stype;
  plan.spacing = 0;
  plan.chi_up = default_chi_up;

  // The report: sources, sets, window, SD, fields.
  rep.insert(rep.begin(), "Source files:");
  std::size_t at = 1;
  auto insert = [&](const std::string& l) { rep.insert(rep.begin() + static_cast<long>(at++), l); };
  for (std::size_t k = 0; k < files.size() && k < max_listed; ++k) {
    const file_curves& f = files[k];
    insert("  " + f.path + ": " + f.format + " (" + f.instrument + "), " + f.encoding + ", " + f.line_ends +
           " line ends");
    for (std::size_t j = 0; j < f.notes.size() && j < max_listed; ++j) insert("    " + f.notes[j]);
    if (f.notes.size() > max_listed) insert("    ... and " + std::to_string(f.notes.size() - max_listed) + " more");
  }
  if (files.size() > max_listed) insert("  ... and " + std::to_string(files.size() - max_listed) + " more files");
  for (std::size_t j = 0; j < notes.size() && j < max_listed; ++j) rep.push_back("  " + notes[j]);
  if (notes.size() > max_listed) rep.push_back("  ... and " + std::to_string(notes.size() - max_listed) + " more");
  rep.push_back("");
  rep.push_back("Sets of the data file " + plan.datafile + " (" + count(plan.jx, "set", "sets") + " of " +
                std::to_string(plan.np) + " rows \"t G sd\", t in " + plan.unit + ", G with baseline 0):");
  for (std::size_t k = 0; k < plan.sets.size() && k < max_listed; ++k) {
    const curve& s = plan.sets[k];
    rep.push_back("  set " + std::to_string(k + 1) + ": " + who(s) + " [" + s.label + "]");
    rep.push_back("         SD: " + plan.set_sd_from[k]);
  }
  if (plan.sets.size() > max_listed)
    rep.push_back("  ... and " + std::to_string(plan.sets.size() - max_listed) + " more sets (--list shows every curve)");
  for (const std::string& l : group_report) rep.push_back(l);
  if (any_estimate && opt.sd == "auto")
    rep.push_back("  No SD in the file and no repeats for the sets marked 'estimated': the SD was estimated from "
                  "each curve's scatter. Other choices: --sd typed (korvel asks for one value), --sd VALUE, "
                  "--sd unit, or --average over repeats.");
  if (plan.noise == 0)
    rep.push_back("  --sd typed: noise 0, korvel asks \"Give SD of FCS Noise:\" and uses that value (at least) for "
                  "every point; column 3 holds the SD the importer would have used, for reference.");
  if (plan.noise == 1)
    rep.push_back("  --sd unit: noise 1, every sigma is 1 (chi-square then measures squared G, not noise); column 3 "
                  "holds the SD the importer would have used, for reference.");
  if (plan.jx > 1) {
    double lo = 1e300, hi = -1e300;
    for (const curve& s : plan.sets) {
      const double a = median_of(s, plan.first, amplitude_rows);
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
    if (lo > 0 && hi / lo > amplitude_spread)
      rep.push_back("  WARNING: the sets' amplitudes differ (" + number_text(lo) + " to " + number_text(hi) +
                    " at the first lags). korvel fits one distribution to all sets together, so they should be "
                    "repeats of one measurement: choose one with --curves, or --average repeats.");
  }
  rep.push_back("");
  rep.push_back("Window: rows " + std::to_string(plan.first) + ".." + std::to_string(plan.last) + " of every set (" +
                lag_text(t_first) + " to " + lag_text(t_last) + "), " + first_how + ":");
  if (why.empty()) rep.push_back("  no bad first lags found; the window starts at row 1");
  for (std::size_t j = 0; j < why.size() && j < max_listed; ++j) rep.push_back("  " + why[j]);
  if (why.size() > max_listed) rep.push_back("  ... and " + std::to_string(why.size() - max_listed) + " more");
  rep.push_back("  Window position 1 (row " + std::to_string(plan.first) + ", " + lag_text(t_first) +
                ") is the model's lag zero; fitstart 1 keeps it out of the chi-square.");
  rep.push_back("");
  rep.push_back("Triplet term:");
  for (const std::string& l : tc.report) rep.push_back(l);
  rep.push_back("");
  rep.push_back("datkorve, field by field:");
  auto field = [&](const std::string& f, const std::string& v, const std::string& why_text) {
    rep.push_back("  " + f + " = " + v + (why_text.empty() ? "" : ": " + why_text));
  };
  field("jx", std::to_string(plan.jx), "one set per curve chosen");
  field("ma", std::to_string(plan.ma),
        "grid points, about 20 per decade over the " + number_text(std::round(decades * 100) / 100, 6) + " decades of lags" +
            (plan.ma == max_grid_points ? " (capped at " + std::to_string(max_grid_points) + ": " +
                                              number_text(std::round((plan.ma - 1) / decades * 10) / 10, 6) +
                                              " per decade)"
                                        : ""));
  field("np", std::to_string(plan.np), "rows per set");
  field("itmax", std::to_string(plan.itmax), "iteration limit per cycle; cycles normally end earlier, at chi_up or a rise");
  field("ncycle", std::to_string(plan.ncycle), "cycles; each restarts from the flat distribution with cpar 0.02 larger");
  field("first last fitstart", std::to_string(plan.first) + " " + std::to_string(plan.last) + " " +
                                   std::to_string(plan.fitstart),
        "the window above, the same for every set");
  field("datafile", plan.datafile, "the result file will be " + plan.datafile + ".RES");
  field("offset", "0", "G is written with baseline 0");
  field("spare", "0", "not used by the analysis");
  field("kstr", number_text(plan.kstr, 6), "1/S for the structural parameter S = z0/w0 = 5 (the instruments' usual value; set "
                                "your calibration)");
  if (tc.supported)
    field("trip tautrip", number_text(plan.trip, 6) + " " + number_text(plan.tautrip, 6),
          "the triplet term fitted to the shortest lags (above), tautrip in " + plan.unit);
  else
    field("trip tautrip", "0 " + number_text(plan.tautrip, 6), "triplet factor off; tautrip = 1 us in " + plan.unit +
                                                        ", ready for when trip is set");
  field("amptot", number_text(plan.amptot, 6), "G at the first window row" + std::string(plan.jx > 1 ? " (mean over the sets)" : ""));
  field("taumin taumax", number_text(plan.taumin, 6) + " " + number_text(plan.taumax, 6), "the first and last window lag, in " + plan.unit);
  field("restart", "0", "a fresh start");
  field("sflag", "1", "negative trial amplitudes are set to 0");
  field("drf", "1", "no data reduction");
  field("cpar", number_text(plan.cpar, 6), "the first trial of a step is 10*cpar times the computed step (1.2 in cycle 1)");
  field("stype", "1", "the entropy -sum f ln(f/F)");
  field("spacing", "0", "logarithmic grid");
  field("noise", std::to_string(plan.noise),
        plan.noise == 2 ? "sigma from column 3 of the data file" : plan.noise == 0 ? "one typed SD" : "sigma 1");
  field("chi_up", number_text(plan.chi_up, 6), "a cycle stops once the chi-square per point is below 1: the fit is within the noise");
  return true;
}

}  // namespace

void plan_run(const std::vector<file_curves>& files, const import_options& opt, run_plan& plan) {
  // 1. Curves and their shared rows; then the rest, once more for the curves kept when some disagree.
  std::vector<const curve*> chosen;
  std::vector<std::string> notes;
  select_curves(files, opt.curves, chosen, notes);
  left_out grouping;
  if (plan_sets(files, chosen, notes, opt, plan, &grouping, {})) return;
  plan_sets(files, grouping.kept, notes, opt, plan, nullptr, grouping.report);
}

std::string default_datafile_name(const std::string& input_path) {
  std::string base = input_path;
  const std::size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  for (char& ch : base) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                    ch == '_' || ch == '+' || ch == '-';
    if (!ok) ch = '_';
  }
  if (base.empty()) base = "curves";
  if (base.size() > static_cast<std::size_t>(max_datafile_chars) - 4) base = base.substr(0, max_datafile_chars - 4);
  return base + ".dat";
}

std::string datafile_name_problem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (static_cast<int>(name.size()) > max_datafile_chars)
    return "it has " + std::to_string(name.size()) + " characters; at most " + std::to_string(max_datafile_chars) +
           " fit the result file's name";
  if (name.find('$') != std::string::npos) return "it contains '$', which marks the table of the result file";
  for (char ch : name)
    if (ch == ' ' || ch == '\t' || ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 32)
      return "it contains a blank, a slash or a control character; the parameter file holds it as one token";
  if (name == "datkorve" || name == "result" || name == "README.txt" || name == "." || name == "..")
    return "the run directory uses that name for another file";
  return "";
}
