/*
 * Turns a finished alpha scan into weights over its nodes, then into one averaged distribution
 * with error bars. alpha_weights runs first: it obtains each node's spectrum, forms ln P from it
 * and leaves weights and retained spectra in alpha_posterior. marginal_statistics reads that
 * record beside the same cl and b, builds the mixture and averages the solutions. The overloads
 * with a non-const source move spectra out of it and clear the matching flags, so a later call
 * computes them again.
 */
#include "analysis/alpha_marginal.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "analysis/peak_confidence.h"
#include "numeric/parallel_for.h"

namespace {

dvec node_row(const classic_result& cl, int j, int ma) {
  dvec f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) f[i] = cl.node_f[j][i];
  return f;
}

}  // namespace

// Subtracting the maximum first keeps exp from overflowing and at least one weight from
// underflowing. For log_p -1000, -1001, -1030 the differences 0, -1, -30 give 1, 0.368, 0, and
// after division by 1.368 the weights 0.731, 0.269, 0.
void posterior_weights(int n, const dvec& log_p, dvec& weight) {
  double top = -std::numeric_limits<double>::infinity();
  for (int j = 1; j <= n; ++j) top = std::max(top, log_p[j]);
  double total = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double d = log_p[j] - top;
    weight[j] = d > -marginal_log_cut ? std::exp(d) : 0.0;
    total += weight[j];
  }
  for (int j = 1; j <= n; ++j) weight[j] /= total;  // total >= 1: the largest node adds exp(0)
}

namespace {

// movable: cl itself, when its spectra may be moved out of it; else null.
void weights_of(const fit_points& fp, const dmat& b, const classic_result& cl, classic_result* movable,
                alpha_posterior& out) {
  const int ma = fp.ma;
  // The reset matters because used is accumulated below.
  out = alpha_posterior{};
  out.nscan = cl.nscan;
  out.weight = dvector(1, cl.nscan);
  out.log_p = dvector(1, cl.nscan);
  out.spectrum = obvec<lambda_spectrum>(1, cl.nscan);
  out.kept = lvector(1, cl.nscan);
  // The nodes' eigen-decompositions, each into its own entries, on the
  // analysis' threads.
  parallel_for(1, cl.nscan, [&](int j) {
    const classic_node& nd = cl.scan[j];
    // The scan ran in beta = alpha s, so both values return to the scaled sigma here; the entropy
    // does not depend on sigma. With s = 2, beta 6 and chi-square 40 become 3 and 20.
    const double alpha = nd.alpha / cl.scale, chisq = nd.chisq / cl.scale;
    lambda_spectrum& sp = out.spectrum[j];
    // has_spectrum is empty when the scan made no spectra, so its size is tested before the
    // element is read.
    if (j <= cl.has_spectrum.size() && cl.has_spectrum[j] != 0) {
      assert(cl.scale == 1.0);  // made with the b given to the scan, which s = 1 leaves as it is
      if (movable != nullptr)
        sp = std::move(movable->node_spectrum[j]);
      else
        sp = cl.node_spectrum[j];
    } else {
      lambda_spectrum_of(ma, node_row(cl, j, ma), b, sp);
    }
    double occam = 0.0;
    // An eigenvalue far below alpha adds almost nothing; one of 3 alpha adds ln(1/4), or -0.69
    // after the half.
    for (int k = 1; k <= sp.p; ++k) occam += std::log(alpha / (alpha + sp.lambda[k]));
    out.log_p[j] = alpha * nd.entropy - 0.5 * chisq + 0.5 * occam;
  });
  posterior_weights(cl.nscan, out.log_p, out.weight);
  const double top = *std::max_element(&out.log_p[1], &out.log_p[1] + cl.nscan);
  double mean = 0.0, square = 0.0;
  for (int j = 1; j <= cl.nscan; ++j) {
    out.log_p[j] -= top;
    out.kept[j] = out.weight[j] > 0.0 ? 1 : 0;
    out.used += out.kept[j];
    if (out.kept[j] == 0) out.spectrum[j] = lambda_spectrum{};
    const double la = std::log(cl.scan[j].alpha / cl.scale);
    mean += out.weight[j] * la;
    square += out.weight[j] * la * la;
  }
  // Rounding can push the variance slightly below 0 when one node holds nearly all the weight. The
  // limits are symmetric in ln alpha: equal weights at 1 and 100 give mean 10, limits 1 and 100.
  const double sd = std::sqrt(std::max(0.0, square - mean * mean));
  out.alpha_mean = std::exp(mean);
  out.alpha_lo = std::exp(mean - sd);
  out.alpha_hi = std::exp(mean + sd);
}

}  // namespace

void alpha_weights(const fit_points& fp, const dmat& b, const classic_result& cl, alpha_posterior& out) {
  weights_of(fp, b, cl, nullptr, out);
}

void alpha_weights(const fit_points& fp, const dmat& b, classic_result& cl, alpha_posterior& out) {
  weights_of(fp, b, cl, &cl, out);
  for (int j = 1; j <= cl.has_spectrum.size(); ++j) cl.has_spectrum[j] = 0;  // moved out
}

