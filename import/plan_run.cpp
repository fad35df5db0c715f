#include "import/plan_run.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "import/bad_lags.h"
#include "import/curve_build.h"
#include "import/curve_groups.h"
#include "import/datafile_name.h"
#include "import/float_range.h"
#include "import/number_text.h"
#include "import/plan_report.h"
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
constexpr int max_amplitude_rows = 32;     // the first lags amptot is fitted over (first_lag_amplitude)
constexpr int min_estimate_rows = 13;      // the local fits of the SD estimate need a dozen neighbours
// A longer curve is averaged to this many rows on a quasi-logarithmic
// scale: some 80 per decade over the 4 to 5 decades of a linear correlator's
// lags, far finer than the grid, and 81 sets of it fit the analysis.
constexpr int max_set_points = 400;
// The analysis counts the points of a set and of the run in 16-bit integers.
constexpr int max_run_points = 32767;

double unit_per_second(const std::string& u) {
  if (u == "s") return 1.0;
  if (u == "ms") return 1e3;
  if (u == "us") return 1e6;
  return 1e9;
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

// The sets left out because they do not agree with the others: the curves of
// the group kept, and why, for a second pass over those alone.
struct left_out {
  std::vector<const curve*> kept;
  std::vector<std::string> report;
};

// What the steps hand on beside the plan: the curves chosen in groups of
// repeats (same name and group, in order of first appearance), and per set
// whether its SD waits for the window's estimate.
struct plan_state {
  std::vector<const curve*> chosen;
  std::vector<std::string> keys;
  std::map<std::string, std::vector<const curve*>> groups;
  std::vector<bool> needs_estimate;
  std::vector<bool> sd_usable_for_window;  // an SD that first_usable_row may judge the lags by
  std::vector<int> rows_usable;            // per set: the rows after its own bad first lags
  plan_reasons why;

  void add_set(run_plan& plan, curve s, const std::string& from, bool estimate) {
    plan.sets.push_back(std::move(s));
    plan.set_sd_from.push_back(from);
    needs_estimate.push_back(estimate);
    sd_usable_for_window.push_back(!estimate);
  }
};

// The rows of every set once a long curve is reduced (the bins' ends in
// `bin_end`), refused when the sets would not fit the run; known before any
// set is built.
int check_run_size(const plan_state& st, int rows, bool average, lvec& bin_end) {
  const int nb = lag_bins(st.chosen.front()->t, rows, max_set_points, bin_end);
  const std::size_t nsets = average ? st.keys.size() : st.chosen.size();
  if (static_cast<double>(nsets) * nb > max_run_points)
    import_fail("--curves", 0,
                std::to_string(nsets) + (average ? " groups of repeats" : " curves") + " of " + std::to_string(nb) +
                    " rows" + (nb < rows ? " (reduced from " + std::to_string(rows) + ")" : "") + " are " +
                    std::to_string(static_cast<long long>(nsets) * nb) + " points, more than the " +
                    std::to_string(max_run_points) + " the analysis holds in one run; expected at most " +
                    std::to_string(std::max(1, max_run_points / nb)) +
                    " sets: choose curves with --curves, or form means with --average");
  return nb;
}

// Steps 2 and 3 with --average: one set per group of repeats, their mean
// with the SD of a mean (estimates wait for the window).
void add_mean_sets(int rows, bool want_estimate, plan_state& st, run_plan& plan) {
  for (const std::string& k : st.keys) {
    const std::vector<const curve*>& g = st.groups[k];
    const int n = static_cast<int>(g.size());
    if (n == 1) {
      const curve& c = *g.front();
      const bool file_sd = c.sd.size() > 0 && !want_estimate;
      st.add_set(plan, cut_to(c, rows), file_sd ? c.sd_from : "", !file_sd);
      continue;
    }
    curve m = cut_to(*g.front(), rows);
    m.repetition = -1;
    m.label = "mean of " + std::to_string(n) + " repeats of " + m.name;
    if (!m.made_from.empty()) {
      // Photon curves: one trace per file does not describe the mean; the
      // photons of each file are said, and each file's import shows the rest.
      m.made_from.clear();
      for (const curve* c : g) m.made_from.push_back(c->source + ": " + c->made_from.front());
      m.trace = rate_trace();
    }
    for (int i = 1; i <= rows; ++i) {
      double s = 0.0;
      for (const curve* c : g) s += c->g[i];
      m.g[i] = s / n;
    }
    m.sd = dvec();
    if (want_estimate) {
      st.add_set(plan, std::move(m), "", true);
    } else {
      dvec sd = dvector(1, rows);
      repeat_sd(g, rows, sd);
      m.sd = dvector(1, rows);
      for (int i = 1; i <= rows; ++i) m.sd[i] = sd[i] / std::sqrt(static_cast<double>(n));
      st.add_set(plan, std::move(m),
                 "SD over the " + std::to_string(n) + " repeats / sqrt(" + std::to_string(n) +
                     "): the SD of their mean (sample SD, variance smoothed over 9 lags)",
                 false);
    }
  }
  plan.report.push_back("--average: " + count_text(static_cast<int>(st.chosen.size()), "curve", "curves") + " in " +
                        count_text(static_cast<int>(st.keys.size()), "group", "groups") + " of repeats (same name" +
                        std::string(st.keys.size() < st.chosen.size() ? "" : "; no repeats found") +
                        "); each group becomes one set, the point-wise mean");
}

// Steps 2 and 3 without --average: one set per curve; its SD from the file,
// else over its repeats, else estimated once the window is known.
void add_curve_sets(int rows, bool want_estimate, plan_state& st, run_plan& plan) {
  for (const curve* c : st.chosen) {
    const std::vector<const curve*>& g = st.groups[c->name + "|" + c->group];
    if (c->sd.size() > 0 && !want_estimate) {
      st.add_set(plan, cut_to(*c, rows), c->sd_from, false);
    } else if (g.size() >= 2 && !want_estimate) {
      curve s = cut_to(*c, rows);
      dvec sd = dvector(1, rows);
      repeat_sd(g, rows, sd);
      s.sd = std::move(sd);
      st.add_set(plan, std::move(s),
                 "SD over the " + std::to_string(g.size()) + " repeats of " + c->name +
                     " (sample SD, variance smoothed over 9 lags; the same SD for each repeat)",
                 false);
    } else {
      st.add_set(plan, cut_to(*c, rows), "", true);
    }
  }
}

// Every set averaged over the lag bins, when there are fewer bins than rows.
void reduce_sets(int rows, int nb, const lvec& bin_end, run_plan& plan) {
  int single = 0;  // leading bins of one row: the lags kept as they were
  while (single < nb && bin_end[single + 1] == single + 1) ++single;
  int widest = 1;
  for (int b = 2; b <= nb; ++b) widest = std::max(widest, bin_end[b] - bin_end[b - 1]);
  for (curve& s : plan.sets) s = reduce_curve(s, nb, bin_end);
  plan.report.push_back("Reduced: the " + std::to_string(rows) + " shared rows of every set are more than the " +
                        std::to_string(max_set_points) + " a set is given; neighbouring lags were averaged in " +
                        std::to_string(nb) + " bins of equal width in ln t (as a multi-tau correlator does): rows 1.." +
                        std::to_string(single) + " kept as they were, then bins of up to " + std::to_string(widest) +
                        " rows; t and G are the bin's means, the SD that of a mean of independent points, "
                        "sqrt(sum sd^2)/n. The data file holds the reduced rows; --first counts them.");
}

// Step 4, the window: after the bad first lags of every set, or at --first;
// G must be positive at its first row.
void choose_window(int first_stated, plan_state& st, run_plan& plan) {
  const int rows = plan.np;
  int first = 1;
  for (std::size_t k = 0; k < plan.sets.size(); ++k) {
    const curve& s = plan.sets[k];
    const dvec none;
    const int own = first_usable_row(s, st.sd_usable_for_window[k] ? s.sd : none, st.why.window_why);
    st.rows_usable.push_back(rows - own + 1);
    first = std::max(first, own);
  }
  st.why.first_how = "after the bad first lags of every set";
  if (first_stated > 0) {
    if (first_stated > rows - min_window_rows + 1)
      import_fail("--first", 0, "row " + std::to_string(first_stated) + " leaves fewer than 3 of the " +
                                    std::to_string(rows) + " rows in the window");
    st.why.first_how = "stated with --first (the search found row " + std::to_string(first) + ")";
    first = first_stated;
  }
  plan.first = first;
  plan.last = rows;
  plan.fitstart = default_fitstart;
  for (const curve& s : plan.sets)
    if (!(s.g[first] > 0.0))
      import_fail(s.source, s.line[first],
                  s.name + ": G at the first window row is " + number_text(s.g[first]) +
                      "; expected G > 0 there (the analysis starts from it); choose another --first");
}

// Step 3 completed: the SD estimates over the window, and the SD each choice
// of --sd writes; then the numbers checked against what the analysis holds.
void finish_sd(const std::string& sd_mode, plan_state& st, run_plan& plan) {
  double value = 0;
  const bool constant = parse_number(sd_mode, value);
  for (std::size_t k = 0; k < plan.sets.size(); ++k) {
    if (!st.needs_estimate[k] || constant) continue;
    curve& s = plan.sets[k];
    if (plan.last - plan.first + 1 < min_estimate_rows)
      import_fail(s.source, 0,
                  s.name + ": only " + std::to_string(plan.last - plan.first + 1) +
                      " rows in the window; an SD estimate needs at least 13 (give one with --sd VALUE)");
    s.sd = dvector(1, plan.np);
    scatter_sd(s, plan.first, plan.last, s.sd);
    plan.set_sd_from[k] =
        "estimated from the curve's own scatter about a local cubic in ln t (24 neighbours, "
        "leave-one-out, smoothed over 9 lags)";
    st.why.any_estimate = true;
  }
  if (constant)
    for (std::size_t k = 0; k < plan.sets.size(); ++k) {
      plan.sets[k].sd = dvector(1, plan.np);
      for (int i = 1; i <= plan.np; ++i) plan.sets[k].sd[i] = value;
      plan.set_sd_from[k] = "--sd " + sd_mode + ": the same SD for every point";
    }
  plan.noise = sd_mode == "typed" ? 0 : sd_mode == "unit" ? 1 : 2;
  check_float_range(plan);
}

// Step 5: true when the sets fall into groups that disagree (curve_groups.h);
// `grouping` then holds the curves of the group kept, and why.
bool sets_disagree(bool average, plan_state& st, const run_plan& plan, left_out& grouping) {
  std::vector<std::string> names;
  for (const curve& s : plan.sets) names.push_back(who_text(s));
  curve_grouping cg;
  group_curves(plan.sets, names, st.rows_usable, plan.first, plan.last, default_kstr, cg);
  if (cg.groups <= 1) return false;
  grouping.report = cg.report;
  for (std::size_t k = 0; k < plan.sets.size(); ++k) {
    if (cg.group[k] != cg.kept) continue;
    if (!average) {
      grouping.kept.push_back(st.chosen[k]);
    } else {
      for (const curve* c : st.groups[st.keys[k]]) grouping.kept.push_back(c);
    }
  }
  return true;
}

// G at the window's first row (the model's lag zero) from the fit of the
// first lags, not from that one noisy point: a weighted least-squares
// quadratic in t (a straight line with fewer than 6 points) over the rows
// from `first` whose lag is below a third of the lag where G first falls
// to half of the median of its first three rows (at most 32 rows, at least
// 3). A diffusion decay 1/(1 + t/tau) is within 1 % of such a quadratic
// over [0, tau/3]. Fewer than 3 such rows: G at the first row.
double first_lag_amplitude(const curve& s, int first, int last) {
  double g3[3];
  int m = 0;
  for (int i = first; i <= last && m < 3; ++i) g3[m++] = s.g[i];
  std::sort(g3, g3 + m);
  const double half = 0.5 * g3[m / 2];
  double t_half = s.t[last];
  for (int i = first; i <= last; ++i)
    if (s.g[i] < half) {
      t_half = s.t[i];
      break;
    }
  int end = first;
  while (end < last && end - first + 1 < max_amplitude_rows && s.t[end + 1] < t_half / 3.0) ++end;
  const int n = end - first + 1;
  if (n < 3 || s.sd.size() == 0) return s.g[first];
  const int order = n >= 6 ? 2 : 1;
  // Normal equations in u = t - t_first (the value at u = 0 is the first coefficient).
  double a[3][4] = {};
  for (int i = first; i <= end; ++i) {
    const double w = s.sd[i] > 0.0 ? 1.0 / (s.sd[i] * s.sd[i]) : 0.0;
    const double u = (s.t[i] - s.t[first]) / (s.t[end] - s.t[first]);
    const double p[3] = {1.0, u, u * u};
    for (int r = 0; r <= order; ++r) {
      for (int c = 0; c <= order; ++c) a[r][c] += w * p[r] * p[c];
      a[r][3] += w * p[r] * s.g[i];
    }
  }
  // Gaussian elimination without pivoting: the matrix is positive definite.
  for (int k = 0; k <= order; ++k) {
    if (!(a[k][k] > 0.0)) return s.g[first];
    for (int r = k + 1; r <= order; ++r) {
      const double f = a[r][k] / a[k][k];
      for (int c = k; c <= 3; ++c) a[r][c] -= f * a[k][c];
    }
  }
  double x[3] = {};
  for (int k = order; k >= 0; --k) {
    double v = a[k][3];
    for (int c = k + 1; c <= order; ++c) v -= a[k][c] * x[c];
    x[k] = v / a[k][k];
  }
  return std::isfinite(x[0]) && x[0] > 0.0 ? x[0] : s.g[first];
}

// Step 7: the data file's name, the grid over the window's lags, and the other fields.
void set_fields(const std::vector<file_curves>& files, const import_options& opt, const triplet_choice& tc,
                run_plan& plan) {
  plan.datafile = opt.name.empty() ? default_datafile_name(files.front().path) : opt.name;
  const std::string name_problem = datafile_name_problem(plan.datafile);
  if (!name_problem.empty()) import_fail("--name", 0, quote(plan.datafile) + ": " + name_problem);
  const double t_first = plan.sets.front().t[plan.first], t_last = plan.sets.front().t[plan.last];
  plan.taumin = t_first * plan.per_second;
  plan.taumax = t_last * plan.per_second;
  const double decades = std::log10(t_last / t_first);
  plan.ma = std::clamp(static_cast<int>(std::lround(grid_per_decade * decades)) + 1, 2, max_grid_points);
  double amp = 0.0;
  for (const curve& s : plan.sets) amp += first_lag_amplitude(s, plan.first, plan.last);
  plan.amptot = amp / plan.jx;
  plan.itmax = default_itmax;
  plan.ncycle = default_ncycle;
  plan.offset = 0.0;
  plan.spare = 0.0;
  plan.kstr = default_kstr;
  plan.trip = tc.supported ? tc.trip : 0.0;
  plan.triplet_state = tc.supported                                 ? "fixed"
                       : !tc.tested                                 ? "untested"
                       : tc.p_triplet < triplet_uncertain_level ? "uncertain"
                                                                    : "absent";
  plan.tautrip = (tc.supported ? tc.tautrip_s : default_tautrip_s) * plan.per_second;
  plan.restart = 0;
  plan.sflag = default_sflag;
  plan.drf = 1;
  plan.cpar = default_cpar;
  plan.stype = default_stype;
  plan.spacing = 0;
  plan.chi_up = default_chi_up;
}

// Steps 2 to 7 for the curves chosen. With `grouping`, the sets are first
// compared (curve_groups): when they fall into groups, the plan stops
// there, `grouping` holds the curves of the group kept, and the result is
// false. `group_report` joins the report's list of sets.
bool plan_sets(const std::vector<file_curves>& files, const std::vector<const curve*>& chosen,
               std::vector<std::string> notes, const import_options& opt, run_plan& plan, left_out* grouping,
               const std::vector<std::string>& group_report) {
  plan = run_plan();
  plan.unit = opt.unit;
  plan.per_second = unit_per_second(opt.unit);
  plan_state st;
  st.chosen = chosen;
  int rows = common_rows(chosen, notes);
  st.why.notes = std::move(notes);
  st.why.group_report = group_report;
  // Groups of repeats: same name and group, in order of first appearance.
  for (const curve* c : chosen) {
    const std::string k = c->name + "|" + c->group;
    if (st.groups.find(k) == st.groups.end()) st.keys.push_back(k);
    st.groups[k].push_back(c);
  }
  // 2. and 3. The sets and their SD (estimates wait for the window), reduced when long.
  lvec bin_end;
  const int nb = check_run_size(st, rows, opt.average, bin_end);
  const bool want_estimate = opt.sd == "estimate";
  if (opt.average)
    add_mean_sets(rows, want_estimate, st, plan);
  else
    add_curve_sets(rows, want_estimate, st, plan);
  plan.jx = static_cast<int>(plan.sets.size());
  if (nb < rows) {
    reduce_sets(rows, nb, bin_end, plan);
    rows = nb;
  }
  plan.np = rows;
  // 4. The window, then the SD estimates over it; 5. sets that disagree.
  choose_window(opt.first, st, plan);
  finish_sd(opt.sd, st, plan);
  if (grouping != nullptr && plan.jx > 1 && sets_disagree(opt.average, st, plan, *grouping)) return false;
  // 6. The triplet term from the window's shortest lags (triplet_choice.h).
  choose_triplet(plan.sets, plan.first, plan.last, default_kstr, st.why.triplet);
  // 7. The fields, and the report of every choice.
  set_fields(files, opt, st.why.triplet, plan);
  write_plan_report(files, st.why, opt.sd, plan);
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
