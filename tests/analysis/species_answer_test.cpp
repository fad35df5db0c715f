// The decision rule of the run's answer on hand-made counts: decided two,
// decided one broad, undecided, a number decided with its kind open, a
// population beyond the grid, a fit on its bound left out, a richer fit
// that keeps a simpler answer open, rivals the data do or do not exclude,
// a less probable number decided where it excludes the others;
// the edge rows of a table; the separation of two readings on real points.
#include "analysis/species_answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

species_points grid() {
  species_points sp;
  sp.xlo = 3.0, sp.xhi = 7.0, sp.reach = edge_reach;
  return sp;
}

struct fit_spec {
  species_model m;
  double probability;
  std::vector<double> p;
  double chisq = 100;
  bool counted = true;
  double separation = 1e3;  // of the held reading's model from this one's curve: far apart unless told
  double back_separation = std::nan("");  // of the open number's reading's model from this one's curve: not measured unless told
};

species_count count_of(const std::vector<fit_spec>& specs) {
  species_count sc;
  for (int i = 0; i < species_model_count; ++i) {
    species_fit& f = sc.fits[static_cast<std::size_t>(i)];
    f.model = static_cast<species_model>(i);
    f.k = parameter_count(f.model);
  }
  for (const fit_spec& s : specs) {
    species_fit& f = sc.fits[static_cast<std::size_t>(s.m)];
    f.fitted = true;
    f.counted = s.counted;
    f.on_bound = !s.counted;
    f.probability = s.counted ? s.probability : 0.0;
    f.chisq = s.chisq;
    for (int j = 0; j < f.k; ++j) {
      f.p[static_cast<std::size_t>(j)] = s.p[static_cast<std::size_t>(j)];
      f.sd[static_cast<std::size_t>(j)] = 0.01;
      f.cov[static_cast<std::size_t>(j * species_max_parameters + j)] = 1e-4;
    }
  }
  return sc;
}

struct decision_case {
  const char* name;
  std::vector<fit_spec> fits;
  bool decided, count_decided;
  int count;
  std::vector<population_kind> kinds;  // of the populations the tables follow (none: null)
  std::vector<double> x;               // their log10 tau
  int leading;
  std::vector<population_kind> edges;
  double fast_x = std::nan("");  // photophysics below it (a run without a triplet term)
};
void PrintTo(const decision_case& c, std::ostream* os) { *os << c.name; }

