// From a correlator or fitter file to a finished analysis, with the two
// commands a new user types: korvel-import --out run1 FILE && cd run1 &&
// korvel (here --batch: no key waits, no window). The analysis must end as
// a complete run does ("DONE", exit status 1) and fit its data: the best
// stored cycle's chi-square per point, from the result file's "chi-square:"
// row, below 2. Then an --each tree through korvel-batch, replaced by
// --force.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

struct e2e_case {
  const char* name;
  const char* sample;  // under tests/data/formats
  const char* args;    // options beyond --out
};
void PrintTo(const e2e_case& c, std::ostream* os) { *os << c.name; }

const e2e_case e2e_cases[] = {
    {"pycorrfit_sd_from_the_file", "pycorrfit-csv/PyCorrFit_CC_A488_withVariance.csv", ""},
    {"pycorrfit_sd_estimated", "pycorrfit-csv/PyCorrFit_CC_A488_withTrace.csv", ""},
    {"confocor3_both_autocorrelations", "confocor3-fcs/002_A488_excerpt.fcs", ""},
    {"alv_one_autocorrelation", "alv-asc/ALV-7004USB_ac01_cc01_10.ASC", "--curves AC0"},
};

std::vector<double> chi_square_row(const std::string& res) {
  std::vector<double> v;
  const std::size_t at = res.find("chi-square:");
  if (at == std::string::npos) return v;
  std::istringstream in(res.substr(at + 11, res.find('\n', at) - at - 11));
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Imports `file` into dir/run1 and runs the analysis there; checks that it
// completes and fits.
void import_and_analyse(const std::string& dir, const std::string& file, const std::string& args) {
  const std::string korvel = KORVEL_BIN;
  ASSERT_FALSE(korvel.empty()) << "the build has no target korvel: the analysis program is not built yet";
  // The one-line path, as the README gives it.
  const command_result r =
      run_in(dir, "/bin/sh",
             "-c " + sh(sh(IMPORT_BIN) + " " + args + " --out run1 " + sh(file) + " && cd run1 && " + sh(korvel) +
                        " --batch"));
  EXPECT_EQ(r.status, 1) << r.err;  // a complete analysis ends with exit status 1
  EXPECT_NE(r.out.find("DONE"), std::string::npos) << r.err;
  std::string res_name;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/run1"))
    if (e.path().extension() == ".RES") res_name = e.path().string();
  ASSERT_FALSE(res_name.empty()) << "no result file";
  const std::vector<double> chi = chi_square_row(read_all(res_name));
  ASSERT_FALSE(chi.empty()) << "no chi-square row in " << res_name;
  EXPECT_LT(*std::min_element(chi.begin(), chi.end()), 2.0);
  EXPECT_EQ(r.out.find("Check sigma"), std::string::npos);  // every sigma the importer wrote is usable
}

class ImportThenAnalyse : public ::testing::TestWithParam<e2e_case> {};

TEST_P(ImportThenAnalyse, CompletesWithChiSquarePerPointBelowTwo) {
  const e2e_case& c = GetParam();
  import_and_analyse(fresh_dir(std::string("e2e_") + c.name), std::string(IMPORT_SAMPLES_DIR) + "/" + c.sample,
                     c.args);
}

// A linear correlator's 65536 lags of 100 ns, more than the analysis takes
// in one set: reduced on import, and the run the reduced curve gives fits.
TEST(ImportThenAnalyse, ALinearGridOf65536LagsIsReducedAndFits) {
  const std::string dir = fresh_dir("e2e_linear_65536");
  {
    std::ofstream f(dir + "/linear.tsv");
    unsigned long long s = 7;
    char b[64];
    for (int k = 1; k <= 65536; ++k) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      const double u = (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0 - 0.5;  // uniform, SD 0.289
      const double t = 1e-7 * k, x = t / 4e-5;
      std::snprintf(b, sizeof b, "%.9g\t%.7g\t0.0104\n", t, 0.15 / ((1 + x) * std::sqrt(1 + x / 25)) + 0.036 * u);
      f << b;
    }
  }
  import_and_analyse(dir, "linear.tsv", "");
  const std::string readme = read_all(dir + "/run1/README.txt");
  EXPECT_NE(readme.find("Reduced: the 65536 shared rows"), std::string::npos);
  std::istringstream datkorve(read_all(dir + "/run1/datkorve"));
  int jx = 0, ma = 0, np = 0;
  datkorve >> jx >> ma >> np;
  EXPECT_EQ(jx, 1);
  EXPECT_GT(np, 200);
  EXPECT_LE(np, 400);
}

// The log10 centroid (in ns) of the first row of the peak table that
// follows `title` ("   1   27.7 us ..."); NaN when there is none.
double first_peak_centroid(const std::string& out, const std::string& title) {
  const std::size_t at = out.find(title);
  if (at == std::string::npos) return std::nan("");
  std::istringstream in(out.substr(at));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string pk, unit;
    double centroid = 0;
    if (row >> pk >> centroid >> unit && pk == "1") {
      const double ns = unit == "ns" ? 1 : unit == "us" ? 1e3 : unit == "ms" ? 1e6 : unit == "s" ? 1e9 : NAN;
      return std::log10(centroid * ns);
    }
  }
  return std::nan("");
}

