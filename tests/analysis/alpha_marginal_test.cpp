// The average over alpha: the weights are a distribution over the scan's
// nodes, P(alpha | data) is largest next to the classic alpha, and a
// posterior whose weight sits on one node gives back that node's solution
// with its single-alpha error bars.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/alpha_marginal.h"
#include "analysis/classic.h"
#include "analysis/maxent_stats.h"
#include "noisy_case.h"
#include "numeric/parallel_for.h"

namespace {

struct scanned {
  noisy_case c;
  classic_result cl;
};

const scanned& two_species() {
  static const scanned s = [] {
    scanned r;
    r.c = make_noisy({{3e-5, 0.3}, {3e-4, 0.2}}, 1.0, 2385);
    dvec start = dvector(1, r.c.ma);
    for (int i = 1; i <= r.c.ma; ++i) start[i] = r.c.m;
    classic_solution(r.c.fp, r.c.b, start, r.c.m, 0.0, false, r.cl);
    return r;
  }();
  return s;
}

double sum(const dvec& w, int n) {
  double s = 0.0;
  for (int j = 1; j <= n; ++j) s += w[j];
  return s;
}

TEST(PosteriorWeights, SumToOneAndKeepTheOrderOfTheLogProbabilities) {
  const double cases[][4] = {
      {0.0, 0.0, 0.0, 0.0},            // flat
      {-3.0, -1.0, -2.0, -7.5},        // a maximum inside
      {1e4, 1e4 - 1.0, 1e4 - 30, 0.0},  // large values: exp(log_p) alone would overflow
      {-1e4, -1e4 - 2.0, -1e4 - 5, -1e4 - 100},  // and underflow
  };
  for (const auto& lp : cases) {
    dvec log_p = dvector(1, 4), w = dvector(1, 4);
    for (int j = 1; j <= 4; ++j) log_p[j] = lp[j - 1];
    posterior_weights(4, log_p, w);
    EXPECT_NEAR(sum(w, 4), 1.0, 1e-15);
    const double top = std::fmax(std::fmax(lp[0], lp[1]), std::fmax(lp[2], lp[3]));
    for (int j = 1; j <= 4; ++j) {
      for (int k = 1; k <= 4; ++k) {
        if (log_p[j] > log_p[k]) {
          EXPECT_GE(w[j], w[k]);
        }
      }
      if (log_p[j] - top < -marginal_log_cut) {
        EXPECT_EQ(w[j], 0.0) << "far below the largest: left out";
      }
    }
  }
  // Two nodes 1 apart in ln P: weights e : 1.
  dvec log_p = dvector(1, 2), w = dvector(1, 2);
  log_p[1] = -4.0;
  log_p[2] = -5.0;
  posterior_weights(2, log_p, w);
  EXPECT_NEAR(w[1] / w[2], std::exp(1.0), 1e-12);
}

TEST(AlphaWeights, SumToOneAndPeakNextToTheClassicAlpha) {
  const scanned& s = two_species();
  ASSERT_TRUE(s.cl.found);
  alpha_posterior ap;
  alpha_weights(s.c.fp, s.c.b, s.cl, ap);
  ASSERT_EQ(ap.nscan, s.cl.nscan);
  EXPECT_NEAR(sum(ap.weight, ap.nscan), 1.0, 1e-12);
  int top = 1;
  for (int j = 1; j <= ap.nscan; ++j) {
    EXPECT_GE(ap.weight[j], 0.0);
    EXPECT_LE(ap.log_p[j], 0.0);
    if (ap.weight[j] > ap.weight[top]) top = j;
  }
  EXPECT_EQ(ap.log_p[top], 0.0);
  // d ln P / d ln alpha = alpha S + G / 2 vanishes where -2 alpha S = G: the
  // classic alpha lies within one node spacing of the most probable node.
  const double spacing = std::log(s.cl.scan[1].alpha / s.cl.scan[2].alpha);
  EXPECT_LE(std::fabs(std::log(s.cl.scan[top].alpha / s.cl.alpha)), spacing) << s.cl.scan[top].alpha << " "
                                                                           << s.cl.alpha;
  EXPECT_LT(ap.alpha_lo, ap.alpha_mean);
  EXPECT_LT(ap.alpha_mean, ap.alpha_hi);
  EXPECT_GT(ap.used, 2);  // on this curve the posterior spans several nodes
}

TEST(MarginalStatistics, AllWeightOnOneNodeIsThatNodesSolution) {
  const scanned& s = two_species();
  const int ma = s.c.ma;
  alpha_posterior ap;
  alpha_weights(s.c.fp, s.c.b, s.cl, ap);
  int top = 1;
  for (int j = 1; j <= ap.nscan; ++j)
    if (ap.weight[j] > ap.weight[top]) top = j;
  // A sharp posterior: every weight on the most probable node.
  alpha_posterior sharp = ap;
  for (int j = 1; j <= sharp.nscan; ++j) sharp.weight[j] = j == top ? 1.0 : 0.0;
  sharp.used = 1;
  sharp.alpha_mean = s.cl.scan[top].alpha;
  dvec f;
  posterior_mixture mix;
  maxent_stats avg;
  marginal_statistics(s.c.fp, s.c.b, s.cl, sharp, s.c.tau, s.c.m, f, mix, avg);
  ASSERT_EQ(mix.n, 1);

  dvec node = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) node[i] = s.cl.node_f[top][i];
  maxent_stats one;
  result_statistics(s.c.fp, s.c.b, node, s.c.tau, s.c.m, s.cl.scan[top].alpha, one);
  for (int i = 1; i <= ma; ++i) {
    EXPECT_EQ(f[i], node[i]);
    EXPECT_NEAR(avg.sd[i], one.sd[i], 1e-12 * one.sd[i]) << "grid point " << i;
  }
  ASSERT_EQ(avg.npeaks, one.npeaks);
  ASSERT_EQ(avg.npeaks, 2);
  for (int r = 1; r <= one.npeaks; ++r) {
    const peak_stat &a = avg.peaks[r], &b = one.peaks[r];
    EXPECT_EQ(a.lo, b.lo);
    EXPECT_EQ(a.hi, b.hi);
    const double got[9] = {a.area, a.area_sd, a.area_psd, a.fraction, a.fraction_sd, a.fraction_psd,
                           a.centroid, a.centroid_sd, a.centroid_psd};
    const double want[9] = {b.area, b.area_sd, b.area_psd, b.fraction, b.fraction_sd, b.fraction_psd,
                            b.centroid, b.centroid_sd, b.centroid_psd};
    for (int q = 0; q < 9; ++q) EXPECT_NEAR(got[q], want[q], 1e-12 * std::fabs(want[q])) << "peak " << r << " q " << q;
  }
}