using pk = population_kind;
const decision_case decision_cases[] = {
    {"decided_two",
     {{species_model::two_species, 0.99, {0.1, 4.0, 0.1, 5.0}}, {species_model::two_lognormals, 0.01, {0.1, 4, 0.1, 0.1, 5, 0.1}}},
     true, true, 2, {pk::species, pk::species}, {4.0, 5.0}, 1, {}},
    {"decided_one_broad",
     {{species_model::lognormal, 0.97, {0.25, 5.0, 0.4}}, {species_model::two_species, 0.03, {0.1, 4.6, 0.1, 5.4}}},
     true, true, 1, {pk::broad}, {5.0}, 1, {}},
    {"undecided_two_or_one_broad",
     {{species_model::two_species, 0.6, {0.1, 4.6, 0.1, 5.3}},
      {species_model::lognormal, 0.4, {0.25, 5.0, 0.35}, 100.0, true, 1.5}},
     false, false, 2, {}, {}, 2, {}},
    {"one_population_of_open_kind",
     {{species_model::one_species, 0.8, {0.25, 5.0}}, {species_model::lognormal, 0.2, {0.25, 5.0, 0.1}}},
     false, true, 1, {pk::species}, {5.0}, 2, {}},
    {"beyond_the_grid",
     {{species_model::two_species, 0.99, {0.1, 4.5, 0.1, 7.5}}, {species_model::one_species, 0.01, {0.2, 5.0}}},
     true, true, 1, {pk::species}, {4.5}, 1, {pk::edge_slow}},
    {"only_beyond_the_grid",
     {{species_model::one_species, 0.99, {0.25, 2.6}}, {species_model::lognormal, 0.01, {0.25, 3.1, 0.3}}},
     true, true, 0, {}, {}, 1, {pk::edge_fast}},
    {"a_fit_on_its_bound_is_left_out",
     {{species_model::one_species, 0.9, {0.25, 5.0}},
      {species_model::two_species, 0.0, {0.25, 5.0, 0.0, 7.0}, 90.0, false},
      {species_model::lognormal, 0.1, {0.25, 5.0, 0.05}}},
     false, true, 1, {pk::species}, {5.0}, 2, {}},
    {"a_richer_fit_keeps_it_open",
     {{species_model::two_species, 0.99, {0.1, 4.0, 0.1, 5.0}, 180.0},
      {species_model::three_species, 0.01, {0.1, 4.0, 0.05, 4.8, 0.05, 5.3}, 165.0}},
     false, false, 2, {}, {}, 2, {}},
    // One broad population of 0.36 decades or two species a factor 5 apart,
    // their curves a chi-square of 1.2 apart: the data gained 0.5 by the
    // second species where 2.2 +- 2.6 was due, so two are not excluded,
    // although the evidence gives one broad 0.96.
    {"a_close_rival_keeps_it_open",
     {{species_model::lognormal, 0.96, {0.25, 5.65, 0.36}, 184.2},
      {species_model::two_species, 0.04, {0.14, 5.35, 0.11, 6.04}, 183.7, true, 1.2}},
     false, false, 1, {}, {}, 2, {}},
    // Two species fit 25 better than one broad population, which two would
    // have mimicked to within 2: the broad reading is excluded, and the
    // number holds at 0.7 (the kind at 0.95 only would decide the model).
    {"a_far_rival_is_excluded",
     {{species_model::two_species, 0.7, {0.1, 5.0, 0.1, 6.0}, 150.0},
      {species_model::lognormal, 0.3, {0.25, 5.5, 0.45}, 175.0, true, 2.0}},
     false, true, 2, {pk::species, pk::species}, {5.0, 6.0}, 2, {}},
    // Near the exclusion level: one broad population 8 apart from two
    // species would leave the data a gain of 7 +- 5.83 (lambda + dk,
    // sqrt(4 lambda + 2)). A broad fit 3.6 worse falls 1.82 sd short,
    // within 2 sd, and stays open; 5.83 worse falls 2.2 sd short and is
    // excluded.
    {"a_rival_within_2_sd_stays_open",
     {{species_model::two_species, 0.8, {0.1, 5.0, 0.1, 6.0}, 150.0},
      {species_model::lognormal, 0.2, {0.25, 5.5, 0.45}, 153.6, true, 8.0}},
     false, false, 2, {}, {}, 2, {}},
    {"a_rival_beyond_2_sd_is_excluded",
     {{species_model::two_species, 0.8, {0.1, 5.0, 0.1, 6.0}, 150.0},
      {species_model::lognormal, 0.2, {0.25, 5.5, 0.45}, 155.83, true, 8.0}},
     false, true, 2, {pk::species, pk::species}, {5.0, 6.0}, 2, {}},
    // A rival of probability below check_floor is not tested.
    {"a_rival_of_tiny_probability_is_not_tested",
     {{species_model::lognormal, 0.995, {0.25, 5.0, 0.4}, 184.0},
      {species_model::two_species, 0.005, {0.1, 4.6, 0.1, 5.4}, 183.0, true, 1.0}},
     true, true, 1, {pk::broad}, {5.0}, 1, {}},
    // Every rival excluded, but no number holds number_level.
    {"no_number_holds_a_majority",
     {{species_model::one_species, 0.45, {0.25, 5.0}},
      {species_model::two_species, 0.35, {0.1, 4.0, 0.1, 6.0}},
      {species_model::three_species, 0.2, {0.1, 4.0, 0.05, 5.0, 0.05, 6.0}}},
     false, false, 1, {}, {}, 3, {}},
    // A dark state at 2 us in a run without a triplet term: not a species,
    // so two species of which it is one are one population, as is one
    // species alone; with a triplet term (no fast_x) the same fits are two.
    {"a_fast_population_without_a_triplet_is_photophysics",
     {{species_model::two_species, 0.97, {0.05, 3.3, 0.2, 5.0}}, {species_model::one_species, 0.03, {0.25, 5.0}}},
     true, true, 1, {pk::species}, {5.0}, 1, {pk::photophysics}, 4.0},
    {"with_a_triplet_term_it_is_a_species",
     {{species_model::two_species, 0.97, {0.05, 3.3, 0.2, 5.0}}, {species_model::one_species, 0.03, {0.25, 5.0}}},
     true, true, 2, {pk::species, pk::species}, {3.3, 5.0}, 1, {}},
    // A rival whose separation could not be measured is not excluded.
    {"an_unmeasured_rival_is_not_excluded",
     {{species_model::two_species, 0.9, {0.1, 4.0, 0.1, 5.0}, 150.0},
      {species_model::lognormal, 0.1, {0.25, 4.5, 0.45}, 175.0, true, std::nan("")}},
     false, false, 2, {}, {}, 2, {}},
    // Decided the other way. One broad population leads on the evidence,
    // but two species fit 25 better (a likelihood-ratio test alone would
    // call that significant) and cannot be excluded from it; the broad
    // curve two species mimic to within 2, so the broad reading is
    // excluded and two populations are decided, the kind not.
    {"the_less_probable_number_excludes_the_other",
     {{species_model::lognormal, 0.9, {0.25, 5.5, 0.45}, 175.0, true, 2.0, 2.0},
      {species_model::two_species, 0.1, {0.1, 5.0, 0.1, 6.0}, 150.0, true, 20.0, 2.0}},
     false, true, 2, {pk::species, pk::species}, {5.0, 6.0}, 2, {}},
    // So too where the broad reading holds answer_level: its model is not
    // the answer's.
    {"a_model_of_the_excluded_number_is_not_decided",
     {{species_model::lognormal, 0.96, {0.25, 5.5, 0.45}, 175.0, true, 2.0, 2.0},
      {species_model::two_species, 0.04, {0.1, 5.0, 0.1, 6.0}, 150.0, true, 20.0, 2.0}},
     false, true, 2, {pk::species, pk::species}, {5.0, 6.0}, 2, {}},
    // The answer's edges are those of the reading decided the other way:
    // the fast one of three species, not the slow one of the lead.
    {"the_other_way_takes_its_readings_edges",
     {{species_model::two_species, 0.9, {0.1, 5.5, 0.1, 7.5}, 175.0, true, 2.0, 2.0},
      {species_model::three_species, 0.1, {0.1, 5.0, 0.1, 6.0, 0.05, 2.5}, 150.0, true, 20.0, 2.0}},
     false, true, 2, {pk::species, pk::species}, {5.0, 6.0}, 2, {pk::edge_fast}},
    // The same readings a chi-square of 1 apart both ways: neither excludes
    // the other (the data cannot tell).
    {"neither_excludes_the_other",
     {{species_model::lognormal, 0.7, {0.25, 5.5, 0.36}, 184.2, true, 1.0, 1.0},
      {species_model::two_species, 0.3, {0.14, 5.2, 0.11, 5.9}, 183.7, true, 1.2, 1.2}},
     false, false, 1, {}, {}, 2, {}},
    // Two species exclude one broad population, but a third reading of yet
    // another number (three species) is open against them.
    {"the_other_way_leaves_a_third_number_open",
     {{species_model::lognormal, 0.8, {0.25, 5.5, 0.45}, 175.0, true, 2.0, 2.0},
      {species_model::two_species, 0.15, {0.1, 5.0, 0.1, 6.0}, 150.0, true, 20.0, 2.0},
      {species_model::three_species, 0.05, {0.1, 5.0, 0.05, 5.7, 0.05, 6.1}, 149.0, true, 1e3, 0.5}},
     false, false, 1, {}, {}, 3, {}},
    // Rivals of two numbers are open against the most probable: no number
    // is decided the other way.
    {"two_open_numbers_decide_nothing",
     {{species_model::lognormal, 0.6, {0.25, 5.5, 0.45}, 175.0, true, 2.0, 2.0},
      {species_model::two_species, 0.25, {0.1, 5.0, 0.1, 6.0}, 172.0, true, 3.0, 2.0},
      {species_model::three_species, 0.15, {0.1, 5.0, 0.05, 5.7, 0.05, 6.1}, 171.0, true, 3.0, 2.0}},
     false, false, 1, {}, {}, 3, {}},
    // The less probable number excludes the other, but a model of still
    // more components fits it significantly better: nothing is decided.
    {"the_other_way_is_kept_open_by_a_richer_fit",
     {{species_model::lognormal, 0.9, {0.25, 5.5, 0.45}, 175.0, true, 2.0, 2.0},
      {species_model::two_species, 0.095, {0.1, 5.0, 0.1, 6.0}, 150.0, true, 20.0, 2.0},
      {species_model::three_species, 0.005, {0.1, 5.0, 0.05, 5.7, 0.05, 6.1}, 135.0, true, 1e3, 1e3}},
     false, false, 1, {}, {}, 3, {}},
};

