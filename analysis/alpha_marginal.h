// alpha_marginal: the classic solutions along the alpha scan averaged over
// the posterior of alpha, and the peaks of that average with error bars
// that include the spread over alpha (Bryan, Eur. Biophys. J. 18 (1990)
// 165; Skilling, in Maximum Entropy and Bayesian Methods, Kluwer 1989, 45,
// Pr(alpha | D) in the Gaussian approximation).
//
// With f_a the minimum of chi^2/2 - a S at a (classic.h) and lambda_k the
// eigenvalues of Lambda = D^1/2 B D^1/2 at f_a (maxent_stats.h), and a
// prior uniform in ln a:
//   ln P(a | D) = a S(f_a) - chi^2(f_a)/2 + 1/2 sum_k ln(a / (a + lambda_k)) + const.
// Its derivative in ln a is a S + G/2, so its maximum is the classic
// alpha (-2 a S = G). The scan's nodes are evenly spaced in ln a, so the
// weight of node j is P(a_j | D) normalised over the nodes. The average is
// f = sum_j w_j f_j, and its peak quantities and their error bars are
// those of the mixture of the nodes' posteriors (posterior_mixture.h).
#pragma once

#include "analysis/classic.h"
#include "analysis/fit_points.h"
#include "analysis/maxent_stats.h"
#include "analysis/posterior_mixture.h"
#include "numeric/arrays.h"

struct dip_numbers;  // peak_confidence.h

// Nodes whose ln P is this far below the largest are left out (weight < 1e-9).
constexpr double marginal_log_cut = 20.7;

// weight[1..n] out: exp(log_p[j] - max log_p), 0 below the cut, normalised
// to sum 1. log_p[1..n] in, finite, n >= 1.
void posterior_weights(int n, const dvec& log_p, dvec& weight);

struct alpha_posterior {
  int nscan = 0;
  dvec weight;          // [1..nscan] by the scan's order (falling alpha); sums to 1
  dvec log_p;           // [1..nscan] ln P(a_j | D) minus its largest value
  double alpha_mean = 0;  // exp of the weighted mean of ln a
  double alpha_lo = 0, alpha_hi = 0;  // exp(mean -+ sd) of ln a
  int used = 0;         // nodes with weight > 0
  // The spectra of Lambda that the weights were computed with, kept for
  // marginal_statistics (the same nodes, the same B): spectrum[j] is node
  // j's where kept[j] is 1, which alpha_weights sets for the nodes of
  // weight > 0 (the others' are released).
  obvec<lambda_spectrum> spectrum;  // [1..nscan]
  lvec kept;                        // [1..nscan] 0 or 1
};

// The weights, for the scan of cl (classic_solution, found), the fitted
// points and B of the sigma that cl.scale gives (scaled as the classic
// part scales them). The nodes' alpha and chi-square are divided by
// cl.scale here. A node's spectrum the scan made (cl.has_spectrum) is taken
// as it is; the others are made here.
void alpha_weights(const fit_points& fp, const dmat& b, const classic_result& cl, alpha_posterior& out);
// The same, the spectra the scan made moved out of cl (its has_spectrum
// then all 0) instead of copied.
void alpha_weights(const fit_points& fp, const dmat& b, classic_result& cl, alpha_posterior& out);

// The average and its statistics: out as result_statistics gives it, with
// alpha the posterior's alpha_mean, good and test those of the average at
// that alpha, chisq and entropy of the average, the peaks of the average
// with the mixture's sd, and sd[i] = sqrt(sum_j w_j (psd_j[i]^2 +
// (f_j[i] - f[i])^2)). f[1..ma] out: the average; mix out: the nodes of
// weight > 0 as a posterior mixture. A node's spectrum is taken from ap
// where ap kept it, and computed from its f and b otherwise; ap and b must
// then be those alpha_weights had.
void marginal_statistics(const fit_points& fp, const dmat& b, const classic_result& cl, const alpha_posterior& ap,
                         const fvec& tau, double m, dvec& f, posterior_mixture& mix, maxent_stats& out);
// The same, the spectra ap kept moved into mix (ap's kept then 0) instead of
// copied. dips, when given: the numbers of the mixture's dip draws
// (draw_dip_numbers for dip_draws and dip_seed, peak_confidence.h), drawn
// beside the statistics on two threads or more.
void marginal_statistics(const fit_points& fp, const dmat& b, const classic_result& cl, alpha_posterior& ap,
                         const fvec& tau, double m, dvec& f, posterior_mixture& mix, maxent_stats& out,
                         dip_numbers* dips = nullptr);