// A measured Alexa 488 curve with a dark state (tests/data/import/real):
// with the triplet term the importer finds, one peak at the dye's
// diffusion time, 25-33 us, in the cycles and in the classic solution
// (without it the peak comes out near 21 us).
TEST(ImportThenAnalyse, Alexa488PeakAtItsDiffusionTimeWithTheTripletTermFound) {
  const std::string dir = fresh_dir("e2e_alexa488");
  const std::string korvel = KORVEL_BIN;
  ASSERT_FALSE(korvel.empty()) << "the build has no target korvel: the analysis program is not built yet";
  const command_result r = run_in(
      dir, "/bin/sh",
      "-c " + sh(sh(IMPORT_BIN) + " --out run1 " + sh(std::string(IMPORT_FIXTURES_DIR) + "/real/alexa488_mean.dat") +
                 " && cd run1 && " + sh(korvel) + " --batch --errors --classic"));
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("The curve supports a triplet term"), std::string::npos);
  const double lo = std::log10(25e3), hi = std::log10(33e3);  // ns
  for (const char* title : {"Peaks of the reported cycle", "Peaks of the classic solution"}) {
    SCOPED_TRACE(title);
    const double c = first_peak_centroid(r.out, title);
    EXPECT_GE(c, lo) << r.out;
    EXPECT_LE(c, hi) << r.out;
  }
}

// The answer rows of a .SPC file: the decision, and the populations of
// the reading the tables follow.
struct spc_answer {
  bool found = false, decided = false, count_decided = false;
  int count = 0, count_reading = 0;
  std::vector<std::vector<std::vector<double>>> readings;  // per reading, per population: x, x_sd, fraction, ...
};

spc_answer read_answer(const std::string& text) {
  spc_answer a;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string key;
    row >> key;
    if (key == "answer") {
      int decided = 0, leading = 0, count_decided = 0;
      double p = 0;
      row >> decided >> leading >> a.count >> p >> count_decided >> a.count_reading;
      a.found = true, a.decided = decided == 1, a.count_decided = count_decided == 1;
    } else if (key == "reading") {
      a.readings.emplace_back();
    } else if (key == "population" && !a.readings.empty()) {
      int n = 0;
      std::string kind;
      row >> n >> kind;
      std::vector<double> v;
      for (double x; row >> x;) v.push_back(x);
      a.readings.back().push_back(v);
    }
  }
  return a;
}

// The five measured sets, imported with the defaults and run with the
// command the importer names: the answer the data allow. The literature's
// values are in tests/data/import/real/README.md and
// tests/data/formats/pycorrfit-csv/README.md.
struct real_target {
  const char* name;
  const char* path;  // under the importer's fixtures (real/) or the format samples (formats/)
  int count;         // the decided number of populations; 0: undecided; -1: not checked
  std::vector<std::array<double, 3>> populations;  // lo us, hi us, fraction (< 0: not checked)
  const char* said;  // in the console, "" for nothing
};
void PrintTo(const real_target& c, std::ostream* os) { *os << c.name; }

const real_target real_targets[] = {
    {"alexa488_confocor3", "real/alexa488_repeats.dat", 1, {{26, 33, -1}}, ""},
    {"alexa488_pycorrfit_sd", "formats/pycorrfit-csv/PyCorrFit_CC_A488_withVariance.csv", 1, {{25, 33, -1}}, ""},
    // 0.79 ms (65 %) + 4.6 ms (35 %); the fast edge is not a population.
    {"egfp3x", "real/egfp3x_repeats.dat", 2, {{700, 900, 0.65}, {4000, 5200, 0.35}}, ""},
    // The fast edge (17 % of the classic solution) is the dark state of the
    // triplet term the species count fits, the importer having left it off.
    {"egfp1x", "real/egfp1x_repeats.dat", -1, {}, "the species count's most probable model holds a dark state"},
    // Two species (34 + 350 us, 75/25 %) or one species with a large dark
    // state (T 0.44 at 38 us): the probabilities do not tell (0.56 / 0.44),
    // but had the dark state been the truth, two species would fit worse
    // than it by the curves' separation, and the data show them better, so
    // the number is decided and the model is not.
    {"atto488_repeats", "real/atto488_repeats.dat", 2, {{25, 50, 0.75}, {250, 500, 0.25}},
     "Two populations inside the grid (probability "},
};

