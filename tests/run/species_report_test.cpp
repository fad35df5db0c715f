// The species count's console text and .SPC file from hand-made fits: the
// table, the sentence of the most probable model, a model without a fit,
// and the file's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "run/answer_report.h"
#include "run/species_report.h"

namespace {

species_points grid_only() {
  species_points sp;
  sp.n = 100;
  sp.xlo = 3.0;
  sp.xhi = 10.0;
  sp.gmax = 0.25;
  return sp;
}

// One species most probable (ln Z 0), one log-normal 12 below, two species
// not fitted, two log-normals 2.5 below, three species fitted but on a
// bound (left out of the count).
species_count made_up() {
  species_count sc;
  sc.n = 100;
  const double lnz[5] = {0.0, 0.0, -12.0, -2.5, 1.0};
  for (int i = 0; i < species_model_count; ++i) {
    species_fit& f = sc.fits[static_cast<std::size_t>(i)];
    f.model = static_cast<species_model>(i);
    f.k = parameter_count(f.model);
    f.fitted = i != 1;
    f.counted = f.fitted && f.model != species_model::three_species;
    f.on_bound = f.fitted && !f.counted;
    f.chisq = 104.5 + i;
    f.log_evidence = f.fitted ? lnz[i] : -std::numeric_limits<double>::infinity();
    for (int j = 0; j < f.k; ++j) {
      f.p[static_cast<std::size_t>(j)] = kind_of_parameter(f.model, j) == parameter_kind::amplitude ? 0.25
                                         : kind_of_parameter(f.model, j) == parameter_kind::log_tau  ? 5.0
                                                                                                     : 0.125;
      f.sd[static_cast<std::size_t>(j)] = 0.0625;
    }
  }
  double total = 0.0;
  for (const species_fit& f : sc.fits) total += f.counted ? std::exp(f.log_evidence) : 0.0;
  for (species_fit& f : sc.fits) f.probability = f.counted ? std::exp(f.log_evidence) / total : 0.0;
  sc.best = 0;
  sc.count = 1;
  sc.count_probability = sc.fits[0].probability + sc.fits[2].probability;
  return sc;
}

TEST(SpeciesReport, ConsoleTable) {
  const std::string got = format_species_count(grid_only(), made_up(), "X.SPC", "ns");
  EXPECT_EQ(got,
            "\n Species count from parametric fits (the same points and weights)\n"
            "  model              chisq/pt  ln evidence  probability\n"
            "  one species          1.0450          0.0       0.9241\n"
            "  two species        (no fit)\n"
            "  one log-normal       1.0650        -12.0       0.0000\n"
            "  two log-normals      1.0750         -2.5       0.0759\n"
            "  three species        1.0850          1.0       0.0000  left out: on a bound\n"
            " Left out of the count, fits the data do not fix inside their priors: three\n"
            " species (a parameter ends on its prior's bound).\n"
            " Most probable: one species (amplitude 0.25 +- 0.062, tau 100 us (sd 0.062\n"
            " decades)), 12.2 times more probable than two log-normals.\n"
            " Flat priors: amplitude 0 to 0.5, tau 1.00 us to 10.0 s, width 0.02 to 1\n"
            " decades. All fits: X.SPC\n");
  for (std::size_t at = 0, next; (next = got.find('\n', at)) != std::string::npos; at = next + 1)
    EXPECT_LE(next - at, 80u) << got.substr(at, next - at);
}

// Where no record states the unit, the grid's numbers, and the text says so.
TEST(SpeciesReport, TimesWithoutAStatedUnitAreTheGridsNumbers) {
  std::string flat = format_species_count(grid_only(), made_up(), "X.SPC", "");
  for (std::size_t at; (at = flat.find("\n ")) != std::string::npos;) flat.replace(at, 2, " ");
  EXPECT_NE(flat.find("tau 1e+05 (sd 0.062 decades)"), std::string::npos) << flat;
  EXPECT_NE(flat.find("tau 1e+03 to 1e+10,"), std::string::npos) << flat;
  EXPECT_NE(flat.find("No record states the time unit: times are the data file's numbers."), std::string::npos)
      << flat;
}

TEST(SpeciesReport, FarMoreProbableIsCapped) {
  species_count sc = made_up();
  sc.fits[3].log_evidence = -30.0;  // the runner-up is now one log-normal, 12 below: e^12 > 10000
  const std::string got = format_species_count(grid_only(), sc, "X.SPC", "ns");
  std::string flat = got;  // the sentence as one line
  for (std::size_t at; (at = flat.find("\n ")) != std::string::npos;) flat.replace(at, 2, " ");
  EXPECT_NE(flat.find(" more than 10000 times more probable than one log-normal. Flat"), std::string::npos) << got;
}

TEST(SpeciesReport, NothingFitted) {
  species_count sc;
  sc.n = 100;
  for (int i = 0; i < species_model_count; ++i)
    sc.fits[static_cast<std::size_t>(i)].model = static_cast<species_model>(i);
  const std::string got = format_species_count(grid_only(), sc, "X.SPC", "ns");
  EXPECT_NE(got.find("  three species      (no fit)\n No model could be fitted inside its priors: no species count.\n"),
            std::string::npos)
      << got;
}

TEST(SpeciesReport, FileRows) {
  const std::string got = format_species_file(grid_only(), made_up());
  EXPECT_EQ(got,
            "count\t1\t0.924142\n"
            "best\tone_species\n"
            "points\t100\n"
            "priors\tamplitude\t0\t0.5\tlog10_tau\t3\t10\twidth\t0.02\t1\n"
            "one_species\t2\t104.5\t0\t0.924137\tamplitude\t0.25\t0.0625\tlog10_tau\t5\t0.0625\n"
            "two_species\t4\tnan\tnan\t0\tamplitude\tnan\tnan\tlog10_tau\tnan\tnan\tamplitude\tnan\tnan"
            "\tlog10_tau\tnan\tnan\n"
            "one_lognormal\t3\t106.5\t-12\t5.67809e-06\tamplitude\t0.25\t0.0625\tlog10_tau\t5\t0.0625"
            "\twidth\t0.125\t0.0625\n"
            "two_lognormals\t6\t107.5\t-2.5\t0.0758577\tamplitude\t0.25\t0.0625\tlog10_tau\t5\t0.0625"
            "\twidth\t0.125\t0.0625\tamplitude\t0.25\t0.0625\tlog10_tau\t5\t0.0625\twidth\t0.125\t0.0625\n"
            "three_species\t6\t108.5\t1\t0\tamplitude\t0.25\t0.0625\tlog10_tau\t5\t0.0625\tamplitude\t0.25\t0.0625"
            "\tlog10_tau\t5\t0.0625\tamplitude\t0.25\t0.0625\tlog10_tau\t5\t0.0625\n");
}

// The report takes the count either from the run (species_summary) or from
// the .SPC file (parse_species_file): both must give the same table.
TEST(SpeciesReport, TheFileReadsBackAsTheRunsSummary) {
  const report_species run = species_summary(made_up());
  report_species file;
  std::string error;
  ASSERT_TRUE(parse_species_file(format_species_file(grid_only(), made_up()), file, error)) << error;
  EXPECT_EQ(run.count, 1);
  EXPECT_EQ(file.count, 1);
  EXPECT_NEAR(file.probability, run.probability, 1e-6);
  EXPECT_EQ(file.best, "one_species");
  EXPECT_EQ(run.best, "one_species");
  ASSERT_EQ(file.models.size(), run.models.size());
  for (std::size_t i = 0; i < run.models.size(); ++i) {
    const report_model &a = run.models[i], &b = file.models[i];
    EXPECT_EQ(a.key, b.key);
    ASSERT_EQ(a.parameters.size(), b.parameters.size()) << a.key;
    for (const auto& [x, y] : {std::pair{a.chi2_per_point, b.chi2_per_point}, {a.ln_evidence, b.ln_evidence},
                               {a.probability, b.probability}})
      EXPECT_TRUE(std::isnan(x) ? std::isnan(y) : std::fabs(x - y) <= 1e-6 * (1 + std::fabs(x))) << a.key;
    for (std::size_t j = 0; j < a.parameters.size(); ++j) {
      EXPECT_EQ(a.parameters[j].name, b.parameters[j].name);
      EXPECT_EQ(std::isnan(a.parameters[j].sd), std::isnan(b.parameters[j].sd));
    }
  }
  EXPECT_DOUBLE_EQ(run.models[0].chi2_per_point, 1.045);
  EXPECT_TRUE(std::isnan(run.models[1].ln_evidence));  // not fitted
  EXPECT_EQ(run.models[3].parameters[2].name, "width");
}

// A count that offered the triplet term: the models that keep it carry its
// two parameters last (three species: 8 in all, the most a row holds), the
// priors row its ranges, and the answer read back takes each reading's term
// from its model's row.
TEST(SpeciesReport, AnOfferedTripletTermReadsBack) {
  species_points sp = grid_only();
  sp.tlo = 2.699, sp.thi = 5.0, sp.trip_hi = 0.5;
  species_count sc = made_up();
  sc.triplet_offered = true;
  species_fit& three = sc.fits[static_cast<std::size_t>(species_model::three_species)];
  three.triplet = true;
  three.counted = true, three.on_bound = false;
  three.k = parameter_count(three.model) + fitted_triplet_parameters;
  three.p[6] = 0.22, three.sd[6] = 0.05, three.p[7] = 2.9, three.sd[7] = 0.2;
  const std::string text = format_species_file(sp, sc);
  EXPECT_NE(text.find("\twidth\t0.02\t1\ttriplet_fraction\t0\t0.5\tlog10_tautrip\t2.699\t5\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\ttriplet_fraction\t0.22\t0.05\tlog10_tautrip\t2.9\t0.2\n"), std::string::npos) << text;
  EXPECT_NE(format_species_count(sp, sc, "X.SPC", "ns").find("with triplet"), std::string::npos);
  report_answer a;
  a.readings = {{"one_species", 0.9, {{"species", true, 5.0, 0.01, 1.0, 0.0, 0, 0}}},
                {"three_species", 0.1, {{"species", true, 4.0, 0.1, 0.3, 0.1, 0, 0}}}};
  report_species file;
  report_answer b;
  bool has = false;
  std::string error;
  ASSERT_TRUE(parse_species_file(text + format_answer_rows(a), file, error, &b, &has)) << error;
  ASSERT_EQ(file.models.size(), 5u);
  EXPECT_EQ(file.models[4].parameters.size(), 8u);
  ASSERT_EQ(b.readings.size(), 2u);
  EXPECT_EQ(b.readings[0].trip, 0.0);
  EXPECT_DOUBLE_EQ(b.readings[1].trip, 0.22);
  EXPECT_DOUBLE_EQ(b.readings[1].log_tautrip, 2.9);
}

// The answer's rows after the models read back as the answer.
TEST(SpeciesReport, TheAnswerRowsReadBack) {
  report_answer a;
  a.decided = false;
  a.leading = 2;
  a.count = 1;
  a.count_probability = 0.97;
  a.count_decided = true;
  a.readings = {{"one_species", 0.8, {{"species", true, 4.99, 0.006, 1.0, 0.0, 0.0, 0.0}}},
                {"one_lognormal", 0.17, {{"broad", true, 4.98, 0.011, 1.0, 0.0, 0.11, 0.04}}},
                {"two_species", 0.03, {{"species", true, 4.5, 0.1, 0.4, 0.1, 0, 0}, {"species", true, 5.2, 0.1, 0.6, 0.1, 0, 0}}}};
  a.edges = {{"fast", false, std::nan(""), std::nan(""), 0.095, 0.02, 0, 0},
             {"photophysics", true, 3.4, 0.2, 0.2, 0.03, 0, 0},
             {"slow", true, 8.5, 0.2, 0.1, 0.01, 0, 0}};
  const std::string text = format_species_file(grid_only(), made_up()) + format_answer_rows(a);
  report_species sc;
  report_answer b;
  bool has = false;
  std::string error;
  ASSERT_TRUE(parse_species_file(text, sc, error, &b, &has)) << error;
  EXPECT_TRUE(has);
  EXPECT_EQ(b.decided, a.decided);
  EXPECT_EQ(b.leading, 2);
  EXPECT_EQ(b.count, 1);
  EXPECT_DOUBLE_EQ(b.count_probability, 0.97);
  EXPECT_TRUE(b.count_decided);
  ASSERT_EQ(b.readings.size(), 3u);
  EXPECT_EQ(b.readings[1].model, "one_lognormal");
  ASSERT_EQ(b.readings[2].populations.size(), 2u);
  EXPECT_DOUBLE_EQ(b.readings[2].populations[1].x, 5.2);
  EXPECT_DOUBLE_EQ(b.readings[1].populations[0].width, 0.11);
  ASSERT_EQ(b.edges.size(), 3u);
  EXPECT_FALSE(b.edges[0].estimated);
  EXPECT_TRUE(std::isnan(b.edges[0].x));
  EXPECT_EQ(b.edges[1].kind, "photophysics");
  EXPECT_DOUBLE_EQ(b.edges[1].x, 3.4);
  EXPECT_DOUBLE_EQ(b.edges[2].x, 8.5);
  // A file of a run before the answer has none.
  ASSERT_TRUE(parse_species_file(format_species_file(grid_only(), made_up()), sc, error, &b, &has)) << error;
  EXPECT_FALSE(has);
  // Damaged answer rows are refused, with the line.
  const std::string models = format_species_file(grid_only(), made_up());
  const struct {
    const char* rows;
    const char* why;
  } bad[] = {
      {"reading\tone_species\t1\n", "an answer row missing"},
      {"answer\t1\t1\t1\t1\t1\t0\nanswer\t1\t1\t1\t1\t1\t0\n", "a second answer row"},
      {"answer\t2\t1\t1\t1\t1\t0\n", "a damaged answer row"},
      {"answer\t1\t1\t1\t1\t1\t0\npopulation\t1\tspecies\t5\t0\t1\t0\t0\t0\n",
       "a population row without its reading"},
      {"answer\t1\t1\t1\t1\t1\t0\npopulation\t0\tspecies\t5\t0\t1\t0\t0\t0\n",
       "a population row without its reading"},
      {"answer\t1\t1\t1\t1\t1\t0\nedge\tmiddle\t1\t5\t0\t1\t0\n", "a damaged edge row"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.rows);
    EXPECT_FALSE(parse_species_file(models + c.rows, sc, error, &b, &has));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
}

TEST(SpeciesReport, DamagedFilesAreRefused) {
  const std::string good = format_species_file(grid_only(), made_up());
  const std::string head = "count\t1\t0.9\nbest\tone_species\npoints\t100\npriors\n";
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {good.substr(0, good.find("one_species\t2")), "no model row"},
      {"count\tone\t0.9\n" + good.substr(good.find("best")), "line 1: no count"},
      {"count\t1\t0.9\npoints\t100\n", "line 2: no best model"},
      {"count\t1\t0.9\nbest\tx\npoints\t0\npriors\n", "line 3: no number of points"},
      {head + "one_species\t2\t104.5\t0\t1\tamplitude\t0.25\t0.06\n", "line 5: not a model row"},
      {head + "one_species\t1\t104.5\tzero\t1\tamplitude\t0.25\t0.06\n", "line 5: a number of the model is damaged"},
      {head + "one_species\t1\t104.5\t0\t1\tamplitude\t0.2x\t0.06\n", "line 5: a parameter is damaged"},
      // numbers that do not convert to the count's int, and names that are empty
      {"count\t-1\t0.9\n" + good.substr(good.find("best")), "line 1: the count is not a whole number 0 .. 3"},
      {"count\t1e10\t0.9\n" + good.substr(good.find("best")), "line 1: the count is not a whole number 0 .. 3"},
      {"count\tnan\t0.9\n" + good.substr(good.find("best")), "line 1: the count is not a whole number 0 .. 3"},
      {"count\t1.5\t0.9\n" + good.substr(good.find("best")), "line 1: the count is not a whole number 0 .. 3"},
      {"count\t1\t2\n" + good.substr(good.find("best")), "line 1: the count's probability is not in 0 .. 1"},
      {"count\t1\t0.9\nbest\t\n" + good.substr(good.find("points")), "line 2: the best model has no name"},
      {"count\t1\t0.9\nbest\tx\npoints\t1e10\npriors\n", "line 3: no number of points"},
      {head + "one_species\t1e10\t104.5\t0\t1\n", "line 5: not a model row"},
      {head + "\t1\t104.5\t0\t1\tamplitude\t0.25\t0.06\n", "line 5: the model has no name"},
      {head + "one_species\t1\t104.5\t0\t1\t\t0.25\t0.06\n", "line 5: a parameter has no name"},
      // cut off: in the last number (no final line break), or before a model row
      {good.substr(0, good.size() - 3), "line 9: the row is cut off (no line break at its end)"},
      {good.substr(0, good.find("two_lognormals")), "line 7: expected 5 model rows, found 3"},
  };
  for (const auto& c : cases) {
    report_species out;
    std::string error;
    EXPECT_FALSE(parse_species_file(c.text, out, error)) << c.why;
    EXPECT_EQ(error, c.why);
  }
}

}  // namespace
