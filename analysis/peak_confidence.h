// peak_confidence: how sure the peaks of a distribution are, from draws of
// the distribution from its posterior (posterior_mixture.h), and the
// neighbouring species peaks whose dip is not real joined into one broad
// peak.
//
// A draw: a part j is picked with probability w_j, then
//   y = U diag(1/sqrt(alpha_j + lambda)) z,  z standard normal,
// is a draw of the posterior in the entropy metric (cov C_j in f is
// D^1/2 U diag(1/(alpha + lambda)) U^T D^1/2), and the draw's distribution
// is f_j + D^1/2 y with positivity kept through a log transform below a
// tenth: an amplitude that would fall below 0.1 f_i decays exponentially
// from there, f_i 0.1 exp(d / (0.1 f_i)) for d = (the linear value) - 0.1 f_i
// (continuous with slope 1, as the Newton steps of classic.h).
//
// Single grid points of a draw mean little (the data fix only about G
// combinations of them), so the dip between neighbouring regions r and
// r + 1 is judged on equal windows: 2h + 1 points centred on each region's
// highest point and on the valley point between them, h as large as keeps
// the three windows apart and inside the grid. The dip is real in a draw where the valley's
// window holds less amplitude than each maximum's window. Its probability
// is the share of the draws where it is real.
//
// Rules of the table: the confidence of a species peak is the smallest dip
// probability at its sides towards other species (1 with none), that of
// an edge row the dip probability towards its neighbour. Neighbouring species
// regions whose dip probability is below dip_level are joined into one
// broad peak: the union's range, area, fraction, centroid (error bars of
// the union from the mixture) and width; the split stays in the
// distribution. Edge rows are never joined.
//
// Where the run has decided (species_answer.h), the table follows the
// answer instead: every species region goes to the answer's population
// nearest to its centroid (in log10 tau), neighbours that go to the same
// population are joined, neighbours that go to different ones stay apart
// whatever their dip probability (which stays in next_dip and the
// confidence, as information); a row takes its population's kind (broad
// for a log-normal, species for a discrete species). A maximum the answer
// splits but the distribution does not stays one row. Without error bars
// (mix.n == 0) the rows are not joined either way.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "analysis/maxent_stats.h"
#include "analysis/posterior_mixture.h"
#include "analysis/species_answer.h"
#include "numeric/arrays.h"

constexpr int dip_draws = 1000;
constexpr std::uint64_t dip_seed = 20261225;  // fixed, so every run of the same data prints the same
constexpr double dip_level = 0.95;

// One draw g[1..ma] (out) of mix (n >= 1) as above; points with f_j <= 0
// stay 0.
void posterior_draw(int ma, const posterior_mixture& mix, std::mt19937_64& rng, dvec& g);

// The random numbers of dip_probabilities' draws, which depend on the
// mixture alone: drawn ahead (draw_dip_numbers), beside the statistics the
// dips are for, and taken by dip_probabilities in place of its own.
struct dip_numbers {
  int draws = 0;
  std::uint64_t seed = 0;
  int pmax = 0;                 // the numbers of draw n: [n pmax .. n pmax + p - 1]
  std::vector<int> part;        // [0..draws-1] the part each draw was picked from
  std::vector<double> numbers;  // [0..draws pmax - 1] standard normals
};
void draw_dip_numbers(const posterior_mixture& mix, int draws, std::uint64_t seed, dip_numbers& out);

// dip[1..npeaks - 1] out: the probability that the dip between regions r and
// r + 1 of st (in order along the grid) is real, from `draws` draws of
// mix (n >= 1) seeded by seed. f[1..ma] is the distribution the regions
// belong to (the mean of mix).
// drawn: the numbers draw_dip_numbers made for mix, draws and seed, or null.
void dip_probabilities(int ma, const posterior_mixture& mix, const dvec& f, const maxent_stats& st, int draws,
                       std::uint64_t seed, dvec& dip, const dip_numbers* drawn = nullptr);

// Confidence, width and the joins of the rules above, on st's peaks (as
// result_statistics or marginal_statistics left them for f). With
// mix.n == 0 (no alpha, no error bars) the dip rule joins nothing and every
// confidence is NaN. answer: the populations of a decided answer
// (answer_populations), or null for the dip rule. drawn: the dip draws'
// numbers for mix, dip_draws and dip_seed (draw_dip_numbers), or null.
void settle_peaks(int ma, const posterior_mixture& mix, const dvec& f, const fvec& tau, maxent_stats& st,
                  const std::vector<answer_population>* answer = nullptr, const dip_numbers* drawn = nullptr);
