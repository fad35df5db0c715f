// How sure the peaks are: draws of the posterior have its mean and
// covariance; the dip between two species two decades apart is real in
// nearly every draw, the dip that the classic solution puts into one
// log-normal population is not, and the rules join that split into one
// broad peak; the same seed gives the same probabilities.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/classic.h"
#include "analysis/peak_confidence.h"
#include "noisy_case.h"
#include "numeric/parallel_for.h"

namespace {

// A log-normal population as 41 species over +-3 sd of log10 tau.
std::vector<species> lognormal(double centre, double width_decades, double amp) {
  const int n = 41;
  std::vector<double> z(n), w(n);
  double total = 0.0;
  for (int k = 0; k < n; ++k) {
    z[k] = -3.0 + 6.0 * k / (n - 1);
    w[k] = std::exp(-0.5 * z[k] * z[k]);
    total += w[k];
  }
  std::vector<species> s;
  for (int k = 0; k < n; ++k) s.push_back({centre * std::pow(10.0, z[k] * width_decades), amp * w[k] / total});
  return s;
}

struct solved {
  noisy_case c;
  classic_result cl;
  maxent_stats st;
  posterior_mixture mix;
};

solved solve(const std::vector<species>& truth, unsigned seed) {
  solved s;
  s.c = make_noisy(truth, 1.0, seed);
  dvec start = dvector(1, s.c.ma);
  for (int i = 1; i <= s.c.ma; ++i) start[i] = s.c.m;
  classic_solution(s.c.fp, s.c.b, start, s.c.m, 0.0, false, s.cl);
  result_statistics(s.c.fp, s.c.b, s.cl.f, s.c.tau, s.c.m, s.cl.alpha, s.st);
  single_posterior(s.c.ma, s.cl.f, s.c.b, s.cl.alpha, s.mix);
  return s;
}

const solved& separated() {
  static const solved s = solve({{1e-5, 0.25}, {1e-3, 0.25}}, 11);
  return s;
}

// Seed 7: a draw whose classic solution splits the population in two.
const solved& population() {
  static const solved s = solve(lognormal(1e-4, 0.4, 0.5), 7);
  return s;
}

TEST(PosteriorDraw, HasTheMeanAndCovarianceOfThePosterior) {
  // A flat f and a large alpha, so that the draws stay far above 0 and the
  // positivity transform does not act; the data's lambda lie on both sides
  // of alpha, so the covariance is not the prior's alone.
  const noisy_case c = make_noisy({{3e-5, 0.3}, {3e-4, 0.2}}, 1.0, 5);
  const int ma = c.ma;
  dvec f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) f[i] = 1.0;
  posterior_mixture mix;
  single_posterior(ma, f, c.b, 0.0, mix);
  const lambda_spectrum& sp = mix.part[1].sp;
  const double alpha = 1e3;
  mix.part[1].alpha = alpha;
  ASSERT_LT(std::sqrt(1.0 / alpha), 0.25 * 0.9);  // the knee at 0.1 f is 4 sd away at least
  int above = 0;
  for (int k = 1; k <= sp.p; ++k) above += sp.lambda[k] > 10.0 * alpha;
  ASSERT_GE(above, 3);
  // Two functionals: the area of the fast half, and a ramp over the grid.
  dvec g1 = dvector(1, ma), g2 = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) {
    g1[i] = i <= ma / 2 ? 1.0 : 0.0;
    g2[i] = (i - 0.5 * ma) / ma;
  }
  const double v1 = covariance_form(sp, alpha, g1, covariance_kind::posterior);
  const double v2 = covariance_form(sp, alpha, g2, covariance_kind::posterior);
  std::mt19937_64 rng(99);
  dvec g = dvector(1, ma);
  const int n = 4000;
  double s1 = 0, q1 = 0, s2 = 0, q2 = 0, mean1 = 0, mean2 = 0;
  for (int i = 1; i <= ma; ++i) {
    mean1 += g1[i] * f[i];
    mean2 += g2[i] * f[i];
  }
  for (int k = 0; k < n; ++k) {
    posterior_draw(ma, mix, rng, g);
    double a = 0, b = 0;
    for (int i = 1; i <= ma; ++i) {
      a += g1[i] * (g[i] - f[i]);
      b += g2[i] * (g[i] - f[i]);
    }
    s1 += a;
    q1 += a * a;
    s2 += b;
    q2 += b * b;
  }
  EXPECT_NEAR(s1 / n, 0.0, 4.0 * std::sqrt(v1 / n)) << mean1;
  EXPECT_NEAR(s2 / n, 0.0, 4.0 * std::sqrt(v2 / n)) << mean2;
  // The sample variance of 4000 draws is within about 2.2 % (one sd).
  EXPECT_NEAR(q1 / n / v1, 1.0, 0.1);
  EXPECT_NEAR(q2 / n / v2, 1.0, 0.1);
}