TEST(MarginalStatistics, TheSpreadOverAlphaWidensTheErrorBars) {
  const scanned& s = two_species();
  alpha_posterior ap;
  alpha_weights(s.c.fp, s.c.b, s.cl, ap);
  dvec f;
  posterior_mixture mix;
  maxent_stats avg;
  marginal_statistics(s.c.fp, s.c.b, s.cl, ap, s.c.tau, s.c.m, f, mix, avg);
  ASSERT_EQ(mix.n, ap.used);
  double total = 0.0;
  for (int k = 1; k <= mix.n; ++k) total += mix.part[k].weight;
  EXPECT_NEAR(total, 1.0, 1e-12);
  ASSERT_EQ(avg.npeaks, 2);
  // Each peak's variance is the weighted mean of the nodes' variances plus
  // the spread of the nodes' values: at least the smallest node variance.
  dvec x = dvector(1, s.c.ma);
  log_tau(s.c.ma, s.c.tau, x);
  for (int r = 1; r <= avg.npeaks; ++r) {
    double smallest = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= mix.n; ++k) {
      posterior_mixture one;
      one.n = 1;
      one.part = obvec<posterior_part>(1, 1);
      one.part[1] = mix.part[k];
      one.part[1].weight = 1.0;
      peak_stat pk;
      mixture_peak(s.c.ma, one, mix.part[k].f, x, avg.peaks[r].lo, avg.peaks[r].hi, pk);
      smallest = std::fmin(smallest, pk.centroid_sd);
    }
    EXPECT_GE(avg.peaks[r].centroid_sd, smallest) << "peak " << r;
  }
}

