#include "run/extra_results.h"

#include <cmath>
#include <string>
#include <utility>

#include "analysis/alpha_marginal.h"
#include "analysis/classic.h"
#include "analysis/fit_points.h"
#include "analysis/maxent_stats.h"
#include "analysis/peak_confidence.h"
#include "analysis/posterior_mixture.h"
#include "analysis/species_answer.h"
#include "analysis/species_fit.h"
#include "numeric/numeric_fatal.h"
#include "numeric/parallel_for.h"
#include "platform/console.h"
#include "run/answer_report.h"
#include "run/appendf.h"
#include "run/atomic_file.h"
#include "run/peak_report.h"
#include "run/species_report.h"
#include "run/stats_file.h"
#include "report/time_unit.h"

namespace {

void show(const std::string& text) { console_printf("%s", text.c_str()); }

// What korvel-import recorded of the run (its time unit, its triplet
// choice); a run in process (no data file: the library core) has no run
// directory to ask.
stated_record run_record_of(const settings& s) { return s.datafile.empty() ? stated_record{} : stated_run_record(); }

constexpr const char* answer_edge_note = "the answer below says what it is";

void classic_part(const run_options& options, const settings& s, const point_data& p, const fvec& tau,
                  fit_points& fp, dmat& b, const dvec& f, double m, double alpha0, species_found& an,
                  extra_values* kept) {
  classic_result cl;
  classic_solution(fp, b, f, m, alpha0, options.scale, cl, !options.classic_single);
  std::string o = "\n";
  if (!cl.found) {
    if (cl.nscan == 0)
      o += " Classic MaxEnt: no fitted point carries weight; no solution.\n";
    else
      appendf(o, " Classic MaxEnt: no alpha from %g to %g meets -2 alpha S = G; no solution.\n",
              cl.scan[cl.nscan].alpha / cl.scale, cl.scan[1].alpha / cl.scale);
    show(o);
    return;
  }
  // The covariances and G of the solution belong to the scaled sigma.
  scale_weights(fp, cl.scale);
  for (int i = 1; i <= s.ma; ++i)
    for (int j = 1; j <= s.ma; ++j) b[i][j] /= cl.scale;
  // The table's distribution: the average over alpha, or the solution at
  // the classic alpha alone.
  maxent_stats st;
  posterior_mixture mix;
  dvec shown;
  alpha_posterior ap;
  dip_numbers dips;  // the average's dip draws, drawn beside its statistics
  if (options.classic_single) {
    result_statistics(fp, b, cl.f, tau, m, cl.alpha, st);
    single_posterior(s.ma, cl.f, b, cl.alpha, mix);
    shown = cl.f;
  } else {
    alpha_weights(fp, b, cl, ap);
    marginal_statistics(fp, b, cl, ap, tau, m, shown, mix, st, &dips);  // ap's spectra moved into mix
  }
  settle_peaks(s.ma, mix, shown, tau, st, answer_populations(an.answer), options.classic_single ? nullptr : &dips);
  if (an.made) add_table_edges(st, an.answer);
  appendf(o, " Classic MaxEnt: alpha %.4g good measurements %.3g chisq %.4g (noise scale %.4g)\n", cl.alpha,
          cl.good, cl.chisq / p.ntot, cl.scale);
  if (options.scale) {
    if (cl.scale != 1.0)
      appendf(o, " Noise scale from the least-regularised solution: every sigma times %.4g\n", std::sqrt(cl.scale));
    else
      o += " Noise scale not estimated (N - G <= 0 at the least-regularised solution)\n";
  }
  const std::string name = s.datafile + ".CLS";
  std::string heading;
  if (options.classic_single) {
    appendf(heading, "Peaks of the classic solution (TEST %.2g)", st.test);
  } else {
    appendf(o, " Averaged over P(alpha | data): %d solutions, alpha %.3g (%.3g to %.3g, one sd)\n", ap.used,
            ap.alpha_mean, ap.alpha_lo, ap.alpha_hi);
    appendf(heading, "Peaks of the classic solution averaged over alpha (TEST %.2g)", st.test);
  }
  o += format_peak_table(heading, st, tau, name, an.record.unit,
                         an.made ? answer_edge_note : "the grid may be too narrow");
  show(o);
  if (!s.datafile.empty()) write_stats_file(name, format_stats_file(st, p.ntot, s.ma, tau, shown));
  if (kept != nullptr) {
    kept->classic = true;
    kept->classic_amp = shown;
    kept->classic_stats = st;
  }
}

// The fitted points of p and B = A^T W A on them.
void fit_and_normal(const kernel_table& kernel, const point_data& p, int ma, fit_points& fp, dmat& b) {
  build_fit_points(kernel, p.fitstart, p.expt, p.sigma, fp);
  b = dmatrix(1, ma, 1, ma);
  normal_matrix(fp, b);
}

// The parametric alternatives, with the sigma of the run as it was (the
// noise scale is the classic solution's). Where korvel-import left the
// triplet term off although it improved the fit (uncertain) and datkorve
// has none, the count also fits the term beside every model, inside the
// priors of a dark state. Not without that sign: a factor of up to 100 us
// can stand in for a species near 100 us. The answer is decided by
// count_part, on the run's thread.
void find_species(const settings& s, const point_data& p, const fvec& tau, species_found& a) {
  a.record = run_record_of(s);
  if (!collect_species_points(s, p, tau, a.sp)) return;
  a.made = true;
  const bool offer = s.trip == 0.0f && !a.record.unit.empty() && a.record.triplet == "uncertain" &&
                     offered_triplet_priors(a.sp, in_time_unit(1.0, "s", a.record.unit));
  count_species(a.sp, a.sc, offer);
}

void count_part(const settings& s, const point_data& p, const fvec& tau, species_ahead* ahead, species_found& a) {
  if (ahead != nullptr && ahead->thread.joinable()) {
    end_species_ahead(*ahead);
    if (ahead->fatal_met) numeric_fatal(ahead->fatal.c_str());
    if (ahead->failure) std::rethrow_exception(ahead->failure);
    static_cast<species_found&>(a) = std::move(ahead->found);
  } else {
    find_species(s, p, tau, a);
  }
  if (a.made) decide_answer(a.sp, a.sc, a.answer, photophysics_x(s, a.record.unit));
}

void species_part(const settings& s, const maxent_stats* reported, species_found& a, extra_values* kept) {
  if (!a.made) {
    show("\n Species count: no fitted point or no positive grid value; no count.\n");
    return;
  }
  if (reported != nullptr) add_table_edges(*reported, a.answer);
  const std::string name = s.datafile + ".SPC";
  show(format_species_count(a.sp, a.sc, name, a.record.unit));
  const report_species rs = species_summary(a.sc);
  report_answer ra = answer_summary(a.answer);
  attach_fitted_triplets(rs, ra);
  if (!s.datafile.empty()) replace_file(name, format_species_file(a.sp, a.sc) + format_answer_rows(ra), "species file");
  const std::vector<std::string> w = end_warnings(&ra, false, false, run_end_setting(s, a.sp, a.record.unit));
  show(format_answer_block(ra, w, a.record.unit));
  if (kept != nullptr) {
    kept->species = true;
    kept->species_count = rs;
    kept->has_answer = true;
    kept->answer = ra;
  }
}

}  // namespace