TEST(DipProbability, TwoSeparatedSpeciesNearOne) {
  const solved& s = separated();
  ASSERT_TRUE(s.cl.found);
  ASSERT_EQ(s.st.npeaks, 2);
  dvec dip = dvector(1, 1);
  dip_probabilities(s.c.ma, s.mix, s.cl.f, s.st, dip_draws, dip_seed, dip);
  EXPECT_GT(dip[1], 0.99);
  maxent_stats st = s.st;
  settle_peaks(s.c.ma, s.mix, s.cl.f, s.c.tau, st);
  ASSERT_EQ(st.npeaks, 2);
  for (int r = 1; r <= 2; ++r) {
    EXPECT_EQ(static_cast<int>(st.peaks[r].kind), static_cast<int>(peak_kind::species));
    EXPECT_EQ(st.peaks[r].confidence, dip[1]);
    EXPECT_EQ(st.peaks[r].maxima, 1);
    EXPECT_EQ(st.peaks[r].area, s.st.peaks[r].area);  // left as it was
  }
}

TEST(DipProbability, TheSplitOfOneLogNormalIsNotReal) {
  const solved& s = population();
  ASSERT_TRUE(s.cl.found);
  ASSERT_EQ(s.st.npeaks, 2) << "the classic solution of this draw splits the population";
  dvec dip = dvector(1, 1);
  dip_probabilities(s.c.ma, s.mix, s.cl.f, s.st, dip_draws, dip_seed, dip);
  // A valley the posterior does not bear out is below its neighbours in a
  // draw about as often as chance puts it there: far from 95 %.
  EXPECT_LT(dip[1], 0.6);
  // Reproducible: the same seed gives the same count, another seed nearly it.
  dvec again = dvector(1, 1), other = dvector(1, 1);
  dip_probabilities(s.c.ma, s.mix, s.cl.f, s.st, dip_draws, dip_seed, again);
  dip_probabilities(s.c.ma, s.mix, s.cl.f, s.st, dip_draws, dip_seed + 1, other);
  EXPECT_EQ(again[1], dip[1]);
  EXPECT_NEAR(other[1], dip[1], 0.08);  // 5 sd of a share of 1000 draws
}

// The draws' numbers come from the one stream in blocks while other threads
// take the blocks already there, or all at once when drawn ahead: every
// thread count counts what one thread counts, for draw counts on and off
// the block size (50).
TEST(DipProbability, ThreadsCountWhatOneThreadCounts) {
  const solved& s = population();
  ASSERT_EQ(s.st.npeaks, 2);
  for (const int draws : {1, 49, 50, 51, 1000}) {
    dvec one = dvector(1, 1);
    dip_probabilities(s.c.ma, s.mix, s.cl.f, s.st, draws, dip_seed, one);
    dip_numbers drawn;
    draw_dip_numbers(s.mix, draws, dip_seed, drawn);
    for (const int threads : {1, 2, 3, 8, 40})
      for (const bool ahead : {false, true}) {
        dvec got = dvector(1, 1);
        {
          const threads_scope scope(threads);
          dip_probabilities(s.c.ma, s.mix, s.cl.f, s.st, draws, dip_seed, got, ahead ? &drawn : nullptr);
        }
        EXPECT_EQ(got[1], one[1]) << draws << " draws on " << threads << " threads" << (ahead ? ", drawn ahead" : "");
      }
  }
}

