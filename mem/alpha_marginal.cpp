/*
 * Averages the spectra of a scan over the regularisation constant alpha, weighting each scan node
 * by its posterior probability instead of picking one alpha. alpha_weights must run first: it
 * turns entropy, chi-square and the curvature eigenvalues of each node into normalised weights.
 * marginal_statistics then forms the averaged spectrum and gives it standard deviations that
 * combine the error within each node with the spread between nodes. Both divide alpha by the
 * scan's scale, so the weights and covariances refer to the same rescaled problem.
 */
#include "mem/alpha_marginal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

dvec node_row(const classic_result& cl, int j, int ma) {
  dvec f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) f[i] = cl.node_f[j][i];
  return f;
}

// Area, fraction and centroid of the region lo..hi of f (f > 0 counts).
void peak_values(int ma, const dvec& f, const dvec& x, int lo, int hi, double& area, double& fraction,
                 double& centroid) {
  // The fraction's denominator covers the whole grid, the area only lo..hi. With f = 1, 3, 4, x =
  // 0, 1, 2 and region 2..3, the area is 7, the fraction 7/8 and the centroid 11/7. An empty
  // region or spectrum gives zeros, not a division by zero.
  double total = 0.0, a = 0.0, ax = 0.0;
  for (int i = 1; i <= ma; ++i)
    if (f[i] > 0.0) {
      total += f[i];
      if (i >= lo && i <= hi) {
        a += f[i];
        ax += f[i] * x[i];
      }
    }
  area = a;
  fraction = total > 0.0 ? a / total : 0.0;
  centroid = a > 0.0 ? ax / a : 0.0;
}

}  // namespace

void alpha_weights(const fit_points& fp, const dmat& b, const classic_result& cl, alpha_posterior& out) {
  const int ma = fp.ma;
  out = alpha_posterior{};
  out.nscan = cl.nscan;
  out.weight = dvector(1, cl.nscan);
  out.log_p = dvector(1, cl.nscan);
  double top = -std::numeric_limits<double>::infinity();
  for (int j = 1; j <= cl.nscan; ++j) {
    const classic_node& nd = cl.scan[j];
    // Both terms are divided by the same scale; rescaling only one would shift the balance between
    // entropy and chi-square that the node was solved for.
    const double alpha = nd.alpha / cl.scale, chisq = nd.chisq / cl.scale;
    lambda_spectrum sp;
    lambda_spectrum_of(ma, node_row(cl, j, ma), b, sp);
    double occam = 0.0;
    // The penalty for directions the data determine: an eigenvalue far below alpha adds almost
    // nothing, while lambda = 3 alpha adds ln(1/4), which is -0.69 in log_p after the factor 0.5.
    for (int k = 1; k <= sp.p; ++k) occam += std::log(alpha / (alpha + sp.lambda[k]));
    out.log_p[j] = alpha * nd.entropy - 0.5 * chisq + 0.5 * occam;
    top = std::max(top, out.log_p[j]);
  }
  double total = 0.0, mean = 0.0, square = 0.0;
  for (int j = 1; j <= cl.nscan; ++j) {
    // Subtracting the largest value first keeps exp from underflowing for every node at once:
    // log_p of -1200 and -1201 become 0 and -1, and after normalising the weights are 0.73 and
    // 0.27. Nodes below the cut get exactly 0.
    out.log_p[j] -= top;
    out.weight[j] = out.log_p[j] > -marginal_log_cut ? std::exp(out.log_p[j]) : 0.0;
    total += out.weight[j];
  }
  for (int j = 1; j <= cl.nscan; ++j) {
    out.weight[j] /= total;
    const double la = std::log(cl.scan[j].alpha / cl.scale);
    // Mean and spread are taken in ln alpha, so alpha_mean is a geometric mean and alpha_lo and
    // alpha_hi lie a common factor below and above it.
    mean += out.weight[j] * la;
    square += out.weight[j] * la * la;
  }
  // With nearly all the weight on one node the difference can round to slightly below 0, which
  // would make the root NaN.
  const double sd = std::sqrt(std::max(0.0, square - mean * mean));
  out.alpha_mean = std::exp(mean);
  out.alpha_lo = std::exp(mean - sd);
  out.alpha_hi = std::exp(mean + sd);
}