class RealSets : public ::testing::TestWithParam<real_target> {};

TEST_P(RealSets, TheAnswerHoldsTheTarget) {
  const real_target& c = GetParam();
  const std::string korvel = KORVEL_BIN;
  ASSERT_FALSE(korvel.empty()) << "the build has no target korvel";
  const std::string path = std::string(c.path).rfind("real/", 0) == 0
                               ? std::string(IMPORT_FIXTURES_DIR) + "/" + c.path
                               : std::string(IMPORT_SAMPLES_DIR) + "/" + (c.path + 8);
  const std::string dir = fresh_dir(std::string("e2e_real_") + c.name);
  const command_result r =
      run_in(dir, "/bin/sh",
             "-c " + sh(sh(IMPORT_BIN) + " --out run1 " + sh(path) + " && cd run1 && " + sh(korvel) +
                        " --batch --classic --report"));
  ASSERT_EQ(r.status, 1) << r.out << r.err;
  std::string spc;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/run1"))
    if (e.path().extension() == ".SPC") spc = read_all(e.path().string());
  const spc_answer a = read_answer(spc);
  ASSERT_TRUE(a.found) << spc;
  // The answer block, its console lines joined.
  const std::size_t at = r.out.find("\n Answer: ");
  std::string answer;
  for (char ch : at == std::string::npos ? r.out : r.out.substr(at))
    if (!(std::isspace(static_cast<unsigned char>(ch)) && !answer.empty() && answer.back() == ' '))
      answer += std::isspace(static_cast<unsigned char>(ch)) ? ' ' : ch;
  if (*c.said) {
    EXPECT_NE(answer.find(c.said), std::string::npos) << answer;
  }
  if (c.count < 0) return;
  if (c.count == 0) {
    EXPECT_FALSE(a.decided) << answer;
    EXPECT_FALSE(a.count_decided) << answer;
    return;
  }
  ASSERT_TRUE(a.count_decided) << answer;
  ASSERT_EQ(a.count, c.count) << answer;
  const auto& pops = a.readings.at(static_cast<std::size_t>(a.count_reading));
  ASSERT_EQ(pops.size(), c.populations.size()) << answer;
  for (std::size_t i = 0; i < pops.size(); ++i) {
    SCOPED_TRACE("population " + std::to_string(i + 1));
    const double tau_us = std::pow(10.0, pops[i][0]) / 1e3;  // the importer's unit: ns
    EXPECT_GE(tau_us, c.populations[i][0]) << answer;
    EXPECT_LE(tau_us, c.populations[i][1]) << answer;
    if (c.populations[i][2] >= 0) {
      EXPECT_NEAR(pops[i][2], c.populations[i][2], 0.1) << answer;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RealSets, ::testing::ValuesIn(real_targets),
                         [](const auto& info) { return std::string(info.param.name); });

// The species count fits a triplet term beside its models only where
// korvel-import recorded the term as uncertain (3xEGFP: F-test P 0.0011):
// not where it is absent or untested, nor in a run without the record.
TEST(RealSets, TheTermIsOfferedOnlyWhereTheRecordSaysUncertain) {
  const std::string korvel = KORVEL_BIN;
  ASSERT_FALSE(korvel.empty()) << "the build has no target korvel";
  const std::string dir = fresh_dir("e2e_real_offer");
  ASSERT_EQ(run_in(dir, IMPORT_BIN, "--out run1 " + sh(std::string(IMPORT_FIXTURES_DIR) + "/real/egfp3x_repeats.dat"))
                .status,
            0);
  const std::string record = read_all(dir + "/run1/korvel-run.txt");
  ASSERT_NE(record.find("\ntriplet=uncertain\n"), std::string::npos) << record;
  const struct {
    const char* state;  // "" : no triplet line
    bool offered;
  } cases[] = {{"uncertain", true}, {"absent", false}, {"untested", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    std::ofstream(dir + "/run1/korvel-run.txt")
        << "time_unit=ns\n" << (*c.state ? std::string("triplet=") + c.state + "\n" : std::string());
    const command_result r = run_in(dir + "/run1", korvel, "--batch --classic");
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find("Each model also fitted with a triplet term") != std::string::npos, c.offered);
    EXPECT_EQ(r.out.find("with triplet\n") != std::string::npos, c.offered);
  }
}

// The names of every entry below `dir`, relative to it ("/" after a folder).
std::vector<std::string> entries_below(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    v.push_back(std::filesystem::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
  std::sort(v.begin(), v.end());
  return v;
}

// An --each tree that korvel and korvel-batch have worked in, every output
// switched on (--errors, --classic, --report, --map): --force replaces it,
// so every name those programs wrote there is on korvel-import's list of
// their outputs, and the new tree is what a fresh --each makes.
TEST(ImportThenAnalyse, EachTreeWithEveryOutputOfTheBatchIsReplacedByForce) {
  const std::string dir = fresh_dir("e2e_each_force");
  const std::string korvel = KORVEL_BIN, batch = BATCH_BIN;
  ASSERT_FALSE(korvel.empty() || batch.empty()) << "the build has no target korvel or korvel-batch";
  const std::string import = sh(IMPORT_BIN) + " --each --curves 0_0,1_0 --out cells " +
                             sh(std::string(IMPORT_SAMPLES_DIR) + "/../imaging/pixels.tsv");
  ASSERT_EQ(run_in(dir, "/bin/sh", "-c " + sh(import)).status, 0);
  const std::vector<std::string> fresh = entries_below(dir + "/cells");
  const command_result b = run_in(dir, batch, "--errors --classic --report --map cells");
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  for (const char* written : {"0001/pixels.dat.RES", "0001/pixels.dat.ERR", "0001/pixels.dat.CLS",
                              "0001/pixels.dat.SPC", "0001/pixels.dat.report/index.html", "0002/korvel.out",
                              "0002/korvel-batch.status", "batch-summary.csv", "map-tau.png"})
    EXPECT_TRUE(path_exists(dir + "/cells/" + written)) << written;
  const std::vector<std::string> worked = entries_below(dir + "/cells");

  const command_result f = run_in(dir, "/bin/sh", "-c " + sh(import + " --force"));
  ASSERT_EQ(f.status, 0) << f.err << "\nthe tree held:\n" << ::testing::PrintToString(worked);
  EXPECT_NE(f.out.find("--force: removed from cells/ what an earlier --each, korvel and korvel-batch wrote there: "
                       "batch-summary.csv, curves.csv, map-answer-count.png, map-answer-count.svg, "
                       "map-answer-tau.png, map-answer-tau.svg, map-chi2.png"),
            std::string::npos)
      << f.out;
  EXPECT_NE(f.out.find("2 run directories (0001 to 0002) with "), std::string::npos) << f.out;
  EXPECT_EQ(entries_below(dir + "/cells"), fresh);
}

// The photons of a PT3 measurement, as the user types it: the shell's
// Point_*.pt3, correlated on import; the analysis completes and fits, and
// its report draws the count-rate trace and leads with the answer.
TEST(ImportThenAnalyse, PhotonFilesAreCorrelatedAndTheirAnalysisFits) {
  const std::string dir = fresh_dir("e2e_photons");
  const std::string korvel = KORVEL_BIN;
  ASSERT_FALSE(korvel.empty()) << "the build has no target korvel";
  const command_result r =
      run_in(dir, "/bin/sh",
             "-c " + sh(sh(IMPORT_BIN) + " " + sh(IMPORT_PHOTONS_DIR) + "/Point_*.pt3 --out atto && cd atto && " +
                        sh(korvel) + " --batch --report"));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("DONE"), std::string::npos) << r.err;
  const std::vector<double> chi = chi_square_row(read_all(dir + "/atto/Point_1.dat.RES"));
  ASSERT_FALSE(chi.empty());
  EXPECT_LT(*std::min_element(chi.begin(), chi.end()), 2.0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/atto/countrate-1.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/atto/Point_1.dat.report/countrate.png"));
  const std::string page = read_all(dir + "/atto/Point_1.dat.report/index.html");
  EXPECT_NE(page.find("<figure id=\"countrate\">"), std::string::npos);
  EXPECT_LT(page.find("<figure id=\"fit\">"), page.find("<figure id=\"countrate\">"));  // beside the fit
  // The command the import names gives the answer, which the page opens with.
  EXPECT_EQ(page.find("<h2>"), page.find("<h2>Answer</h2>"));
  EXPECT_NE(page.find("<table class=\"answer\">"), std::string::npos);
  EXPECT_NE(read_all(dir + "/atto/Point_1.dat.report/summary.json").find("\"answer\": {\"decided\": "),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Samples, ImportThenAnalyse, ::testing::ValuesIn(e2e_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