// marginal_statistics takes the spectra alpha_weights kept; recomputing
// every node's from its f and B (nothing kept) must give the same numbers
// bit for bit, and so must a posterior that keeps only some of them.
TEST(MarginalStatistics, KeptSpectraGiveTheStatisticsOfRecomputedOnes) {
  struct spectra_case {
    const char* name;
    std::vector<species> truth;
    double noise;
    unsigned seed;
  };
  const spectra_case cases[] = {
      {"two species", {{3e-5, 0.3}, {3e-4, 0.2}}, 1.0, 2385},
      {"one species", {{1e-4, 0.4}}, 1.0, 77},
      {"three species, low noise", {{1e-5, 0.2}, {1e-4, 0.2}, {2e-3, 0.1}}, 0.3, 4141},
      {"two species, high noise", {{3e-5, 0.3}, {3e-4, 0.2}}, 4.0, 9},
  };
  for (const spectra_case& c : cases) {
    SCOPED_TRACE(c.name);
    noisy_case nc = make_noisy(c.truth, c.noise, c.seed);
    dvec start = dvector(1, nc.ma);
    for (int i = 1; i <= nc.ma; ++i) start[i] = nc.m;
    classic_result cl;
    classic_solution(nc.fp, nc.b, start, nc.m, 0.0, false, cl);
    ASSERT_TRUE(cl.found);
    alpha_posterior kept;
    alpha_weights(nc.fp, nc.b, cl, kept);
    alpha_posterior none = kept, some = kept, copied = kept;
    int dropped = 0;
    for (int j = 1; j <= kept.nscan; ++j) {
      none.kept[j] = 0;
      if (some.kept[j] == 1 && dropped++ % 2 == 0) some.kept[j] = 0;
    }
    ASSERT_GT(dropped, 0);
    const alpha_posterior* variants[] = {&none, &some, &copied};  // through the copying form
    dvec f;
    posterior_mixture mix;
    maxent_stats want;
    marginal_statistics(nc.fp, nc.b, cl, kept, nc.tau, nc.m, f, mix, want);  // the spectra moved out
    for (int j = 1; j <= kept.nscan; ++j) EXPECT_EQ(kept.kept[j], 0) << j;
    for (const alpha_posterior* ap : variants) {
      dvec g;
      posterior_mixture mix2;
      maxent_stats got;
      marginal_statistics(nc.fp, nc.b, cl, *ap, nc.tau, nc.m, g, mix2, got);
      ASSERT_EQ(mix2.n, mix.n);
      for (int k = 1; k <= mix.n; ++k) {
        ASSERT_EQ(mix2.part[k].sp.p, mix.part[k].sp.p);
        for (int l = 1; l <= mix.part[k].sp.p; ++l) EXPECT_EQ(mix2.part[k].sp.lambda[l], mix.part[k].sp.lambda[l]);
      }
      for (int i = 1; i <= nc.ma; ++i) {
        EXPECT_EQ(g[i], f[i]);
        EXPECT_EQ(got.sd[i], want.sd[i]) << "grid point " << i;
      }
      EXPECT_EQ(got.test, want.test);
      EXPECT_EQ(got.good, want.good);
      ASSERT_EQ(got.npeaks, want.npeaks);
      for (int r = 1; r <= want.npeaks; ++r) {
        const peak_stat &a = got.peaks[r], &b = want.peaks[r];
        EXPECT_EQ(a.lo, b.lo);
        EXPECT_EQ(a.hi, b.hi);
        EXPECT_EQ(a.area_sd, b.area_sd);
        EXPECT_EQ(a.area_psd, b.area_psd);
        EXPECT_EQ(a.fraction_sd, b.fraction_sd);
        EXPECT_EQ(a.centroid, b.centroid);
        EXPECT_EQ(a.centroid_sd, b.centroid_sd);
        EXPECT_EQ(a.centroid_psd, b.centroid_psd);
      }
    }
  }
}

