// posterior_mixture: the posterior of a distribution as a weighted sum of
// Gaussians, one per alpha: P(f | D) = sum_j w_j N(f_j, C_j), with f_j the
// maximum-entropy solution at alpha_j and C_j its posterior covariance in
// the entropy metric (maxent_stats.h). One part of weight 1 is the
// single-alpha posterior; the parts of the alpha scan weighted by
// P(alpha | D) are its average over alpha (alpha_marginal.h).
//
// A peak quantity q (area, fraction, centroid of a region) is taken on the
// summary distribution f (the mean, sum_j w_j f_j), and its variance is the
// mixture's: var q = sum_j w_j (var_j q + (q_j - q)^2), var_j the scatter
// (or posterior) form of part j and q_j the quantity on f_j. With one part
// and f_1 = f this is the single-alpha error bar exactly.
#pragma once

#include "analysis/maxent_stats.h"
#include "numeric/arrays.h"

struct posterior_part {
  double weight = 0;   // w_j, > 0
  double alpha = 0;    // alpha_j, > 0
  dvec f;              // [1..ma] f_j
  lambda_spectrum sp;  // of f_j
};

struct posterior_mixture {
  int n = 0;
  obvec<posterior_part> part;  // [1..n], weights summing to 1
};

// The one-part mixture of f[1..ma] at alpha > 0 (its spectrum from b).
void single_posterior(int ma, const dvec& f, const dmat& b, double alpha, posterior_mixture& out);

// Area, fraction and centroid of the region lo..hi of f (points with
// f <= 0 count as 0), each with the scatter and posterior sd of the
// mixture; x[1..ma] the centroid coordinate (log_tau). pk.lo, pk.hi and
// pk.kind are left as they are. Not checked: the region holds amplitude.
void mixture_peak(int ma, const posterior_mixture& mix, const dvec& f, const dvec& x, int lo, int hi,
                  peak_stat& pk);
