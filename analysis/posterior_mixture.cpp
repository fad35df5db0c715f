/*
 * Gives a peak's area, fraction and centroid with their error bars under a weighted set of
 * Gaussian parts. The values come from the summary distribution, while each part adds its own
 * variance and its squared distance from those values. A single solution is wrapped as a mixture
 * of one part, so both cases take the same path.
 */
#include "analysis/posterior_mixture.h"

#include <cmath>
#include <vector>

#include "numeric/parallel_for.h"

namespace {

// Area, fraction and centroid of lo..hi; points with f <= 0 count as 0.
void region_values(int ma, const dvec& f, const dvec& x, int lo, int hi, double q[3]) {
  double total = 0.0, a = 0.0, ax = 0.0;
  for (int i = 1; i <= ma; ++i)
    if (f[i] > 0.0) {
      // The total runs over the whole grid, as the fraction needs the amplitude outside the region
      // too. For f = 1, 3, 4 and region 1..2, the area is 4 and the fraction 4 / 8 = 0.5.
      total += f[i];
      if (i >= lo && i <= hi) {
        a += f[i];
        ax += f[i] * x[i];
      }
    }
  q[0] = a;
  q[1] = total > 0.0 ? a / total : 0.0;
  q[2] = a > 0.0 ? ax / a : 0.0;
}

}  // namespace

void single_posterior(int ma, const dvec& f, const dmat& b, double alpha, posterior_mixture& out) {
  out.n = 1;
  out.part = obvec<posterior_part>(1, 1);
  posterior_part& p = out.part[1];
  p.weight = 1.0;
  p.alpha = alpha;
  p.f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) p.f[i] = f[i];
  // The spectrum is taken from p.f, so the copy above must be complete first.
  lambda_spectrum_of(ma, p.f, b, p.sp);
}

void mixture_peak(int ma, const posterior_mixture& mix, const dvec& f, const dvec& x, int lo, int hi,
                  peak_stat& pk) {
  double q[3];
  region_values(ma, f, x, lo, hi, q);
  pk.area = q[0];
  pk.fraction = q[1];
  pk.centroid = q[2];
  // Each part's terms (its projections, p^2 each) on the analysis' threads,
  // then summed in part order, as one thread sums them.
  const int n = mix.n;
  // Parts count from 1, so slots 0 to 5 stay unused. Each part writes only its own six slots,
  // which is why the threads need no lock.
  std::vector<double> term(static_cast<std::size_t>(6 * (n + 1)));  // [6 j + k]: scatter, [6 j + 3 + k]: posterior
  parallel_for(1, n, [&](int j) {
    const posterior_part& p = mix.part[j];
    dvec ga = dvector(1, ma), gf = dvector(1, ma), gc = dvector(1, ma);
    const dvec* grad[3] = {&ga, &gf, &gc};
    double qj[3];
    region_values(ma, p.f, x, lo, hi, qj);
    peak_gradients(ma, p.f, x, lo, hi, ga, gf, gc);
    for (int k = 0; k < 3; ++k) {
      const double d = qj[k] - q[k];
      double vs, vp;
      covariance_forms(p.sp, p.alpha, *grad[k], vs, vp);
      // Two parts of weight 0.5 with areas 2 and 4 around a summary area of 3 each have d * d = 1,
      // adding 1 to the variance.
      term[static_cast<std::size_t>(6 * j + k)] = vs + d * d;
      term[static_cast<std::size_t>(6 * j + 3 + k)] = vp + d * d;
    }
  });
  double scatter[3] = {0.0, 0.0, 0.0}, posterior[3] = {0.0, 0.0, 0.0};
  for (int j = 1; j <= n; ++j)
    for (int k = 0; k < 3; ++k) {
      scatter[k] += mix.part[j].weight * term[static_cast<std::size_t>(6 * j + k)];
      posterior[k] += mix.part[j].weight * term[static_cast<std::size_t>(6 * j + 3 + k)];
    }
  pk.area_sd = std::sqrt(scatter[0]);
  pk.fraction_sd = std::sqrt(scatter[1]);
  pk.centroid_sd = std::sqrt(scatter[2]);
  pk.area_psd = std::sqrt(posterior[0]);
  pk.fraction_psd = std::sqrt(posterior[1]);
  pk.centroid_psd = std::sqrt(posterior[2]);
}