TEST(SettlePeaks, JoinsTheSplitPopulationIntoOneBroadPeak) {
  const solved& s = population();
  maxent_stats st = s.st;
  settle_peaks(s.c.ma, s.mix, s.cl.f, s.c.tau, st);
  ASSERT_EQ(st.npeaks, 1);
  const peak_stat& pk = st.peaks[1];
  EXPECT_EQ(static_cast<int>(pk.kind), static_cast<int>(peak_kind::broad));
  EXPECT_EQ(pk.maxima, 2);
  EXPECT_LT(pk.joined_dip, dip_level);
  EXPECT_EQ(pk.lo, s.st.peaks[1].lo);
  EXPECT_EQ(pk.hi, s.st.peaks[2].hi);
  EXPECT_NEAR(pk.area, s.st.peaks[1].area + s.st.peaks[2].area, 1e-12);
  EXPECT_NEAR(pk.fraction, 1.0, 1e-12);
  EXPECT_EQ(pk.confidence, 1.0);  // no neighbour left
  // The centroid of the union is the area-weighted mean of the parts'.
  const peak_stat &a = s.st.peaks[1], &b = s.st.peaks[2];
  EXPECT_NEAR(pk.centroid, (a.area * a.centroid + b.area * b.centroid) / (a.area + b.area), 1e-12);
  EXPECT_GT(pk.centroid_sd, 0.0);
  // The width of the population comes out near its 0.4 decades.
  EXPECT_NEAR(pk.width, 0.4, 0.15);
  // The split stays in the distribution: settle_peaks does not touch f.
}

TEST(SettlePeaks, WithoutAPosteriorNothingIsJoined) {
  const solved& s = population();
  maxent_stats st = s.st;
  settle_peaks(s.c.ma, posterior_mixture{}, s.cl.f, s.c.tau, st);
  ASSERT_EQ(st.npeaks, 2);
  for (int r = 1; r <= 2; ++r) {
    EXPECT_TRUE(std::isnan(st.peaks[r].confidence));
    EXPECT_GT(st.peaks[r].width, 0.0);
  }
}

// Where the run has decided, the table follows its answer: regions that go
// to two populations stay apart whatever their dip, regions that go to one
// are joined and take its kind; the dip stays as information.
TEST(SettlePeaks, FollowsADecidedAnswer) {
  const solved& s = population();
  ASSERT_EQ(s.st.npeaks, 2);
  const double x1 = s.st.peaks[1].centroid, x2 = s.st.peaks[2].centroid;
  auto pop = [](population_kind k, double x) {
    answer_population p;
    p.kind = k;
    p.x = x;
    return p;
  };
  const struct {
    const char* name;
    std::vector<answer_population> answer;
    int rows;
    peak_kind kind;
  } cases[] = {
      {"two_species_kept_apart", {pop(population_kind::species, x1), pop(population_kind::species, x2)}, 2,
       peak_kind::species},
      {"one_broad_population", {pop(population_kind::broad, 0.5 * (x1 + x2))}, 1, peak_kind::broad},
      {"one_species", {pop(population_kind::species, 0.5 * (x1 + x2))}, 1, peak_kind::species},
      {"two_populations_both_nearer_the_first", {pop(population_kind::species, x1 - 2), pop(population_kind::broad, x1)},
       1, peak_kind::broad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    maxent_stats st = s.st;
    settle_peaks(s.c.ma, s.mix, s.cl.f, s.c.tau, st, &c.answer);
    EXPECT_TRUE(st.follows_answer);
    ASSERT_EQ(st.npeaks, c.rows);
    for (int r = 1; r <= st.npeaks; ++r) EXPECT_EQ(static_cast<int>(st.peaks[r].kind), static_cast<int>(c.kind));
    if (c.rows == 2) {
      EXPECT_LT(st.peaks[1].next_dip, dip_level);  // kept apart against the dip, which stays
      EXPECT_EQ(st.peaks[1].confidence, st.peaks[1].next_dip);
    } else {
      EXPECT_EQ(st.peaks[1].maxima, 2);
      EXPECT_NEAR(st.peaks[1].fraction, 1.0, 1e-12);
    }
  }
  // The dip rule without an answer joins the same regions into a broad peak.
  maxent_stats st = s.st;
  settle_peaks(s.c.ma, s.mix, s.cl.f, s.c.tau, st, nullptr);
  EXPECT_FALSE(st.follows_answer);
  EXPECT_EQ(st.npeaks, 1);
}

}  // namespace
