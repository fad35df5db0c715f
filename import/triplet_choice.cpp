#include "import/triplet_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/species_fit.h"
#include "import/number_text.h"

// Why an F-test and not the evidence of the fits: the importer's SDs are
// often off by a common factor (an estimate from the curve's own scatter,
// a fitter's spline SD, repeats that include drift), and the evidence of an
// extra term grows with the chi-square it removes in units of those SDs, so
// an SD half its true size would make every small fast wiggle "supported".
// F compares the improvement with the residual variance of the larger fit,
// and that common factor cancels.

namespace {

constexpr int min_fit_points = 12;  // two species with triplet have 6 parameters

std::string fixed(double v, int digits) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

std::string probability_text(double p) {
  char b[32];
  if (p < 1e-99)
    return "< 1e-99";
  std::snprintf(b, sizeof b, "%.2g", p);
  return b;
}

// The window's points, lag zero left out; t in s. Several sets (repeats,
// curve_groups has checked that they agree) enter as their weighted mean,
// point by point: the same information about a common model, at the cost
// of one set's points.
species_points window_points(const std::vector<curve>& sets, int first, int last, double kstr) {
  const curve& s0 = sets.front();
  int n = 0;
  for (int i = first + 1; i <= last; ++i) {
    double w = 0.0;
    for (const curve& s : sets) w += s.sd[i] > 0.0 ? 1.0 / (s.sd[i] * s.sd[i]) : 0.0;
    if (w > 0.0) ++n;
  }
  species_points sp;
  sp.n = n;
  sp.t = dvector(1, std::max(n, 1));
  sp.d = dvector(1, std::max(n, 1));
  sp.w = dvector(1, std::max(n, 1));
  int at = 0;
  for (int i = first + 1; i <= last; ++i) {
    double w = 0.0, wg = 0.0;
    for (const curve& s : sets)
      if (s.sd[i] > 0.0) {
        w += 1.0 / (s.sd[i] * s.sd[i]);
        wg += s.g[i] / (s.sd[i] * s.sd[i]);
      }
    if (!(w > 0.0)) continue;
    ++at;
    sp.t[at] = s0.t[i];
    sp.d[at] = wg / w;
    sp.w[at] = w;
  }
  sp.model = fcs_constants{static_cast<float>(kstr), 0.0f, 1.0f};
  sp.xlo = std::log10(s0.t[first + 1]);
  sp.xhi = std::log10(s0.t[last]);
  sp.tlo = sp.xlo;
  sp.thi = std::max(std::log10(triplet_start_max_s), sp.xlo + 0.5);
  return sp;
}

// The verdict, then the fits' chi-squares and the F-tests behind it.
void report_choice(bool mean_of_sets, double kstr, int n, const species_fit& f1, const species_fit& f2,
                   const species_fit& f1t, const species_fit& f2t, const species_fit& f3, bool two_ok,
                   triplet_choice& out) {
  std::vector<std::string>& rep = out.report;
  const std::string n_species = out.species == 2 ? "two species" : "one species";
  const std::string fits = "    Fits of the " + std::to_string(n) + " window points (lag zero left out, weights 1/sd^2" +
                           std::string(mean_of_sets ? ", the sets' weighted mean" : "") + ", kstr " + number_text(kstr) +
                           "), chi-square per point: one species " + fixed(f1.chisq / n, 3) + ", with triplet " +
                           fixed(f1t.chisq / n, 3) +
                           (two_ok ? "; two species " + fixed(f2.chisq / n, 3) + ", with triplet " +
                                         fixed(f2t.chisq / n, 3)
                                   : "; two species did not converge") +
                           (out.species == 2 && std::isfinite(f3.chisq) ? "; three species " + fixed(f3.chisq / n, 3)
                                                                        : std::string()) +
                           ".";
  const std::string tests = "    F-test, two species against one (both with triplet): P = " +
                            probability_text(out.p_species) + ", so " + n_species + "; the triplet term for " +
                            n_species + ": P = " + probability_text(out.p_triplet) + " (supported below " +
                            probability_text(triplet_f_level) + ").";
  const std::string against = "the fastest diffusion time " + lag_text(out.tau_s) + " of that fit";
  const std::string another = out.species == 2 ? "third" : "second";
  if (out.supported) {
    rep.push_back("  The curve supports a triplet term: T = " + fixed(out.trip, 3) + " +- " + fixed(out.trip_sd, 3) +
                  ", tautrip = " + lag_text(out.tautrip_s) + " (log10 +- " + fixed(out.log_tautrip_sd, 3) +
                  "; " + against + "), F-test P = " + probability_text(out.p_triplet) +
                  "; both are written into datkorve (change trip and tautrip there to fix them otherwise; trip 0 "
                  "switches the term off).");
  } else {
    std::string why;
    if (out.refused == "f-test")
      why = "the triplet term does not improve the fit enough (F-test P = " + probability_text(out.p_triplet) + ")";
    else if (out.refused == "fraction")
      why = "the fitted fraction " + fixed(out.trip, 3) + " is not a triplet's (0 < T < 1)";
    else if (out.refused == "first lag")
      why = "the fitted time " + lag_text(out.tautrip_s) + " is below the first fitted lag";
    else if (out.refused == "range end")
      why = "the fitted time " + lag_text(out.tautrip_s) + " lies on the end of the range the fits keep it in, " +
            "where the free fit runs on toward a diffusion time: it is a diffusion decay's, not a dark state's";
    else if (out.refused == "diffusion time")
      why = "the fitted time " + lag_text(out.tautrip_s) + " is a diffusion decay's, not a dark state's: it is not " +
            "below " + against + " over " + number_text(triplet_diffusion_factor);
    else if (out.refused == "ambiguous")
      why = "a " + another + " diffusing species in its place fits as well (chi-square per point " +
            fixed(out.chisq_alternative, 3) + " against " + fixed(out.chisq_triplet, 3) + " with T = " +
            fixed(out.trip, 3) + ", tautrip = " + lag_text(out.tautrip_s) + "), and a dark state of " +
            number_text(triplet_ambiguous_fraction) + " or more would hide that population: the fast decay is " +
            "left to the distribution, where the answer shows it";
    else
      why = "a " + another + " diffusing species in its place fits better (chi-square per point " +
            fixed(out.chisq_alternative, 3) + " against " + fixed(out.chisq_triplet, 3) + " with T = " +
            fixed(out.trip, 3) + ", tautrip = " + lag_text(out.tautrip_s) +
            "): the fast decay is not told from diffusion";
    rep.push_back("  trip 0: " + why + ".");
  }
  rep.push_back(fits);
  rep.push_back(tests);
}

}  // namespace

