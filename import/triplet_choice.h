// triplet_choice: whether the curves of a run support a triplet (dark-state)
// term, and its fraction and time for datkorve.
//
// The window's points (rows first+1..last; row `first` is the model's lag
// zero and stays out, as fitstart 1 keeps it out of the analysis's
// chi-square; several sets as their weighted mean) are fitted, weights
// 1/sd^2, with one and
// two diffusing species, each without and with a triplet factor
// (1 - T) + T exp(-t / tautrip) whose T and tautrip are fitted
// (species_fit, GSL). The choice is made by F-tests of nested fits
// (nested_f_probability), in two steps:
//   1. species: two species with triplet against one species with triplet
//      (the triplet in both, so that a dark state is not counted as a fast
//      species); two when its probability is below triplet_f_level;
//   2. triplet: that many species with triplet against as many without;
//      supported when its probability is below triplet_f_level and the
//      fitted term is a dark state's, not a diffusion decay's:
//      a. 0 < T < 1, and tautrip above the first fitted lag;
//      b. tautrip below the fastest species' diffusion time of that fit
//         divided by triplet_diffusion_factor (2): a free fit lets the
//         factor drift onto a diffusion decay (a second or third species,
//         the slow end of a broad one), and those drifts put tautrip at or
//         beyond a diffusion time, while the measured dark states of
//         Alexa 488 lie at a half to a quarter of its diffusion time (8 and
//         15 us against 29 and 32 us), which a larger factor would refuse;
//         there is no fixed bound on tautrip itself (the blinking of EGFP
//         lies at 10-100 us), but the fits keep it inside the first fitted
//         lag .. triplet_start_max_s, and a fit that ends on that range's
//         upper end (within bound_margin) wanted to run on, onto a diffusion
//         decay: refused as such ("range end");
//      c. the same number of parameters spent on one more diffusing species
//         instead (with one species a second, with two a third; without
//         triplet) does not
//         fit better by more than triplet_alternative_margin in chi-square,
//         counted in units of the residual variance per point of the fit
//         with triplet (so that a common scale error of the SDs cancels, as
//         in F): 2 ln of the likelihood ratio in favour of diffusion, where
//         Kass and Raftery (J. Am. Stat. Assoc. 90, 773, 1995) put the start
//         of positive evidence. Two species 3.3 times apart, or a fast
//         species of a broad decay, are then not taken for a dark state; the
//         price is a true triplet refused now and then by chance (in 1 to 3
//         of 30 synthetic draws at 1 % noise, as tests/import shows). With
//         two species the factor would otherwise take a third population
//         (30 us beside 300 us and 3 ms: "fixed" in 96-100 of 100 draws);
//      d. where that species fits about as well
//         (not worse by triplet_alternative_margin), the curve cannot tell
//         a dark state from a second population, and the term is kept only
//         for a fraction T below triplet_ambiguous_fraction (0.3). The two
//         choices fail differently: a kept term that is really a population
//         hides it, and the answer then calls the curve one species with
//         confidence (the Atto 488 protein's photons: T 0.44 at 32 us took
//         its 34 us population, leaving "one species, 177 us, p 1.000");
//         a refused term that is really a dark state stays in the
//         distribution as a fast population, where the answer and its
//         fast-population warning show it. The dyes' dark states in the
//         measured sets hold 0.12-0.14 (Alexa 488), kept by this rule.
// The test needs at least triplet_min_points fitted points below
// triplet_short_lag_s (10 us): without them the curve says nothing of a
// dark state and trip stays 0.
#pragma once

#include <string>
#include <vector>

#include "import/curve.h"

constexpr double triplet_short_lag_s = 1e-5;        // the lags whose points the test needs
constexpr int triplet_min_points = 6;               // below that lag: a 2-parameter factor needs several points over its decay
constexpr double triplet_f_level = 1e-3;            // F-test probability that counts as support
constexpr double triplet_diffusion_factor = 2.0;    // tautrip at most the fastest diffusion time over this (rule b)
constexpr double triplet_alternative_margin = 2.0;  // rule c, in chi-square units
constexpr double triplet_start_max_s = 1e-4;        // the fits' starts of tautrip spread up to this
constexpr double triplet_ambiguous_fraction = 0.3;  // rule d: the largest T kept where a second species fits as well
// A term refused with its F-test probability below this still improves the
// fit beyond chance (the conventional 5 %): uncertain, not absent, and
// korvel's species count fits it beside its models (korvel-run.txt).
constexpr double triplet_uncertain_level = 0.05;

struct triplet_choice {
  bool tested = false;     // enough points below 10 us, and the fits ended
  bool supported = false;  // the triplet term is written into datkorve
  std::string refused;     // when tested and not supported: which rule refused it ("f-test", "fraction", "first lag",
                           // "diffusion time", "range end", "second species", "ambiguous")
  int species = 0;         // species of the fits compared in step 2 (1 or 2)
  int points = 0;          // fitted points; of them below 10 us:
  int short_points = 0;
  double trip = 0, trip_sd = 0;            // fitted T and its sd
  double tautrip_s = 0, log_tautrip_sd = 0; // fitted triplet time, s; sd of its log10
  double tau_s = 0;                         // the fastest species' diffusion time of that fit, s
  double p_species = 1, p_triplet = 1;      // the two F-test probabilities
  double chisq_plain = 0, chisq_triplet = 0; // per point, step 2's pair
  double chisq_alternative = 0;             // per point, one more species without triplet (rules c, d)
  std::vector<std::string> report;          // the reason, for the console and README.txt
};

//   sets        in  the run's sets: t in s, g, sd (rows 1..np)
//   first,last  in  the window, 1 <= first < last <= np
//   kstr        in  the model's axial coefficient
//   out         out the choice and its reason (out.report)
void choose_triplet(const std::vector<curve>& sets, int first, int last, double kstr, triplet_choice& out);
