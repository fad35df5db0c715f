// Whole runs with --errors, --classic and --scale on the bundled
// two-species example (one cycle of at most 40 iterations, so that a run
// takes a fraction of a second): without the options the dialogue and the
// files are those of the plain run; with them the tables appear between
// "\n Result File created.." and "DONE\n" and <datafile>.ERR and .CLS are
// written in their layout; the options combine with --batch and --screens.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_case.h"

namespace fs = std::filesystem;

namespace {

const std::string created = "\n Result File created..";
const std::string done = "DONE\n";

// Scratch of the test that makes a run: CTest runs the tests of this file
// side by side, each in a process of its own.
fs::path scratch() {
  return fs::path(KORVEL_SCRATCH) / "options" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A case folder made from the example: its files, a shorter run, the args.
std::string make_case(const std::string& name, const std::vector<std::string>& args) {
  const fs::path dir = scratch() / "cases" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path example = fs::path(KORVEL_EXAMPLES) / "two-species";
  fs::copy_file(example / "TWO.DAT", dir / "TWO.DAT");
  std::ifstream in(example / "datkorve");
  std::string first, rest, line;
  std::getline(in, first);
  while (std::getline(in, line)) rest += line + "\n";
  std::istringstream w(first);
  int jx, ma, np, itmax, ncycle;
  w >> jx >> ma >> np >> itmax >> ncycle;
  std::ofstream(dir / "datkorve") << jx << " " << ma << " " << np << " 40 1\n" << rest;
  std::ofstream a(dir / "args");
  for (const std::string& s : args) a << s << "\n";
  return dir.string();
}

case_result run(const std::string& name, const std::vector<std::string>& args) {
  return run_case(KORVEL_BIN, make_case(name, args), (scratch() / "runs").string());
}

// The text a run adds between the two closing messages; "" when the
// transcript does not end as a complete run does.
std::string added_text(const std::string& out) {
  const std::size_t at = out.rfind(created);
  if (at == std::string::npos || out.size() < done.size() ||
      out.compare(out.size() - done.size(), done.size(), done) != 0)
    return "";
  return out.substr(at + created.size(), out.size() - done.size() - at - created.size());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) v.push_back(l);
  return v;
}

// Checks the layout of an .ERR/.CLS file for ma grid points; returns the
// number of peaks and, through test, the TEST value.
int check_stats_file(const std::string& path, int ma, double& test) {
  const std::vector<std::string> l = lines_of(read_file(path));
  EXPECT_GE(l.size(), 7u + ma) << path;
  if (l.size() < 7u + ma) return -1;
  const char* names[4] = {"alpha\t", "good\t", "test\t", "chisq\t"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l[i].rfind(names[i], 0), 0u) << path << " line " << i + 1;
  test = std::atof(l[2].c_str() + 5);
  EXPECT_GT(std::atof(l[0].c_str() + 6), 0.0) << "alpha";
  EXPECT_EQ(l[4], "\ttau\tamp\tsd  $");
  EXPECT_EQ(l[5], std::to_string(ma));
  for (int i = 0; i < ma; ++i) {
    std::istringstream row(l[6 + i]);
    double tau, amp, sd;
    EXPECT_TRUE(static_cast<bool>(row >> tau >> amp >> sd)) << l[6 + i];
    EXPECT_GE(sd, 0.0);
  }
  const std::string& head = l[6 + ma];
  EXPECT_EQ(head.rfind("peaks ", 0), 0u) << head;
  const int n = std::atoi(head.c_str() + 6);
  EXPECT_EQ(l.size(), 7u + ma + n) << path;
  for (int r = 1; r <= n && 6u + ma + r < l.size(); ++r) {
    std::istringstream row(l[6 + ma + r]);
    int index = 0;
    std::vector<double> v;
    row >> index;
    for (double x; row >> x;) v.push_back(x);
    EXPECT_EQ(index, r);
    EXPECT_EQ(v.size(), 11u) << l[6 + ma + r];  // tau bounds, then 3 x (value, sd, posterior sd)
    if (v.size() != 11u) continue;
    EXPECT_LT(v[0], v[1]);
    for (int q = 0; q < 3; ++q) {
      EXPECT_GT(v[3 + 3 * q], 0.0);                      // a scatter sd
      EXPECT_LE(v[3 + 3 * q], v[4 + 3 * q] * (1 + 1e-6));  // not above the posterior sd
    }
  }
  return n;
}

// Peak rows of a console table: the lines after its column header, up to
// the line that says what +- means.
int table_rows(const std::string& text) {
  const std::vector<std::string> l = lines_of(text.substr(text.find("  pk  centroid")));
  int rows = 0;
  for (std::size_t i = 1; i < l.size() && l[i].rfind(" centroid:", 0) != 0; ++i) ++rows;
  return rows;
}

// The three runs, each made once per process when a test first needs it.
const case_result& plain_run() {
  static const case_result r = run("plain", {"--batch"});
  return r;
}
const case_result& errors_run() {
  static const case_result r = run("errors", {"--batch", "--errors"});
  return r;
}
const case_result& classic_run() {
  static const case_result r = run("classic", {"--classic", "--scale", "--screens", "png", "--batch"});
  return r;
}

TEST(Options, WithoutThemTheRunIsUnchanged) {
  const case_result& plain = plain_run();
  ASSERT_EQ(plain.status, 1) << plain.err;
  EXPECT_EQ(added_text(plain.out), "");
  EXPECT_FALSE(fs::exists(plain.dir + "/TWO.DAT.ERR"));
  EXPECT_FALSE(fs::exists(plain.dir + "/TWO.DAT.CLS"));
  // With them, the dialogue is the same up to the added text, and so are the files.
  for (const case_result* r : {&errors_run(), &classic_run()}) {
    ASSERT_EQ(r->status, 1) << r->err;
    const std::string added = added_text(r->out);
    ASSERT_NE(added, "");
    std::string without = r->out;
    without.erase(without.rfind(created) + created.size(), added.size());
    EXPECT_EQ(first_difference(plain.out, without), "");
    EXPECT_EQ(read_file(r->dir + "/TWO.DAT.RES"), read_file(plain.dir + "/TWO.DAT.RES"));
    EXPECT_EQ(read_file(r->dir + "/result"), read_file(plain.dir + "/result"));
  }
}

TEST(Options, ErrorsPrintThePeakTableAndWriteTheErrFile) {
  const case_result& errors = errors_run();
  ASSERT_EQ(errors.status, 1) << errors.err;
  const std::string added = added_text(errors.out);
  const std::string heading = "\n Peaks of the reported cycle 1 (alpha ";
  EXPECT_EQ(added.rfind(heading, 0), 0u) << added;
  EXPECT_NE(added.find("good measurements "), std::string::npos);
  EXPECT_NE(added.find("\n  pk  centroid     sd  half-max span  width  area               fraction\n"), std::string::npos) << added;
  EXPECT_NE(added.find("Posterior sd: TWO.DAT.ERR\n"), std::string::npos);
  EXPECT_EQ(added.back(), '\n');
  // The table fits the console's 80 columns (the heading's numbers may not).
  const std::vector<std::string> l = lines_of(added.substr(added.find("  pk  centroid")));
  for (std::size_t i = 0; i < l.size(); ++i) EXPECT_LE(l[i].size(), 80u) << l[i];
  double test = -1;
  const int peaks = check_stats_file(errors.dir + "/TWO.DAT.ERR", 60, test);
  // After 40 iterations the two species are split by a shallow valley that
  // the posterior draws do not bear out: one broad peak, in the file too.
  EXPECT_EQ(peaks, 1);
  EXPECT_EQ(table_rows(added), peaks);
  EXPECT_NE(added.find("\n Confidence (real dips at both sides, 1000 posterior draws): 1 1.00\n"
                       " Broad peak 1: 2 maxima whose dips are not real at 95 % (at most 0."),
            std::string::npos)
      << added;
  EXPECT_NE(added.find("\n width 0."), std::string::npos);
  EXPECT_EQ(test > 0.1, added.find("TEST above 0.1") != std::string::npos);
  EXPECT_FALSE(fs::exists(errors.dir + "/TWO.DAT.CLS"));
  // Replaced atomically: no temporary file is left beside it.
  for (const auto& e : fs::directory_iterator(errors.dir))
    EXPECT_EQ(e.path().filename().string().find(".ERR."), std::string::npos) << e.path();
}

TEST(Options, ClassicWithScaleAlsoWithScreens) {
  const case_result& classic = classic_run();
  ASSERT_EQ(classic.status, 1) << classic.err;
  const std::string added = added_text(classic.out);
  EXPECT_EQ(added.rfind("\n Classic MaxEnt: alpha ", 0), 0u) << added;
  EXPECT_NE(added.find(" chisq "), std::string::npos);
  EXPECT_NE(added.find("(noise scale "), std::string::npos);
  EXPECT_NE(added.find("\n Noise scale from the least-regularised solution: every sigma times "), std::string::npos);
  EXPECT_NE(added.find("\n Averaged over P(alpha | data): "), std::string::npos);
  EXPECT_NE(added.find("\n Peaks of the classic solution averaged over alpha (TEST "), std::string::npos);
  EXPECT_NE(added.find("Posterior sd: TWO.DAT.CLS\n"
                       " Confidence (real dips at both sides, 1000 posterior draws): 1 1.00, 2 1.00\n"),
            std::string::npos)
      << added;
  EXPECT_EQ(added.find("TEST above 0.1"), std::string::npos);
  EXPECT_EQ(added.find("Broad peak"), std::string::npos);
  double test = -1;
  const int peaks = check_stats_file(classic.dir + "/TWO.DAT.CLS", 60, test);
  EXPECT_EQ(peaks, 2);
  // An average of maximum-entropy solutions is close to one, not one.
  EXPECT_LT(test, 0.01);
  EXPECT_FALSE(fs::exists(classic.dir + "/TWO.DAT.ERR"));
  // Two species a decade apart at 0.3 % noise: the parametric fits say two.
  EXPECT_NE(added.find("\n Most probable: two species ("), std::string::npos) << added;
  EXPECT_NE(added.find("\n Answer: Two species a factor "), std::string::npos) << added;
  EXPECT_EQ(read_file(classic.dir + "/TWO.DAT.SPC").rfind("count\t2\t", 0), 0u);
  int pngs = 0;
  if (fs::exists(classic.dir + "/png"))
    for (const auto& e : fs::directory_iterator(classic.dir + "/png")) pngs += e.path().extension() == ".png";
  EXPECT_GE(pngs, 2);  // the data preview and the fit of cycle 1 at least
}

// --classic=single: the solution at the one classic alpha, as the table
// had it before the average over alpha.
TEST(Options, ClassicSingleIsTheSolutionAtTheClassicAlpha) {
  const case_result r = run_case(KORVEL_BIN, make_case("classic_single", {"--batch", "--classic=single"}),
                                 (scratch() / "runs").string());
  ASSERT_EQ(r.status, 1) << r.err;
  const std::string added = added_text(r.out);
  EXPECT_EQ(added.find("Averaged over"), std::string::npos) << added;
  EXPECT_NE(added.find("\n Peaks of the classic solution (TEST "), std::string::npos) << added;
  double test = -1;
  EXPECT_EQ(check_stats_file(r.dir + "/TWO.DAT.CLS", 60, test), 2);
  EXPECT_LT(test, 1e-4);  // a maximum-entropy solution
  EXPECT_TRUE(fs::exists(r.dir + "/TWO.DAT.SPC"));  // the species count as with --classic
}

// The statistics over OpenBLAS against the reference LAPACK
// (KORVEL_LAPACK=reference): the console and the .ERR, .CLS and .SPC files
// agree within the tolerance of the iterated numbers of the golden result
// files (numbers_difference), and .RES and result, which use no LAPACK, are
// the same byte for byte. Skipped where OpenBLAS is not installed.
TEST(Options, OpenBlasAgreesWithTheReferenceLapack) {
  void* openblas = dlopen("libopenblas.so.0", RTLD_NOW | RTLD_LOCAL);
  if (openblas == nullptr) GTEST_SKIP() << "no libopenblas.so.0";
  dlclose(openblas);
  const std::string dir = make_case("lapack", {"--batch", "--errors", "--classic"});
  const case_result fast = run_case(KORVEL_BIN, dir, (scratch() / "runs").string());
  const case_result ref = run_case(KORVEL_BIN, dir, (scratch() / "runs").string(), {}, {"KORVEL_LAPACK=reference"});
  ASSERT_EQ(fast.status, 1) << fast.err;
  ASSERT_EQ(ref.status, 1) << ref.err;
  EXPECT_EQ(numbers_difference(ref.out, fast.out), "");
  for (const char* f : {"TWO.DAT.ERR", "TWO.DAT.CLS", "TWO.DAT.SPC"})
    EXPECT_EQ(numbers_difference(read_file(ref.dir + "/" + f), read_file(fast.dir + "/" + f)), "") << f;
  for (const char* f : {"TWO.DAT.RES", "result"})
    EXPECT_EQ(read_file(ref.dir + "/" + f), read_file(fast.dir + "/" + f)) << f;
}

TEST(OptionsFailure, AnUnknownClassicFormIsRefused) {
  const case_result r =
      run_case(KORVEL_BIN, make_case("classic_bad", {"--batch", "--classic=all"}), (scratch() / "runs").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("korvel: unknown argument '--classic=all'\nusage: korvel "), std::string::npos) << r.err;
}

// Classic solution with edge mass at the grid's short end, and the species
// count after it (tests/data/classic_edge).
TEST(Options, ClassicEdgeRowAndSpeciesCount) {
  const case_result r =
      run_case(KORVEL_BIN, std::string(KORVEL_TEST_DATA) + "/classic_edge", (scratch() / "runs").string());
  ASSERT_EQ(r.status, 1) << r.err;
  const std::string added = added_text(r.out);
  const std::string table = added.substr(added.find("\n Peaks of the classic solution"));
  EXPECT_NE(table.find("\n fast "), std::string::npos) << table;
  EXPECT_NE(table.find("\n   1 "), std::string::npos) << table;
  EXPECT_EQ(table.find("\n   2 "), std::string::npos) << table;  // the edge row is not numbered
  EXPECT_NE(table.find("\n Edge (fast end): fraction 0.0"), std::string::npos) << table;
  EXPECT_NE(table.find(", not a species; the answer below says what it is.\n"), std::string::npos);
  const std::size_t at = added.find("\n Species count from parametric fits (the same points and weights)\n"
                                    "  model              chisq/pt  ln evidence  probability\n");
  ASSERT_NE(at, std::string::npos) << added;
  for (const char* row :
       {"\n  one species   ", "\n  two species   ", "\n  one log-normal", "\n  two log-normals", "\n  three species "})
    EXPECT_NE(added.find(row, at), std::string::npos) << row;
  EXPECT_NE(added.find("\n Most probable: one species (", at), std::string::npos) << added.substr(at);
  EXPECT_NE(added.find("All fits: SYN.DAT.SPC.", at), std::string::npos) << added.substr(at);
  // The answer after the tables: one population, the edge row named, and
  // the cause of fast mass in a run without a triplet term.
  const std::size_t answer = added.find("\n Answer: ", at);
  ASSERT_NE(answer, std::string::npos) << added.substr(at);
  EXPECT_NE(added.find("\n Answer: One population inside the grid (probability 1.000), either one\n species (p 0.",
                       answer),
            std::string::npos)
      << added.substr(answer);
  // No record of the unit in this case folder: the data file's numbers.
  std::string said = added.substr(answer);  // the answer as one line
  for (std::size_t n; (n = said.find("\n ", 1)) != std::string::npos;) said.replace(n, 2, " ");
  EXPECT_NE(said.find("(p 0.80: tau 9.83e+04 (sd 0.006 decades), fraction"), std::string::npos) << said;
  EXPECT_NE(said.find(" An edge row at the grid's short end holds a fraction 0.095: not a species. No record states "
                      "the time unit: times are the data file's numbers."),
            std::string::npos)
      << said;
  EXPECT_NE(added.find("\n Warning: mass at the grid's short end in a run without a triplet term:\n probably a dark "
                       "state (triplet) or afterpulsing",
                       answer),
            std::string::npos)
      << added.substr(answer);
  const std::vector<std::string> l = lines_of(added.substr(at));
  for (const std::string& line : l) EXPECT_LE(line.size(), 80u) << line;
  const std::vector<std::string> spc = lines_of(read_file(r.dir + "/SYN.DAT.SPC"));
  ASSERT_GE(spc.size(), 9u);
  EXPECT_EQ(spc[0].rfind("count\t1\t", 0), 0u) << spc[0];
  EXPECT_EQ(spc[2], "points\t169");
  EXPECT_EQ(spc[4].rfind("one_species\t2\t", 0), 0u) << spc[4];
  EXPECT_EQ(spc[7].rfind("two_lognormals\t6\t", 0), 0u) << spc[7];
  EXPECT_EQ(spc[8].rfind("three_species\t6\t", 0), 0u) << spc[8];
}

TEST(OptionsFailure, AnErrFileThatCannotBeWrittenStopsWithStatusTwo) {
  const std::string dir = make_case("unwritable", {"--batch", "--errors"});
  fs::create_directory(fs::path(dir) / "TWO.DAT.ERR");  // a directory where the file must go
  fs::create_directory(fs::path(dir) / "TWO.DAT.ERR" / "inside");
  const case_result r = run_case(KORVEL_BIN, dir, (scratch() / "runs").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("korvel: cannot write the statistics file 'TWO.DAT.ERR': a directory, not a regular file"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("DONE"), std::string::npos);
  EXPECT_TRUE(fs::exists(r.dir + "/TWO.DAT.RES"));  // the result of the cycles stays
  for (const auto& e : fs::directory_iterator(r.dir))
    EXPECT_EQ(e.path().filename().string().find(".ERR."), std::string::npos) << e.path();
}

TEST(OptionsFailure, AnSpcFileThatCannotBeWrittenStopsWithStatusTwo) {
  const std::string dir = make_case("unwritable_spc", {"--batch", "--classic"});
  fs::create_directory(fs::path(dir) / "TWO.DAT.SPC");
  fs::create_directory(fs::path(dir) / "TWO.DAT.SPC" / "inside");
  const case_result r = run_case(KORVEL_BIN, dir, (scratch() / "runs").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("korvel: cannot write the species file 'TWO.DAT.SPC': "), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("DONE"), std::string::npos);
  EXPECT_TRUE(fs::exists(r.dir + "/TWO.DAT.CLS"));  // written before the species count
}

}  // namespace