void choose_triplet(const std::vector<curve>& sets, int first, int last, double kstr, triplet_choice& out) {
  out = triplet_choice();
  std::vector<std::string>& rep = out.report;
  const curve& s0 = sets.front();
  for (int i = first + 1; i <= last; ++i)
    if (s0.t[i] < triplet_short_lag_s) ++out.short_points;
  if (out.short_points < triplet_min_points) {
    rep.push_back("  trip 0: the window has " + std::to_string(out.short_points) + " lags below 10 us after lag zero; "
                  "a triplet term needs at least " + std::to_string(triplet_min_points) +
                  " to be told from diffusion, so it is left off");
    return;
  }
  species_points sp = window_points(sets, first, last, kstr);
  out.points = sp.n;
  if (sp.n < min_fit_points) {
    rep.push_back("  trip 0: only " + std::to_string(sp.n) + " window points with an SD > 0; too few to fit");
    return;
  }
  species_quadrature(sp);
  species_points spt = sp;
  spt.fitted_triplet = true;
  species_fit f1, f2, f1t, f2t;
  fit_species_model(sp, species_model::one_species, f1);
  fit_species_model(sp, species_model::two_species, f2);
  fit_species_model(spt, species_model::one_species, f1t);
  fit_species_model(spt, species_model::two_species, f2t);
  if (!std::isfinite(f1.chisq) || !std::isfinite(f1t.chisq)) {
    rep.push_back("  trip 0: the fits of one species with and without a triplet term did not converge");
    return;
  }
  out.tested = true;
  const bool two_ok = std::isfinite(f2.chisq) && std::isfinite(f2t.chisq);
  // Step 1: how many species, each fit with its triplet.
  out.p_species = two_ok ? nested_f_probability(f1t.chisq, f1t.k, f2t.chisq, f2t.k, sp.n) : 1.0;
  out.species = out.p_species < triplet_f_level ? 2 : 1;
  const species_fit& plain = out.species == 2 ? f2 : f1;
  const species_fit& with = out.species == 2 ? f2t : f1t;
  // Step 2: the triplet term for that many species.
  out.p_triplet = nested_f_probability(plain.chisq, plain.k, with.chisq, with.k, sp.n);
  out.chisq_plain = plain.chisq / sp.n;
  out.chisq_triplet = with.chisq / sp.n;
  const int k = with.k;
  out.trip = with.p[static_cast<std::size_t>(k - 2)];
  out.trip_sd = with.sd[static_cast<std::size_t>(k - 2)];
  out.tautrip_s = std::pow(10.0, with.p[static_cast<std::size_t>(k - 1)]);
  out.log_tautrip_sd = with.sd[static_cast<std::size_t>(k - 1)];
  out.tau_s = std::pow(10.0, with.p[1]);  // the faster component comes first
  // Rules a to c of triplet_choice.h: a dark state's factor, not a diffusion decay's.
  const double residual = with.chisq / std::max(1, sp.n - with.k);  // the fit's variance per point, in units of sd^2
  // Rules c and d: the factor's two parameters spent on one more diffusing
  // species instead (a second beside one, a third beside two).
  species_fit f3;
  if (out.species == 2) fit_species_model(sp, species_model::three_species, f3);
  const species_fit& alt = out.species == 2 ? f3 : f2;
  const bool alt_ok = std::isfinite(alt.chisq);
  if (alt_ok) out.chisq_alternative = alt.chisq / sp.n;
  if (!(out.p_triplet < triplet_f_level))
    out.refused = "f-test";
  else if (!(out.trip > 0.0 && out.trip < 1.0))
    out.refused = "fraction";
  else if (!(out.tautrip_s > sp.t[1]))
    out.refused = "first lag";
  else if (!(out.tautrip_s * triplet_diffusion_factor < out.tau_s))
    out.refused = "diffusion time";
  else if (with.p[static_cast<std::size_t>(k - 1)] > sp.thi - bound_margin * (sp.thi - sp.tlo))
    out.refused = "range end";
  else if (alt_ok && (with.chisq - alt.chisq) / residual > triplet_alternative_margin)
    out.refused = "second species";
  else if (alt_ok && (alt.chisq - with.chisq) / residual < triplet_alternative_margin &&
           !(out.trip < triplet_ambiguous_fraction))
    out.refused = "ambiguous";
  out.supported = out.refused.empty();

  report_choice(sets.size() > 1, kstr, sp.n, f1, f2, f1t, f2t, f3, two_ok, out);
}