void begin_species_ahead(const run_options& options, const settings& s, const point_data& p, const fvec& tau,
                         const kernel_table& kernel, species_ahead& a) {
  if (!options.classic || analysis_threads() < 2) return;
  const int threads = analysis_threads();
  a.thread = std::thread([&s, &p, &tau, &kernel, &a, threads] {
    // Its starts on threads of their own too: the fits of the one-species
    // curves take longer than the cycles, and the run waits for them.
    const threads_scope count(threads);
    set_numeric_fatal_deferral(true);
    try {
      fit_and_normal(kernel, p, s.ma, a.fp, a.b);
      find_species(s, p, tau, a.found);
    } catch (const numeric_fatal_deferred& f) {
      a.fatal = f.message;
      a.fatal_met = true;
    } catch (...) {
      a.failure = std::current_exception();
    }
  });
}

void end_species_ahead(species_ahead& a) {
  if (a.thread.joinable()) a.thread.join();
}

void extra_results(const run_options& options, const settings& s, const point_data& p, const fvec& tau,
                   const cycle_records& rec, float init, const kernel_table& kernel, extra_values* kept,
                   species_ahead* ahead) {
  if (!options.errors && !options.classic) return;
  const int ma = s.ma;
  const bool made_ahead = ahead != nullptr && ahead->thread.joinable();  // fp and b too
  fit_points fp;
  dmat b;
  if (!made_ahead) fit_and_normal(kernel, p, ma, fp, b);
  // With --classic, the answer comes first: every table follows it.
  species_found ap;
  if (options.classic)
    count_part(s, p, tau, ahead, ap);  // joins the thread; the run record read with the points
  else
    ap.record = run_record_of(s);
  if (made_ahead) {
    fp = std::move(ahead->fp);
    b = std::move(ahead->b);
  }
  const int best = best_stored_cycle(rec);
  dvec f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) f[i] = rec.cyc_amp[best][i];
  const double m = init;

  // The reported distribution's statistics also anchor the classic scan.
  maxent_stats st;
  result_statistics(fp, b, f, tau, m, 0.0, st);
  if (options.errors) {
    posterior_mixture mix;
    if (st.alpha_found) single_posterior(ma, f, b, st.alpha, mix);
    settle_peaks(ma, mix, f, tau, st, answer_populations(ap.answer));
    const std::string name = s.datafile + ".ERR";
    std::string heading;
    appendf(heading, "Peaks of the reported cycle %d (alpha %.4g, good measurements %.3g, TEST %.2g)",
            cycle_number(rec, best),
            st.alpha, st.good, st.test);
    show("\n" + format_peak_table(heading, st, tau, name, ap.record.unit,
                                   ap.made ? answer_edge_note : "the grid may be too narrow"));
    if (!s.datafile.empty()) write_stats_file(name, format_stats_file(st, p.ntot, ma, tau, f));
    if (kept != nullptr) {
      kept->errors = true;
      kept->reported = st;
    }
  }
  if (options.classic) {
    const double alpha0 = st.alpha_found ? st.alpha : 0.0;
    classic_part(options, s, p, tau, fp, b, f, m, alpha0, ap, kept);
    species_part(s, options.errors ? &st : nullptr, ap, kept);
  }
}