void marginal_statistics(const fit_points& fp, const dmat& b, const classic_result& cl, const alpha_posterior& ap,
                         const fvec& tau, double m, dvec& f, maxent_stats& out) {
  const int ma = fp.ma;
  f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) {
    double s = 0.0;
    for (int j = 1; j <= ap.nscan; ++j) s += ap.weight[j] * cl.node_f[j][i];
    f[i] = s;
  }
  // Regions, values, kinds, TEST and G of the average; the sd are replaced below.
  result_statistics(fp, b, f, tau, m, ap.alpha_mean, out);
  const int np = out.npeaks;
  dvec x = dvector(1, ma), ga = dvector(1, ma), gf = dvector(1, ma), gc = dvector(1, ma);
  log_tau(ma, tau, x);
  dvec point_var = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) point_var[i] = 0.0;
  // var[r][q]: scatter of area, fraction, centroid (q = 1..3), posterior (4..6).
  dmat var = dmatrix(1, std::max(np, 1), 1, 6);
  for (int r = 1; r <= np; ++r)
    for (int q = 1; q <= 6; ++q) var[r][q] = 0.0;
  for (int j = 1; j <= ap.nscan; ++j) {
    const double w = ap.weight[j];
    // Skips the eigenvalue problem for nodes that alpha_weights cut off, as they could add
    // nothing.
    if (w == 0.0) continue;
    const double alpha = cl.scan[j].alpha / cl.scale;
    const dvec fj = node_row(cl, j, ma);
    lambda_spectrum sp;
    lambda_spectrum_of(ma, fj, b, sp);
    for (int i = 1; i <= sp.p; ++i) {
      double c = 0.0;
      // Diagonal of the inverse of (alpha + curvature) in the eigenvector basis. It is in the
      // reduced numbering 1..p; sp.index leads back to the grid point, and sp.root squared scales
      // it to the variance of f there.
      for (int k = 1; k <= sp.p; ++k) c += sp.u[k][i] * sp.u[k][i] / (alpha + sp.lambda[k]);
      const int g = sp.index[i];
      const double d = fj[g] - f[g];
      // Variance within the node plus squared distance from the average. Two nodes of weight 0.5
      // with values 1 and 3 and variance 0.25 each give 0.25 + 1 = 1.25 about the mean 2.
      point_var[g] += w * (sp.root[i] * sp.root[i] * c + d * d);
    }
    // The region bounds come from the averaged spectrum and are used for every node, so the spread
    // compares the same region even where a node's own peak lies elsewhere. The gradients are
    // taken at the node's spectrum, to match its eigenvalues.
    for (int r = 1; r <= np; ++r) {
      const peak_stat& pk = out.peaks[r];
      double area, fraction, centroid;
      peak_values(ma, fj, x, pk.lo, pk.hi, area, fraction, centroid);
      peak_gradients(ma, fj, x, pk.lo, pk.hi, ga, gf, gc);
      const double spread[3] = {area - pk.area, fraction - pk.fraction, centroid - pk.centroid};
      const dvec* grad[3] = {&ga, &gf, &gc};
      for (int q = 0; q < 3; ++q) {
        const double d2 = spread[q] * spread[q];
        // The spread between nodes enters both kinds of error; only the covariance within the node
        // differs. Columns 1..3 and 4..6 keep the order area, fraction, centroid that the roots
        // below rely on.
        var[r][q + 1] += w * (covariance_form(sp, alpha, *grad[q], covariance_kind::scatter) + d2);
        var[r][q + 4] += w * (covariance_form(sp, alpha, *grad[q], covariance_kind::posterior) + d2);
      }
    }
  }
  for (int i = 1; i <= ma; ++i) out.sd[i] = std::sqrt(point_var[i]);
  for (int r = 1; r <= np; ++r) {
    peak_stat& pk = out.peaks[r];
    pk.area_sd = std::sqrt(var[r][1]);
    pk.fraction_sd = std::sqrt(var[r][2]);
    pk.centroid_sd = std::sqrt(var[r][3]);
    pk.area_psd = std::sqrt(var[r][4]);
    pk.fraction_psd = std::sqrt(var[r][5]);
    pk.centroid_psd = std::sqrt(var[r][6]);
  }
  out.alpha_found = true;
}