class Decision : public ::testing::TestWithParam<decision_case> {};

TEST_P(Decision, TheRuleGivesTheAnswerAndWhatTheTablesFollow) {
  const decision_case& c = GetParam();
  const species_points sp = grid();
  species_answer a;
  answer_readings(sp, count_of(c.fits), a, c.fast_x);
  for (answer_reading& r : a.readings)
    for (const fit_spec& f : c.fits)
      if (f.m == r.model) r.separation = f.separation, r.back_separation = f.back_separation;
  decide_readings(a);
  ASSERT_TRUE(a.any);
  EXPECT_EQ(a.decided, c.decided);
  EXPECT_EQ(a.count_decided, c.count_decided);
  EXPECT_EQ(a.count, c.count);
  EXPECT_EQ(a.leading, c.leading);
  for (const answer_reading& r : a.readings) EXPECT_GT(r.probability, 0.0) << "a reading not counted";
  const std::vector<answer_population>* follow = answer_populations(a);
  if (c.kinds.empty()) {
    EXPECT_EQ(follow, nullptr);
  } else {
    ASSERT_NE(follow, nullptr);
    ASSERT_EQ(follow->size(), c.kinds.size());
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ((*follow)[i].kind, c.kinds[i]) << i;
      EXPECT_DOUBLE_EQ((*follow)[i].x, c.x[i]) << i;
    }
  }
  ASSERT_EQ(a.edges.size(), c.edges.size());
  for (std::size_t i = 0; i < c.edges.size(); ++i) {
    EXPECT_EQ(a.edges[i].kind, c.edges[i]);
    EXPECT_TRUE(a.edges[i].estimated);
    if (c.edges[i] == pk::photophysics)
      EXPECT_LT(a.edges[i].x, c.fast_x);
    else
      EXPECT_TRUE(a.edges[i].x < sp.xlo || a.edges[i].x > sp.xhi);  // the fit's own estimate, beyond the grid
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Decision, ::testing::ValuesIn(decision_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decision, NothingCountedIsNoAnswer) {
  species_answer a;
  decide_answer(grid(), count_of({{species_model::one_species, 0.0, {0.25, 5.0}, 100.0, false}}), a);
  EXPECT_FALSE(a.any);
  EXPECT_FALSE(a.decided);
  EXPECT_TRUE(a.readings.empty());
  EXPECT_EQ(answer_populations(a), nullptr);
}

// Fractions are amplitude shares; with independent amplitudes of sd s the
// delta method gives sd(f1) = s sqrt(A2^2 + A1^2) / (A1 + A2)^2.
TEST(Decision, FractionsAndTheirSd) {
  answer_reading r;
  const species_count sc = count_of({{species_model::two_species, 1.0, {0.15, 4.0, 0.05, 5.0}}});
  model_reading(grid(), sc.fits[static_cast<std::size_t>(species_model::two_species)], r);
  ASSERT_EQ(r.populations.size(), 2u);
  EXPECT_DOUBLE_EQ(r.populations[0].fraction, 0.75);
  EXPECT_DOUBLE_EQ(r.populations[1].fraction, 0.25);
  EXPECT_NEAR(r.populations[0].fraction_sd, 0.01 * std::sqrt(0.05 * 0.05 + 0.15 * 0.15) / 0.04, 1e-12);
  EXPECT_NEAR(r.populations[1].fraction_sd, r.populations[0].fraction_sd, 1e-12);
}

// Edge rows of a table join the answer's edges on a side it has none on,
// with the table's fraction and no estimate; a side the fit places keeps
// the fit's.
TEST(Decision, EdgeRowsOfATableJoinTheAnswer) {
  species_answer a;
  decide_answer(grid(), count_of({{species_model::two_species, 1.0, {0.1, 4.5, 0.1, 7.4}}}), a);
  maxent_stats st;
  st.alpha_found = true;
  st.npeaks = 3;
  st.peaks = obvec<peak_stat>(1, 3);
  st.peaks[1].kind = peak_kind::edge_fast, st.peaks[1].fraction = 0.08, st.peaks[1].fraction_sd = 0.02;
  st.peaks[2].kind = peak_kind::species;
  st.peaks[3].kind = peak_kind::edge_slow, st.peaks[3].fraction = 0.4;
  add_table_edges(st, a);
  ASSERT_EQ(a.edges.size(), 2u);
  EXPECT_EQ(a.edges[0].kind, population_kind::edge_fast);
  EXPECT_FALSE(a.edges[0].estimated);
  EXPECT_DOUBLE_EQ(a.edges[0].fraction, 0.08);
  EXPECT_TRUE(std::isnan(a.edges[0].x));
  EXPECT_EQ(a.edges[1].kind, population_kind::edge_slow);
  EXPECT_TRUE(a.edges[1].estimated);
  EXPECT_DOUBLE_EQ(a.edges[1].x, 7.4);
}

// The separation on real points: a reading lies at 0 from itself, a
// distinct one well away, and the separation grows with the weights as the
// chi-square does (four times the weights: four times the separation).
species_points lag_points(double weight) {
  species_points sp;
  sp.n = 60;
  sp.t = dvector(1, sp.n);
  sp.d = dvector(1, sp.n);
  sp.w = dvector(1, sp.n);
  for (int i = 1; i <= sp.n; ++i) {
    sp.t[i] = std::pow(10.0, 3.0 + 7.0 * (i - 1) / (sp.n - 1));  // 1 us .. 10 s in ns
    sp.d[i] = 0.25;
    sp.w[i] = weight;
  }
  sp.model = fcs_constants{0.2f, 0.0f, 1.0f};
  sp.xlo = 3.0, sp.xhi = 10.0, sp.reach = edge_reach;
  species_quadrature(sp);
  return sp;
}

TEST(Separation, ZeroFromItselfAndScalingWithTheWeights) {
  species_fit two;
  two.model = species_model::two_species;
  two.k = parameter_count(two.model);
  two.fitted = true;
  const double p[] = {0.125, 4.0, 0.125, 6.0};
  std::copy(p, p + two.k, two.p.begin());
  const species_points light = lag_points(1e4), heavy = lag_points(4e4);
  EXPECT_LT(reading_separation(light, species_model::two_species, two), 1e-6);
  const double apart = reading_separation(light, species_model::one_species, two);
  EXPECT_GT(apart, 10.0);
  EXPECT_NEAR(reading_separation(heavy, species_model::one_species, two), 4.0 * apart, 0.01 * apart);
  EXPECT_TRUE(std::isnan(reading_separation(grid(), species_model::one_species, two))) << "no points";
}

}  // namespace