// The scan on threads: the same nodes as on one; the spectra it makes beside
// the chains (asked, s = 1, three threads or more) are those alpha_weights
// makes, bit for bit, and the weights and the average are the same. With
// the noise scale estimated, or two threads, or not asked, it makes none.
TEST(ScanOnThreads, MakesTheNodesSpectraAsAlphaWeightsDoes) {
  struct scan_case {
    const char* name;
    int threads;
    bool asked, estimate_scale;
    bool spectra;  // expected
  };
  const scan_case cases[] = {
      {"one thread", 1, true, false, false},
      {"two threads: the chains alone", 2, true, false, false},
      {"three threads", 3, true, false, true},
      {"eight threads", 8, true, false, true},
      {"not asked", 8, false, false, false},
      {"noise scale estimated", 8, true, true, false},
  };
  const noisy_case& nc = two_species().c;
  dvec start = dvector(1, nc.ma);
  for (int i = 1; i <= nc.ma; ++i) start[i] = nc.m;
  for (const bool estimate : {false, true}) {
    classic_result one;
    classic_solution(nc.fp, nc.b, start, nc.m, 0.0, estimate, one);
    ASSERT_TRUE(one.found);
    alpha_posterior want;
    if (one.scale == 1.0) alpha_weights(nc.fp, nc.b, one, want);
    for (const scan_case& c : cases) {
      if (c.estimate_scale != estimate) continue;
      SCOPED_TRACE(c.name);
      classic_result cl;
      {
        const threads_scope scope(c.threads);
        classic_solution(nc.fp, nc.b, start, nc.m, 0.0, c.estimate_scale, cl, c.asked);
      }
      ASSERT_EQ(cl.nscan, one.nscan);
      EXPECT_EQ(cl.newton_total, one.newton_total);
      EXPECT_EQ(cl.alpha, one.alpha);
      for (int j = 1; j <= cl.nscan; ++j) {
        EXPECT_EQ(cl.scan[j].alpha, one.scan[j].alpha) << j;
        EXPECT_EQ(cl.scan[j].iterations, one.scan[j].iterations) << j;
        EXPECT_EQ(cl.scan[j].good, one.scan[j].good) << j;  // made beside the chains on two threads or more
        EXPECT_EQ(cl.scan[j].entropy, one.scan[j].entropy) << j;
        for (int i = 1; i <= nc.ma; ++i) ASSERT_EQ(cl.node_f[j][i], one.node_f[j][i]) << j;
      }
      int made = 0;
      for (int j = 1; j <= cl.has_spectrum.size(); ++j) made += cl.has_spectrum[j];
      EXPECT_EQ(made > 0, c.spectra);
      if (!c.spectra) continue;
      EXPECT_GE(made, classic_nodes);  // every node of the first scan
      for (int j = 1; j <= cl.nscan; ++j) {
        if (cl.has_spectrum[j] == 0) continue;
        lambda_spectrum sp;
        lambda_spectrum_of(nc.ma, [&] {
          dvec f = dvector(1, nc.ma);
          for (int i = 1; i <= nc.ma; ++i) f[i] = one.node_f[j][i];
          return f;
        }(), nc.b, sp);
        const lambda_spectrum& got = cl.node_spectrum[j];
        ASSERT_EQ(got.p, sp.p) << j;
        for (int k = 1; k <= sp.p; ++k) {
          ASSERT_EQ(got.lambda[k], sp.lambda[k]) << j;
          ASSERT_EQ(got.index[k], sp.index[k]) << j;
          for (int l = 1; l <= sp.p; ++l) ASSERT_EQ(got.u[k][l], sp.u[k][l]) << j;
        }
      }
      alpha_posterior ap;
      alpha_weights(nc.fp, nc.b, cl, ap);
      for (int j = 1; j <= ap.nscan; ++j) {
        EXPECT_EQ(ap.log_p[j], want.log_p[j]) << j;
        EXPECT_EQ(ap.weight[j], want.weight[j]) << j;
      }
      EXPECT_EQ(ap.alpha_mean, want.alpha_mean);
    }
  }
}

}  // namespace
