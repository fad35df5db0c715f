// The species models on synthetic multi-tau curves: the parameters come
// back on noise-free curves, and the evidence prefers the model the curve
// was made from when the data are clear (1 % noise, a fixed seed).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/species_fit.h"

namespace {

constexpr double g0 = 0.25;
constexpr float kstr = 0.2f;

// 16 lags of 1 us, then 8 per octave up to 10 s (ns); the grid 1 us to 10 s.
species_points points(const std::vector<double>& truth, species_model m, double rel_noise, unsigned seed,
                      bool fitted_triplet = false) {
  std::vector<double> t{0.0}, width{1e3};
  double at = 0.0, w = 1e3;
  for (int i = 0; i < 16; ++i) t.push_back(at += w), width.push_back(w);
  while (at < 1e10) {
    w *= 2;
    for (int i = 0; i < 8 && at + w <= 1e10; ++i) t.push_back(at += w), width.push_back(w);
    if (at + w > 1e10) break;
  }
  species_points sp;
  sp.n = static_cast<int>(t.size()) - 1;  // lag zero left out, as fitstart 1 does
  sp.t = dvector(1, sp.n);
  sp.d = dvector(1, sp.n);
  sp.w = dvector(1, sp.n);
  for (int i = 1; i <= sp.n; ++i) {
    sp.t[i] = t[static_cast<std::size_t>(i)];
    sp.d[i] = 1.0;  // for the quadrature's gmax; replaced below
  }
  sp.model = fcs_constants{kstr, 0.0f, 1.0f};
  sp.xlo = 3.0;
  sp.xhi = 10.0;
  sp.tlo = 3.0;  // a fitted triplet time between 1 and 10 us
  sp.thi = 4.0;
  sp.fitted_triplet = fitted_triplet;
  species_quadrature(sp);
  dvec g = dvector(1, sp.n);
  model_curve(sp, m, truth.data(), g);
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  for (int i = 1; i <= sp.n; ++i) {
    // Noise-free curves keep the weights of a 1 % curve.
    const double sd = g0 * (rel_noise > 0 ? rel_noise : 0.01) *
                      (std::sqrt(1e3 / width[static_cast<std::size_t>(i)]) + 0.05);
    sp.d[i] = g[i] + (rel_noise > 0 ? sd * normal(rng) : 0.0);
    sp.w[i] = 1.0 / (sd * sd);
  }
  species_quadrature(sp);
  return sp;
}

struct recovery_case {
  const char* name;
  species_model m;
  std::vector<double> truth;
  bool triplet = false;  // the model times a fitted triplet factor: T, xt last in truth
};

const recovery_case recovery_cases[] = {
    {"one_species", species_model::one_species, {0.25, 4.7}},
    {"two_species_a_decade_apart", species_model::two_species, {0.15, 4.2, 0.1, 5.2}},
    {"lognormal_four_tenths", species_model::lognormal, {0.25, 5.0, 0.4}},
    {"two_lognormals", species_model::two_lognormals, {0.12, 4.0, 0.15, 0.13, 5.5, 0.25}},
    // The triplet's fraction and time fitted beside the species (3 us and 2 us).
    {"one_species_triplet", species_model::one_species, {0.25, 4.7, 0.15, 3.477}, true},
    {"two_species_triplet", species_model::two_species, {0.15, 4.2, 0.1, 5.2, 0.2, 3.301}, true},
    {"lognormal_triplet", species_model::lognormal, {0.25, 5.0, 0.4, 0.15, 3.477}, true},
    {"three_species_triplet", species_model::three_species, {0.08, 4.4, 0.08, 5.4, 0.09, 6.4, 0.2, 3.301}, true},
};

// The analytic derivatives of every model against central differences,
// at the recovery cases' parameters and at a few harder places: a narrow
// log-normal at the grid's edge (its shares cut off there), a wide one, the
// run's own triplet factor on a model that does not fit it, a component
// beyond the grid.
TEST(ModelJacobian, AgreesWithCentralDifferences) {
  std::vector<recovery_case> cases(std::begin(recovery_cases), std::end(recovery_cases));
  cases.push_back({"lognormal_narrow_at_the_edge", species_model::lognormal, {0.25, 3.05, 0.03}});
  cases.push_back({"lognormal_wide", species_model::lognormal, {0.25, 6.5, 0.95}});
  cases.push_back({"two_species_one_beyond_the_grid", species_model::two_species, {0.15, 4.2, 0.05, 10.5}});
  cases.push_back({"two_species_triplet_large_fraction", species_model::two_species, {0.1, 3.6, 0.1, 6.0, 0.8, 3.9}, true});
  cases.push_back({"two_lognormals_triplet", species_model::two_lognormals,
                   {0.12, 4.0, 0.15, 0.13, 5.5, 0.25, 0.3, 3.6}, true});
  for (bool run_triplet : {false, true}) {
    for (const recovery_case& c : cases) {
      if (run_triplet && c.triplet) continue;  // the fitted factor needs the run's off
      SCOPED_TRACE(std::string(c.name) + (run_triplet ? ", the run's triplet on" : ""));
      species_points sp = points(c.truth, c.m, 0.0, 0, c.triplet);
      if (run_triplet) sp.model = fcs_constants{kstr, 0.3f, 2e3f};
      const int k = fitted_parameter_count(sp, c.m);
      ASSERT_EQ(k, static_cast<int>(c.truth.size()));
      dvec g = dvector(1, sp.n), curve = dvector(1, sp.n), gp = dvector(1, sp.n), gm = dvector(1, sp.n);
      dmat jac = dmatrix(1, sp.n, 1, k);
      model_jacobian(sp, c.m, c.truth.data(), g, jac);
      model_curve(sp, c.m, c.truth.data(), curve);
      for (int i = 1; i <= sp.n; ++i) EXPECT_NEAR(g[i], curve[i], 1e-14) << "value at point " << i;
      for (int j = 1; j <= k; ++j) {
        const double h = 1e-5;
        std::vector<double> p = c.truth;
        p[static_cast<std::size_t>(j - 1)] += h;
        model_curve(sp, c.m, p.data(), gp);
        p[static_cast<std::size_t>(j - 1)] -= 2 * h;
        model_curve(sp, c.m, p.data(), gm);
        double scale = 0.0;
        for (int i = 1; i <= sp.n; ++i) scale = std::fmax(scale, std::fabs(jac[i][j]));
        ASSERT_GT(scale, 0.0) << "parameter " << j;
        for (int i = 1; i <= sp.n; ++i)
          EXPECT_NEAR(jac[i][j], (gp[i] - gm[i]) / (2 * h), 1e-6 * scale) << "parameter " << j << ", point " << i;
      }
    }
  }
}

class SpeciesRecovery : public ::testing::TestWithParam<recovery_case> {};

TEST_P(SpeciesRecovery, KnownParametersOnANoiseFreeCurve) {
  const recovery_case& c = GetParam();
  const species_points sp = points(c.truth, c.m, 0.0, 0, c.triplet);
  species_fit f;
  fit_species_model(sp, c.m, f);
  ASSERT_TRUE(f.fitted);
  EXPECT_LT(f.chisq, 1e-6 * sp.n);  // the curve itself: nothing left but rounding
  for (int j = 0; j < f.k; ++j) {
    SCOPED_TRACE("parameter " + std::to_string(j));
    // Well inside the sd that 1 % noise would give, and better than 1e-4 absolute.
    EXPECT_NEAR(f.p[static_cast<std::size_t>(j)], c.truth[static_cast<std::size_t>(j)], 1e-4);
    EXPECT_GT(f.sd[static_cast<std::size_t>(j)], 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SpeciesRecovery, ::testing::ValuesIn(recovery_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct choice_case {
  const char* name;
  species_model m;
  std::vector<double> truth;
  int count;
  species_model also;  // a model that may win as well (m itself when none)
};

// Two narrow species are also two log-normals at the narrow end of their
// width range, which the curve cannot tell apart below about 0.1 decades:
// either may win, and the count is 2 either way.
const choice_case choice_cases[] = {
    {"one_species", species_model::one_species, {0.25, 5.0}, 1, species_model::one_species},
    {"two_species_a_decade_apart", species_model::two_species, {0.125, 4.5, 0.125, 5.5}, 2,
     species_model::two_lognormals},
    {"lognormal_four_tenths", species_model::lognormal, {0.25, 5.0, 0.4}, 1, species_model::lognormal},
};

void PrintTo(const choice_case& c, std::ostream* os) { *os << c.name; }
void PrintTo(const recovery_case& c, std::ostream* os) { *os << c.name; }

class SpeciesChoice : public ::testing::TestWithParam<choice_case> {};

TEST_P(SpeciesChoice, TheModelOfTheCurveIsTheMostProbable) {
  const choice_case& c = GetParam();
  for (unsigned seed : {11u, 12u, 13u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const species_points sp = points(c.truth, c.m, 0.01, seed);
    species_count sc;
    count_species(sp, sc);
    EXPECT_TRUE(sc.best == static_cast<int>(c.m) || sc.best == static_cast<int>(c.also)) << sc.best;
    EXPECT_EQ(sc.count, c.count);
    // Three species take up to a fifth of a clear pair's probability where
    // the noise leaves a third component's chi-square gain of a few units.
    EXPECT_GT(sc.count_probability, 0.75);
    double total = 0.0;
    for (const species_fit& f : sc.fits) total += f.probability;
    EXPECT_NEAR(total, 1.0, 1e-12);
    // The chi-square of a model that holds the truth is about the number of points.
    const species_fit& right = sc.fits[static_cast<std::size_t>(c.m)];
    EXPECT_NEAR(right.chisq / sp.n, 1.0, 4.0 * std::sqrt(2.0 / sp.n));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SpeciesChoice, ::testing::ValuesIn(choice_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The run's triplet factor is part of every model: a curve with a triplet
// term is fitted exactly by the model that carries it.
TEST(SpeciesFit, TheRunsTripletFactorIsApplied) {
  species_points sp = points({0.25, 4.7}, species_model::one_species, 0.0, 0);
  const double truth[2] = {0.25, 4.7};
  dvec pure = dvector(1, sp.n), g = dvector(1, sp.n);
  model_curve(sp, species_model::one_species, truth, pure);
  sp.model = fcs_constants{kstr, 0.2f, 3e3f};
  species_quadrature(sp);
  model_curve(sp, species_model::one_species, truth, g);
  for (int i = 1; i <= sp.n; ++i) {
    // 1 - trip + trip exp(-t / tautrip), with trip and tautrip as floats
    const double factor = 1.0 - double(0.2f) + double(0.2f) * std::exp(-sp.t[i] / 3e3);
    EXPECT_NEAR(g[i], pure[i] * factor, 1e-12 * pure[i]) << "point " << i;
    sp.d[i] = g[i];
  }
  species_fit f;
  fit_species_model(sp, species_model::one_species, f);
  ASSERT_TRUE(f.fitted);
  EXPECT_NEAR(f.p[0], 0.25, 1e-5);
  EXPECT_NEAR(f.p[1], 4.7, 1e-5);
}

// A log-normal far narrower than the grid's spacing is one species: the
// curves agree to the quadrature's accuracy.
TEST(SpeciesModels, NarrowLognormalIsOneSpecies) {
  const species_points sp = points({0.25, 5.0}, species_model::one_species, 0.0, 0);
  dvec one = dvector(1, sp.n), ln = dvector(1, sp.n);
  const double p1[2] = {0.25, 5.0}, pl[3] = {0.25, 5.0, lognormal_min_width};
  model_curve(sp, species_model::one_species, p1, one);
  model_curve(sp, species_model::lognormal, pl, ln);
  for (int i = 1; i <= sp.n; ++i) EXPECT_NEAR(ln[i], one[i], 2e-4 * 0.25) << "point " << i;
}

// Every fit stays inside the prior ranges the console prints, whatever the
// curve: a curve whose species lies beyond the grid (and beyond the prior's
// reach) and a curve of one species (where the richer models have a
// component to lose). A fit on a bound, or with an sd wider than its prior,
// is not counted.
TEST(SpeciesFit, EveryFitStaysInsideItsPriors) {
  const struct {
    const char* name;
    std::vector<double> truth;
  } cases[] = {{"species_inside", {0.25, 5.0}}, {"species_far_beyond_taumax", {0.25, 11.5}},
               {"species_below_taumin", {0.25, 1.5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    species_points sp = points(c.truth, species_model::one_species, 0.01, 5);
    sp.xlo = 3.0, sp.xhi = 8.0, sp.reach = edge_reach;
    species_quadrature(sp);
    species_count sc;
    count_species(sp, sc);
    for (const species_fit& f : sc.fits) {
      if (!f.fitted) continue;
      bool on_bound = false, loose = false;
      for (int j = 0; j < f.k; ++j) {
        double lo, hi;
        prior_range(sp, kind_of_parameter(f.model, j), lo, hi);
        const double v = f.p[static_cast<std::size_t>(j)];
        EXPECT_GE(v, lo) << model_key(f.model) << " parameter " << j;
        EXPECT_LE(v, hi) << model_key(f.model) << " parameter " << j;
        on_bound = on_bound || v - lo < bound_margin * (hi - lo) || hi - v < bound_margin * (hi - lo);
        loose = loose || !(f.sd[static_cast<std::size_t>(j)] <= hi - lo);
      }
      EXPECT_EQ(f.on_bound, on_bound) << model_key(f.model);
      if (on_bound || loose) {
        EXPECT_FALSE(f.counted) << model_key(f.model);
        EXPECT_EQ(f.probability, 0.0) << model_key(f.model);
      }
    }
  }
}

// A species half a decade beyond taumax is found where it lies (inside the
// prior's reach), not pressed against the grid's end.
TEST(SpeciesFit, ASpeciesJustBeyondTheGridIsFoundWhereItLies) {
  species_points sp = points({0.25, 6.5}, species_model::one_species, 0.01, 7);
  sp.xlo = 3.0, sp.xhi = 6.0, sp.reach = edge_reach;
  species_quadrature(sp);
  species_fit f;
  fit_species_model(sp, species_model::one_species, f);
  ASSERT_TRUE(f.counted);
  EXPECT_NEAR(f.p[1], 6.5, 4 * f.sd[1] + 1e-3);
  EXPECT_GT(f.p[1], sp.xhi);
}

// Three species a decade apart at 0.3 % noise: the three-species model holds.
TEST(SpeciesFit, ThreeSpeciesComeBack) {
  const species_points sp = points({0.08, 4.0, 0.08, 5.0, 0.09, 6.0}, species_model::three_species, 0.003, 3);
  species_count sc;
  count_species(sp, sc);
  EXPECT_EQ(sc.count, 3);
  const species_fit& f = sc.fits[static_cast<std::size_t>(species_model::three_species)];
  ASSERT_TRUE(f.counted);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(f.p[static_cast<std::size_t>(2 * c + 1)], 4.0 + c, 0.1) << c;
  double fr = 0, sd = 0;
  component_fraction(f, 2, fr, sd);
  EXPECT_NEAR(fr, 0.09 / 0.25, 4 * sd);
  EXPECT_GT(sd, 0.0);
}

// With two extra parameters the F distribution's tail has a closed form,
// P(F' >= F) = (1 + 2 F / d)^(-d / 2), d = n - k_big; the cases where
// nothing can be said give 1.
TEST(NestedFTest, TailOfTheFDistributionAndItsLimits) {
  const struct {
    const char* name;
    double chi_small, chi_big;
    int k_small, k_big, n;
    double p;  // < 0: from the closed form
  } cases[] = {
      {"small_improvement", 201.3, 198.7, 2, 4, 203, -1},
      {"clear_improvement", 260.4, 190.2, 2, 4, 200, -1},
      {"six_parameters", 140.0, 120.0, 4, 6, 66, -1},
      {"no_improvement", 198.7, 198.7, 2, 4, 203, 1.0},
      {"worse_fit", 190.0, 198.7, 2, 4, 203, 1.0},
      {"no_degrees_of_freedom", 10.0, 2.0, 2, 4, 4, 1.0},
      {"not_nested", 10.0, 2.0, 4, 4, 50, 1.0},
      {"perfect_fit", 10.0, 0.0, 2, 4, 50, 1.0},
      {"not_finite", std::numeric_limits<double>::infinity(), 2.0, 2, 4, 50, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int d = c.n - c.k_big;
    const double f = ((c.chi_small - c.chi_big) / 2) / (c.chi_big / d);
    const double want = c.p >= 0 ? c.p : std::pow(1.0 + 2.0 * f / d, -0.5 * d);
    EXPECT_NEAR(nested_f_probability(c.chi_small, c.k_small, c.chi_big, c.k_big, c.n), want, 1e-10 + 1e-8 * want);
    // A common scale of the SDs cancels.
    EXPECT_NEAR(nested_f_probability(4 * c.chi_small, c.k_small, 4 * c.chi_big, c.k_big, c.n), want,
                1e-10 + 1e-8 * want);
  }
}

}  // namespace

// Where the run's triplet term is uncertain, the count offers a fitted one
// beside every model (priors of offered_triplet_priors: 0.5 to 100 us, T up
// to 0.5). A dark state in the curve is then the factor, not a fast
// species; a curve without one keeps its count: the factor neither takes a
// real fast species a decade below the next nor adds a population.
struct offered_case {
  const char* name;
  species_model m;
  std::vector<double> truth;  // with T, xt last where the curve has a dark state
  bool dark_state;
  int count;
};
void PrintTo(const offered_case& c, std::ostream* os) { *os << c.name; }

const offered_case offered_cases[] = {
    {"one_species_with_a_dark_state", species_model::one_species, {0.25, 5.0, 0.2, 3.477}, true, 1},
    {"two_species_with_a_dark_state", species_model::two_species, {0.125, 4.7, 0.125, 5.7, 0.15, 3.301}, true, 2},
    {"one_species", species_model::one_species, {0.25, 5.0}, false, 1},
    {"two_species_a_decade_apart", species_model::two_species, {0.125, 4.5, 0.125, 5.5}, false, 2},
    {"a_fast_species_below_the_factors_range_end", species_model::two_species, {0.1, 4.3, 0.15, 5.5}, false, 2},
};

class OfferedTriplet : public ::testing::TestWithParam<offered_case> {};

TEST_P(OfferedTriplet, TheCountTakesADarkStateAsTheFactor) {
  const offered_case& c = GetParam();
  for (unsigned seed : {21u, 22u, 23u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    species_points sp = points(c.truth, c.m, 0.01, seed, c.dark_state);
    sp.fitted_triplet = false;
    ASSERT_TRUE(offered_triplet_priors(sp, 1e9));  // the lags are in ns
    species_count sc;
    count_species(sp, sc, true);
    EXPECT_TRUE(sc.triplet_offered);
    EXPECT_EQ(sc.count, c.count);
    EXPECT_GT(sc.count_probability, 0.75);
    double total = 0.0;
    for (const species_fit& f : sc.fits) {
      total += f.probability;
      EXPECT_GE(f.triplet_share, 0.0);
      EXPECT_LE(f.triplet_share, 1.0);
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    const species_fit& best = sc.fits[static_cast<std::size_t>(sc.best)];
    if (!c.dark_state) continue;
    ASSERT_TRUE(best.triplet) << model_key(best.model);
    const std::size_t k = static_cast<std::size_t>(best.k);
    EXPECT_NEAR(best.p[k - 2], c.truth[c.truth.size() - 2], 4 * best.sd[k - 2] + 0.02);
    EXPECT_NEAR(best.p[k - 1], c.truth.back(), 4 * best.sd[k - 1] + 0.1);
    EXPECT_GT(best.triplet_share, 0.9);
    EXPECT_LT(best.chisq / sp.n, 1.0 + 4.0 * std::sqrt(2.0 / sp.n));
    if (c.count == 1) {
      // Without the offer the dark state is a fast species on the prior's
      // end, left out, and the count falls to a broad population that fits
      // far worse.
      species_count plain;
      count_species(sp, plain);
      const species_fit& b = plain.fits[static_cast<std::size_t>(plain.best)];
      EXPECT_EQ(b.model, species_model::lognormal);
      EXPECT_GT(b.chisq / sp.n, 1.5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OfferedTriplet, ::testing::ValuesIn(offered_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A fitted factor whose time is not below half the fastest diffusion time
// has taken a diffusion decay: such a fit is not counted, one well below it is.
TEST(OfferedTriplet, AFactorOnTheDiffusionTimeIsNotCounted) {
  const struct {
    const char* name;
    double xt;
    bool drift;
  } cases[] = {{"a_tenth_of_the_diffusion_time", 3.0, false}, {"near_the_diffusion_time", 3.9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    species_points sp = points({0.25, 4.0, 0.3, c.xt}, species_model::one_species, 0.0, 0, true);
    sp.tlo = 2.5;
    sp.thi = 4.5;
    species_quadrature(sp);
    species_fit f;
    fit_species_model(sp, species_model::one_species, f);
    ASSERT_TRUE(f.fitted);
    EXPECT_TRUE(f.triplet);
    EXPECT_NEAR(f.p[3], c.xt, 1e-3);
    EXPECT_EQ(f.drift, c.drift);
    EXPECT_EQ(f.counted, !c.drift);
  }
}

// The factor is offered only where enough lags lie below its range's end.
TEST(OfferedTriplet, PriorsNeedLagsBelowTheRangesEnd) {
  species_points sp = points({0.25, 5.0}, species_model::one_species, 0.0, 0);
  // In ns the lags from 1 us give many points below 100 us; read as s, none.
  EXPECT_FALSE(offered_triplet_priors(sp, 1.0));
  EXPECT_EQ(sp.trip_hi, 1.0);  // unchanged
  ASSERT_TRUE(offered_triplet_priors(sp, 1e9));
  EXPECT_NEAR(sp.tlo, std::log10(500.0), 1e-12);
  EXPECT_NEAR(sp.thi, 5.0, 1e-12);
  EXPECT_EQ(sp.trip_hi, 0.5);
}
