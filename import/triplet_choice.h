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
//      supported when its probability is below triplet_f_level, 0 < T < 1,
//      and tautrip lies between the first fitted lag and both 10 us and the
//      fastest species' diffusion time (a slower fitted "triplet" is the
//      factor bending a broad or a second diffusion decay: two species
//      3.3 times apart give one at about 20 us).
// The test needs at least triplet_min_points fitted points below
// triplet_max_lag_s (10 us): without them the curve says nothing of a
// dark state and trip stays 0.
#pragma once

#include <string>
#include <vector>

#include "import/curve.h"

constexpr double triplet_max_lag_s = 1e-5;  // the lags a triplet decay lives in
constexpr int triplet_min_points = 6;      // below that lag: a 2-parameter factor needs several points over its decay
constexpr double triplet_f_level = 1e-3;   // F-test probability that counts as support

struct triplet_choice {
  bool tested = false;     // enough points below 10 us, and the fits ended
  bool supported = false;  // the triplet term is written into datkorve
  int species = 0;         // species of the fits compared in step 2 (1 or 2)
  int points = 0;          // fitted points; of them below 10 us:
  int short_points = 0;
  double trip = 0, trip_sd = 0;            // fitted T and its sd
  double tautrip_s = 0, log_tautrip_sd = 0; // fitted triplet time, s; sd of its log10
  double tau_s = 0;                         // the fastest species' diffusion time of that fit, s
  double p_species = 1, p_triplet = 1;      // the two F-test probabilities
  double chisq_plain = 0, chisq_triplet = 0; // per point, step 2's pair
  std::vector<std::string> report;          // the reason, for the console and README.txt
};

//   sets        in  the run's sets: t in s, g, sd (rows 1..np)
//   first,last  in  the window, 1 <= first < last <= np
//   kstr        in  the model's axial coefficient
//   out         out the choice and its reason (out.report)
void choose_triplet(const std::vector<curve>& sets, int first, int last, double kstr, triplet_choice& out);