namespace {

// take: the ap whose kept spectra are moved into mix (ap itself), or none.
void marginal_of(const fit_points& fp, const dmat& b, const classic_result& cl, const alpha_posterior& ap,
                 alpha_posterior* take, const fvec& tau, double m, dvec& f, posterior_mixture& mix,
                 maxent_stats& out, dip_numbers* dips) {
  const int ma = fp.ma;
  mix.n = ap.used;
  mix.part = obvec<posterior_part>(1, ap.used);
  for (int j = 1, k = 0; j <= ap.nscan; ++j) {
    // Weight decides membership, matching the count in ap.used that sized mix.part; kept only
    // tells whether a spectrum is still there to take.
    if (!(ap.weight[j] > 0.0)) continue;
    posterior_part& p = mix.part[++k];
    p.weight = ap.weight[j];
    p.alpha = cl.scan[j].alpha / cl.scale;
    p.f = node_row(cl, j, ma);
    if (j <= ap.kept.size() && ap.kept[j] == 1) {
      if (take != nullptr) {
        p.sp = std::move(take->spectrum[j]);
        take->kept[j] = 0;
      } else {
        p.sp = ap.spectrum[j];
      }
    } else
      lambda_spectrum_of(ma, p.f, b, p.sp);
  }
  // The dips' numbers need the mixture alone: drawn on a thread of their own
  // while the statistics below take the analysis' threads.
  std::exception_ptr dips_failed;
  // Declared after dips_failed so that it is destroyed first: if the statistics throw, the
  // destructor joins the thread while the exception slot still exists. mix must stay unchanged
  // until the join.
  std::jthread drawer;
  if (dips != nullptr) {
    if (analysis_threads() >= 2)
      drawer = std::jthread([&mix, dips, &dips_failed] {
        // An exception leaving a thread's function would end the program, so it is carried to the
        // caller's thread.
        try {
          draw_dip_numbers(mix, dip_draws, dip_seed, *dips);
        } catch (...) {
          dips_failed = std::current_exception();
        }
      });
    else
      draw_dip_numbers(mix, dip_draws, dip_seed, *dips);
  }
  f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) {
    double s = 0.0;
    for (int k = 1; k <= mix.n; ++k) s += mix.part[k].weight * mix.part[k].f[i];
    f[i] = s;
  }
  // Regions, kinds, TEST and G of the average; the sd are replaced below.
  result_statistics(fp, b, f, tau, m, ap.alpha_mean, out);
  dvec x = dvector(1, ma);
  log_tau(ma, tau, x);
  // Needs the peak count and limits that result_statistics has just set.
  for (int r = 1; r <= out.npeaks; ++r) mixture_peak(ma, mix, f, x, out.peaks[r].lo, out.peaks[r].hi, out.peaks[r]);
  dvec point_var = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) point_var[i] = 0.0;
  for (int k = 1; k <= mix.n; ++k) {
    const posterior_part& p = mix.part[k];
    for (int i = 1; i <= ma; ++i) {
      // Spread of the nodes about the average. Equal weights with f 1 and 3 contribute 1; if each
      // node's own variance is 0.5, the total is 1.5 and the sd 1.22.
      const double d = p.f[i] - f[i];
      point_var[i] += p.weight * d * d;
    }
    for (int i = 1; i <= p.sp.p; ++i) {
      double c = 0.0;
      // Diagonal element of (Lambda + alpha I)^-1 from the eigenvectors, scaled by root squared
      // below. Points absent from index receive the spread term alone.
      for (int l = 1; l <= p.sp.p; ++l) c += p.sp.u[l][i] * p.sp.u[l][i] / (p.alpha + p.sp.lambda[l]);
      point_var[p.sp.index[i]] += p.weight * p.sp.root[i] * p.sp.root[i] * c;
    }
  }
  for (int i = 1; i <= ma; ++i) out.sd[i] = std::sqrt(point_var[i]);
  out.alpha_found = true;
  // The join must precede the read of dips_failed, which the drawing thread may still write, and
  // it also completes *dips before returning.
  if (drawer.joinable()) drawer.join();
  if (dips_failed) std::rethrow_exception(dips_failed);
}

}  // namespace

void marginal_statistics(const fit_points& fp, const dmat& b, const classic_result& cl, const alpha_posterior& ap,
                         const fvec& tau, double m, dvec& f, posterior_mixture& mix, maxent_stats& out) {
  marginal_of(fp, b, cl, ap, nullptr, tau, m, f, mix, out, nullptr);
}

void marginal_statistics(const fit_points& fp, const dmat& b, const classic_result& cl, alpha_posterior& ap,
                         const fvec& tau, double m, dvec& f, posterior_mixture& mix, maxent_stats& out,
                         dip_numbers* dips) {
  marginal_of(fp, b, cl, ap, &ap, tau, m, f, mix, out, dips);
}
