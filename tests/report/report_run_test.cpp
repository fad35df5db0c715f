// Whole runs with --report and --report-only: the report of each bundled
// example and of a three-set fixture, checked against the run's own result
// file by check_report.py; the specified outputs unchanged by the option;
// the time unit; the warnings on standard error; --report-only on missing
// and damaged files; a kill between two files of the report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "report/report_summary.h"
#include "report_fixture.h"
#include "run_command.h"
#include "text/printable.h"

namespace fs = std::filesystem;

namespace {

const std::string korvel = KORVEL_BIN;

// A fresh scratch copy of a case folder's files.
std::string copy_case(const std::string& from, const std::string& name) {
  const std::string dir = fresh_dir(name);
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
  return dir;
}

const std::string two_species = std::string(KORVEL_EXAMPLES) + "/two-species";
const std::string one_species = std::string(KORVEL_EXAMPLES) + "/one-species";
const std::string three_sets = std::string(REPORT_FIXTURES) + "/three_sets";

// check_report.py on the report of `dir`; "" when every check passes.
std::string checked(const std::string& dir, const std::string& datafile, const std::string& unit,
                    const std::string& flags) {
  const command_result r = run_in(dir, KORVEL_PYTHON, sh(CHECK_REPORT) + " " + sh(SUMMARY_SCHEMA) + " " + sh(dir) +
                                                          " " + datafile + " " + unit + " " + flags);
  return r.status == 0 ? std::string() : "check_report.py status " + std::to_string(r.status) + ":\n" + r.err;
}

// summary.json of hand-made answers against the schema: decided two species
// with a slow edge placed by the fit, a number decided between a species and
// a broad reading with an edge row alone, no model inside its priors. And
// the schema refuses what it must.
TEST(SummarySchema, TheAnswerObjectValidates) {
  report_data d = small_report();
  d.has_species = true;
  d.species.count = 2, d.species.probability = 0.99, d.species.best = "two_species";
  d.species_file = "S.DAT.SPC";
  const double nan = std::nan("");
  report_answer two;
  two.decided = two.count_decided = true;
  two.count = 2, two.count_probability = 0.99, two.leading = 1;
  two.readings = {{"two_species", 0.99, {{"species", true, 2.0, 0.01, 0.6, 0.01, 0, 0}, {"species", true, 3.0, 0.01, 0.4, 0.01, 0, 0}}},
                  {"three_species", 0.01, {{"species", true, 2.0, 0.01, 0.6, 0.01, 0, 0}}}};
  two.edges = {{"slow", true, 4.4, 0.1, 0.05, 0.01, 0, 0}};
  report_answer open = two;
  open.decided = false;
  open.readings[0].populations = {{"broad", true, 2.5, 0.01, 1.0, 0.0, 0.3, 0.02}};
  open.edges = {{"fast", false, nan, nan, 0.09, nan, 0, 0}};
  report_answer none;
  const std::string dir = fresh_dir("summary_schema");
  const std::string check = "import json,sys,jsonschema\n"
                            "s=json.load(open(sys.argv[1]))\n"
                            "for f in sys.argv[2:]:\n"
                            "  jsonschema.validate(json.load(open(f)), s, cls=jsonschema.Draft202012Validator)\n";
  std::string files;
  int k = 0;
  for (const report_answer* a : {&two, &open, &none}) {
    d.has_answer = true;
    d.answer = *a;
    const std::string name = "summary" + std::to_string(++k) + ".json";
    std::ofstream(dir + "/" + name) << summary_json(d, {});
    files += " " + name;
  }
  // A number decided against the more probable reading: that number's
  // reading is the answer's model, the more probable one an alternative.
  report_answer against = two;
  against.decided = false;
  std::swap(against.readings[0], against.readings[1]);
  against.readings[0].probability = 0.9, against.readings[1].probability = 0.1;
  against.count_reading = 1, against.count_probability = 0.1;
  d.answer = against;
  const std::string against_json = summary_json(d, {});
  const std::size_t answer_at = against_json.find("\"answer\"");
  ASSERT_NE(answer_at, std::string::npos);
  EXPECT_NE(against_json.find("\"model\": \"two_species\", \"probability\": 0.1", answer_at), std::string::npos)
      << against_json;
  EXPECT_NE(against_json.find("{\"model\": \"three_species\", \"probability\": 0.9", answer_at), std::string::npos)
      << against_json;
  std::ofstream(dir + "/summary4.json") << against_json;
  files += " summary4.json";
  std::ofstream(dir + "/check.py") << check;
  command_result r = run_in(dir, KORVEL_PYTHON, "check.py " + sh(SUMMARY_SCHEMA) + files);
  EXPECT_EQ(r.status, 0) << r.err;
  // A species population with a width, an edge of no side, an answer without its count.
  d.answer = two;
  const std::string good = summary_json(d, {});
  const struct {
    const char* name;
    std::string from, to;
  } bad[] = {{"species_with_width", "\"fraction_sd\": 0.01}", "\"fraction_sd\": 0.01, \"width_log10\": 0.2}"},
             {"edge_of_no_side", "{\"kind\": \"slow\"", "{\"kind\": \"middle\""},
             {"no_count", "\"count\": 2, ", ""}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    std::string t = good;
    const std::size_t at = t.find(c.from);
    ASSERT_NE(at, std::string::npos) << t;
    t.replace(at, c.from.size(), c.to);
    std::ofstream(dir + "/bad.json") << t;
    r = run_in(dir, KORVEL_PYTHON, "check.py " + sh(SUMMARY_SCHEMA) + " bad.json");
    EXPECT_NE(r.status, 0) << t;
  }
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> folder_bytes(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = read_all(e.path().string());
  return m;
}

struct report_case {
  const char* name;
  const std::string* source;
  const char* datafile;
  const char* args;
  const char* unit;
  const char* flags;  // for check_report.py
};
void PrintTo(const report_case& c, std::ostream* os) { *os << c.name; }

// --report computes what its page leads with: every run has the files of
// --errors and --classic.
const report_case report_cases[] = {
    {"two_species_errors_classic", &two_species, "TWO.DAT", "--errors --classic", "ns", "errors classic"},
    {"two_species_plain", &two_species, "TWO.DAT", "", "ns", "errors classic"},
    {"two_species_screens", &two_species, "TWO.DAT", "--screens shots --classic --scale", "ns", "errors classic"},
    {"two_species_scale", &two_species, "TWO.DAT", "--scale", "ns", "errors classic"},  // the classic of --report
    {"one_species_errors", &one_species, "ONE.DAT", "--errors", "ns", "errors classic"},
    {"three_sets_plain_us", &three_sets, "THREE.DAT", "--time-unit us", "us", "errors classic"},
    {"three_sets_classic", &three_sets, "THREE.DAT", "--classic", "ns", "errors classic"},
    {"three_sets_classic_single", &three_sets, "THREE.DAT", "--classic=single", "ns", "errors classic"},
};

class ReportRun : public ::testing::TestWithParam<report_case> {};

TEST_P(ReportRun, EveryFileAgreesWithTheResultFileAndAgainFromTheFiles) {
  const report_case& c = GetParam();
  const std::string dir = copy_case(*c.source, std::string("run-") + c.name);
  const command_result r = run_in(dir, korvel, std::string("--batch --report ") + c.args);
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(checked(dir, c.datafile, c.unit, c.flags), "");

  // Made again from the files: the same checks hold.
  const std::string again = std::string("--report-only") + (std::string(c.unit) == "ns" ? "" : " --time-unit us");
  const command_result o = run_in(dir, korvel, again);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, std::string("korvel: report written: ") + c.datafile + ".report/index.html\n");
  EXPECT_EQ(checked(dir, c.datafile, c.unit, c.flags), "");
  EXPECT_NE(read_all(dir + "/" + c.datafile + ".report/summary.json").find("\"status\": \"from files\""),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportRun, ::testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The specified outputs do not depend on --report: the same console
// transcript byte for byte, the same result and progress files. --report
// alone does what --errors --classic do, console and files; a run without
// any of them prints the specified lines alone, which begin the others'.
TEST(ReportRunOutputs, ConsoleResultAndProgressFilesAreThoseOfARunWithout) {
  const std::string with = copy_case(two_species, "with-report"), without = copy_case(two_species, "without");
  const std::string alone = copy_case(two_species, "report-alone"), plain = copy_case(two_species, "plain");
  const command_result a = run_in(with, korvel, "--batch --errors --classic --report");
  const command_result b = run_in(without, korvel, "--batch --errors --classic");
  const command_result c = run_in(alone, korvel, "--batch --report");
  const command_result d = run_in(plain, korvel, "--batch");
  for (const command_result* r : {&a, &b, &c, &d}) ASSERT_EQ(r->status, 1) << r->err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(c.out, b.out);
  EXPECT_EQ(a.err, "");  // the example draws no warning
  EXPECT_EQ(c.err, "");
  // The plain run's transcript up to its last line ("DONE") starts the others'.
  const std::size_t done = d.out.rfind("DONE");
  ASSERT_NE(done, std::string::npos) << d.out;
  EXPECT_EQ(b.out.compare(0, done, d.out, 0, done), 0);
  for (const std::string* dir : {&with, &alone, &plain})
    for (const char* f : {"TWO.DAT.RES", "result"})
      EXPECT_EQ(read_all(*dir + "/" + f), read_all(without + "/" + f)) << *dir << " " << f;
  for (const char* f : {"TWO.DAT.ERR", "TWO.DAT.CLS", "TWO.DAT.SPC"})
    EXPECT_EQ(read_all(alone + "/" + f), read_all(without + "/" + f)) << f;
  EXPECT_FALSE(path_exists(without + "/TWO.DAT.report"));
  EXPECT_FALSE(path_exists(plain + "/TWO.DAT.ERR"));
}

// A restart from the result file of an earlier run: the report is that of
// the new run (its grid read back from the file).
TEST(ReportRunRestart, TheReportOfARestartedRun) {
  const std::string dir = copy_case(two_species, "restart");
  ASSERT_EQ(run_in(dir, korvel, "--batch").status, 1);
  std::string dk = read_all(dir + "/datkorve");
  const std::string fresh = "\n0\n1\n1\n0.1\n";  // restart sflag drf cpar
  const std::size_t at = dk.find(fresh);
  ASSERT_NE(at, std::string::npos);
  dk.replace(at, fresh.size(), "\n1\n1\n1\n0.1\n");
  std::ofstream(dir + "/datkorve") << dk;
  const command_result r = run_in(dir, korvel, "--batch --report --errors");
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(checked(dir, "TWO.DAT", "ns", "errors classic"), "");
  EXPECT_NE(read_all(dir + "/TWO.DAT.report/index.html").find("restart from the earlier result file"),
            std::string::npos);
}

// korvel-import's record names the unit; --time-unit overrides it; an
// unknown unit in the record is said and ns used.
TEST(ReportRunUnits, FromTheRunRecordUnlessOverridden) {
  const std::string dir = copy_case(three_sets, "unit-record");
  std::ofstream(dir + "/korvel-run.txt") << "time_unit=ms\n";
  ASSERT_EQ(run_in(dir, korvel, "--batch --report").status, 1);
  const std::string head = "tau_ms,amplitude,sd,classic\n";
  EXPECT_EQ(read_all(dir + "/THREE.DAT.report/distribution.csv").compare(0, head.size(), head), 0);
  EXPECT_EQ(checked(dir, "THREE.DAT", "ms", "errors classic"), "");

  ASSERT_EQ(run_in(dir, korvel, "--report-only --time-unit s").status, 0);
  EXPECT_EQ(checked(dir, "THREE.DAT", "s", "errors classic"), "");

  std::ofstream(dir + "/korvel-run.txt") << "time_unit=fortnights\n";
  const command_result r = run_in(dir, korvel, "--report-only");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("korvel-run.txt names the time unit 'fortnights'"), std::string::npos) << r.err;
  EXPECT_EQ(checked(dir, "THREE.DAT", "ns", "errors classic"), "");

  // A FIFO of the record's name is no record: the report is made in ns
  // instead of waiting on it (timeout(1) turns a hang into status 124).
  fs::remove(dir + "/korvel-run.txt");
  ASSERT_EQ(mkfifo((dir + "/korvel-run.txt").c_str(), 0600), 0);
  EXPECT_EQ(run_in(dir, "timeout", "30 " + sh(korvel) + " --report-only").status, 0);
  EXPECT_EQ(checked(dir, "THREE.DAT", "ns", "errors classic"), "");
  fs::remove(dir + "/korvel-run.txt");
}

// compare_units.py on two reports of one run; "" when they agree.
std::string same_times(const std::string& a, const std::string& unit_a, const std::string& b,
                       const std::string& unit_b) {
  const command_result r =
      run_in(".", KORVEL_PYTHON, sh(COMPARE_UNITS) + " " + sh(a) + " " + unit_a + " " + sh(b) + " " + unit_b);
  return r.status == 0 ? std::string() : "compare_units.py status " + std::to_string(r.status) + ":\n" + r.err;
}

// A copy of a run's report folder, to compare with the next report.
std::string keep_report(const std::string& dir, const std::string& datafile, const std::string& as) {
  const std::string to = dir + "/" + as;
  fs::remove_all(to);
  fs::copy(dir + "/" + datafile + ".report", to);
  return to;
}

// --time-unit converts: a run reported in ns and in us (and from a record in
// us, in ns and ms) gives the same physical times in every table, in
// summary.json and on the page, by a run and again from its files.
TEST(ReportRunUnits, EveryFileGivesTheSameTimesInEveryUnit) {
  const std::string ns = copy_case(two_species, "units-ns"), us = copy_case(two_species, "units-us");
  ASSERT_EQ(run_in(ns, korvel, "--batch --report --errors --classic").status, 1);
  ASSERT_EQ(run_in(us, korvel, "--batch --report --errors --classic --time-unit us").status, 1);
  EXPECT_EQ(checked(us, "TWO.DAT", "us", "errors classic"), "");
  const std::string run_ns = keep_report(ns, "TWO.DAT", "run-ns");
  EXPECT_EQ(same_times(run_ns, "ns", us + "/TWO.DAT.report", "us"), "");
  EXPECT_NE(read_all(us + "/TWO.DAT.report/index.html").find("(converted from the data file's ns)"),
            std::string::npos);

  ASSERT_EQ(run_in(ns, korvel, "--report-only").status, 0);
  const std::string files_ns = keep_report(ns, "TWO.DAT", "files-ns");
  ASSERT_EQ(run_in(ns, korvel, "--report-only --time-unit us").status, 0);
  EXPECT_EQ(same_times(files_ns, "ns", ns + "/TWO.DAT.report", "us"), "");
  EXPECT_EQ(checked(ns, "TWO.DAT", "us", "errors classic"), "");

  // Data in us by korvel-import's record: ns gives 1000 times the numbers.
  const std::string rec = copy_case(three_sets, "units-record");
  std::ofstream(rec + "/korvel-run.txt") << "time_unit=us\n";
  ASSERT_EQ(run_in(rec, korvel, "--batch --report --classic").status, 1);
  const std::string in_us = keep_report(rec, "THREE.DAT", "in-us");
  EXPECT_EQ(read_all(in_us + "/index.html").find("converted from"), std::string::npos);
  for (const std::string unit : {"ns", "ms", "us"}) {
    SCOPED_TRACE(unit);
    ASSERT_EQ(run_in(rec, korvel, "--report-only --time-unit " + unit).status, 0);
    EXPECT_EQ(checked(rec, "THREE.DAT", unit, "errors classic"), "");
    ASSERT_EQ(run_in(rec, korvel, "--report-only").status, 0);
    const std::string files_us = keep_report(rec, "THREE.DAT", "files-us");
    ASSERT_EQ(run_in(rec, korvel, "--report-only --time-unit " + unit).status, 0);
    EXPECT_EQ(same_times(files_us, "us", rec + "/THREE.DAT.report", unit), "");
  }
}

// The number N of the console's "Peaks of the reported cycle N (", or -1.
int console_reported_cycle(const std::string& out) {
  const std::string key = "Peaks of the reported cycle ";
  const std::size_t at = out.find(key);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size());
}

// The first field of every row of the console's peak table under `heading`.
std::vector<std::string> console_labels(const std::string& out, const std::string& heading) {
  std::vector<std::string> v;
  std::size_t at = out.find("\n  pk  centroid", out.find(heading));
  if (at == std::string::npos) return v;
  at = out.find('\n', at + 1);
  while (at != std::string::npos && out.compare(at + 1, 10, " centroid:") != 0) {
    const std::size_t end = out.find('\n', at + 1);
    std::istringstream row(out.substr(at + 1, end - at - 1));
    std::string first;
    if (!(row >> first)) break;
    v.push_back(first);
    at = end;
  }
  return v;
}

// The `peak` field of peaks.csv's rows of `source`.
std::vector<std::string> report_labels(const std::string& csv, const std::string& source) {
  std::vector<std::string> v;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, source.size() + 1, source + ",") == 0)
      v.push_back(line.substr(source.size() + 1, line.find(',', source.size() + 1) - source.size() - 1));
  return v;
}

// One numbering: the reported cycle is the console's "Cycle No." on the
// console, the page, its figures, summary.json and cycles.csv, from a run
// and again from its files; the peaks are numbered as the console's tables
// number them, edge mass labelled "fast edge", not counted.
TEST(ReportRunNumbering, TheConsolesCycleAndPeakNumbersEverywhere) {
  const std::string dir = copy_case(std::string(KORVEL_TEST_DATA) + "/classic_edge", "numbering-edge");
  const command_result r = run_in(dir, korvel, "--batch --errors --classic --report");
  ASSERT_EQ(r.status, 1) << r.err;
  const int n = console_reported_cycle(r.out);
  ASSERT_GT(n, 1) << r.out;
  const std::vector<std::string> classic = console_labels(r.out, "Peaks of the classic solution");
  ASSERT_EQ(classic, (std::vector<std::string>{"fast", "1"})) << r.out;
  for (const char* how : {"run", "files"}) {
    SCOPED_TRACE(how);
    const std::string folder = dir + "/SYN.DAT.report/";
    const std::string json = read_all(folder + "summary.json"), page = read_all(folder + "index.html");
    EXPECT_NE(json.find("\"reported_cycle\": " + std::to_string(n) + ","), std::string::npos);
    EXPECT_NE(page.find("Reported: cycle " + std::to_string(n) + ","), std::string::npos);
    EXPECT_EQ(page.find("stored cycle " + std::to_string(n)), std::string::npos);
    for (const char* title : {"(reported: cycle ", "diffusion times, reported: cycle ", "stored; reported: cycle "})
      EXPECT_NE(page.find(title + std::to_string(n) + (title[1] == 'r' ? ")" : "<")), std::string::npos) << title;
    EXPECT_NE(read_all(folder + "cycles.csv").find("\n" + std::to_string(n) + ",1,"), std::string::npos);
    const std::string peaks = read_all(folder + "peaks.csv");
    EXPECT_EQ(report_labels(peaks, "classic"), (std::vector<std::string>{"fast edge", "1"})) << peaks;
    EXPECT_EQ(report_labels(peaks, "reported"), console_labels(r.out, "Peaks of the reported cycle")) << peaks;
    EXPECT_NE(json.find("\"source\": \"classic\", \"peak\": \"fast edge\", \"kind\": \"edge\""), std::string::npos);
    EXPECT_NE(page.find("<td class=\"l\">classic</td><td>fast edge</td>"), std::string::npos);
    EXPECT_EQ(checked(dir, "SYN.DAT", "ns", "errors classic"), "");
    ASSERT_EQ(run_in(dir, korvel, "--report-only").status, 0);
  }

  // Cycles 4, 5, 6 and 9 of the two-species example are not stored, the
  // 7th is reported: the result file says the numbers of the first and the
  // last stored cycles only, so a report from it names the reported one by
  // its place, and passes no stored number off as a cycle's.
  const std::string two = copy_case(two_species, "numbering-cycles");
  const command_result t = run_in(two, korvel, "--batch --errors --report");
  ASSERT_EQ(t.status, 1) << t.err;
  ASSERT_EQ(console_reported_cycle(t.out), 7);
  EXPECT_NE(read_all(two + "/TWO.DAT.report/index.html").find("Reported: cycle 7,"), std::string::npos);
  ASSERT_EQ(run_in(two, korvel, "--report-only").status, 0);
  const std::string page = read_all(two + "/TWO.DAT.report/index.html");
  EXPECT_NE(page.find("Reported: the 4th of the 6 stored cycles,"), std::string::npos);
  EXPECT_EQ(page.find("cycle 4"), std::string::npos);
  EXPECT_NE(read_all(two + "/TWO.DAT.report/summary.json").find("\"reported_cycle\": null,"), std::string::npos);
  const std::string cycles = read_all(two + "/TWO.DAT.report/cycles.csv");
  std::vector<std::string> numbers;
  std::istringstream in(cycles);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) numbers.push_back(line.substr(0, line.find(',')));
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "", "", "", "", "10"})) << cycles;
  EXPECT_EQ(checked(two, "TWO.DAT", "ns", "errors classic"), "");
}

// The record's set labels name the sets in the fit figure's legend: a run
// whose third repeat was left out says which repetition its set 3 is.
TEST(ReportRunLegend, TheSetsAreNamedByTheRecord) {
  const std::string dir = copy_case(three_sets, "set-labels");
  std::ofstream(dir + "/korvel-run.txt")
      << "time_unit=ns\nset_label=1 AC repetition 1\nset_label=2 AC repetition 2\nset_label=3 AC repetition 4\n";
  ASSERT_EQ(run_in(dir, korvel, "--batch --report").status, 1);
  const command_result t = run_in(dir, "pdftotext", "THREE.DAT.report/fit.pdf -");
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("set 3 (AC repetition 4)"), std::string::npos) << t.out;
}

// Sigma 1 for every point (noise model 1) on a curve of G ~ 0.5: chi-square
// per point far below 0.5. The warning goes to standard error once, into
// summary.json and the page, never into the console transcript.
TEST(ReportRunWarnings, SaidOnceOnStandardErrorAndInTheReport) {
  const std::string dir = copy_case(one_species, "warn-low-chi2");
  std::string dk = read_all(dir + "/datkorve");
  const std::string noise_line = "\n2\n1.0";  // spacing 0, noise 2, chi_up 1.0 at the end
  const std::size_t at = dk.rfind(noise_line);
  ASSERT_NE(at, std::string::npos);
  dk.replace(at, noise_line.size(), "\n1\n1.0");
  std::ofstream(dir + "/datkorve") << dk;
  const std::string plain = copy_case(dir, "warn-low-chi2-plain");

  const command_result r = run_in(dir, korvel, "--batch --report");
  ASSERT_EQ(r.status, 1) << r.err;
  const std::string w = "below 0.5: the SDs are probably too large";
  const std::size_t first = r.err.find(w);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(w, first + 1), std::string::npos) << "said twice:\n" << r.err;
  EXPECT_EQ(r.err.compare(0, 17, "korvel: warning: "), 0) << r.err;
  EXPECT_EQ(r.out.find(w), std::string::npos);
  EXPECT_EQ(r.out, run_in(plain, korvel, "--batch --errors --classic").out);
  EXPECT_NE(read_all(dir + "/ONE.DAT.report/summary.json").find(w), std::string::npos);
  EXPECT_NE(read_all(dir + "/ONE.DAT.report/index.html").find(w), std::string::npos);
  EXPECT_EQ(checked(dir, "ONE.DAT", "ns", "errors classic"), "");
}

struct bad_command {
  const char* name;
  const char* args;
  const char* said;
};
void PrintTo(const bad_command& c, std::ostream* os) { *os << c.name; }
const bad_command bad_commands[] = {
    {"unit_unknown", "--report --time-unit fortnights", "korvel: --time-unit needs s, ms, us or ns: 'fortnights'"},
    {"unit_missing", "--report --time-unit", "korvel: --time-unit needs s, ms, us or ns: ''"},
    {"unit_in_one_word", "--report --time-unit=h", "korvel: --time-unit needs s, ms, us or ns: '--time-unit=h'"},
    {"unit_without_report", "--batch --time-unit us", "--time-unit goes with --report or --report-only"},
    {"report_only_with_errors", "--report-only --errors", "--report-only reruns nothing"},
    {"report_only_with_report", "--report --report-only", "--report-only reruns nothing"},
    {"scale_without_classic_or_report", "--batch --errors --scale", "--scale goes with --classic"},
};
class ReportCommandLine : public ::testing::TestWithParam<bad_command> {};
TEST_P(ReportCommandLine, ABadCombinationIsSaidWithTheUsageAndExits2) {
  const bad_command& c = GetParam();
  const std::string dir = copy_case(two_species, std::string("bad-") + c.name);
  const command_result r = run_in(dir, korvel, c.args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("usage: korvel"), std::string::npos) << r.err;
  EXPECT_FALSE(path_exists(dir + "/TWO.DAT.RES"));
}
INSTANTIATE_TEST_SUITE_P(Table, ReportCommandLine, ::testing::ValuesIn(bad_commands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReportOnly, KeepsOutWhileARunHoldsTheDataFile) {
  const std::string dir = copy_case(two_species, "only-locked");
  ASSERT_EQ(run_in(dir, korvel, "--batch").status, 1);
  // flock(1) holds the lock while the report is tried, as a running korvel would.
  const command_result r = run_in(dir, "flock", "TWO.DAT.lock " + sh(korvel) + " --report-only");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("another run is using the data file 'TWO.DAT'"), std::string::npos) << r.err;
  EXPECT_FALSE(path_exists(dir + "/TWO.DAT.report"));
  EXPECT_EQ(run_in(dir, korvel, "--report-only").status, 0);
}

TEST(ReportOnly, WithoutAResultFileSaysSoAndExits2) {
  const std::string dir = copy_case(two_species, "only-missing");
  const command_result r = run_in(dir, korvel, "--report-only");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("TWO.DAT.RES: cannot read the result file"), std::string::npos) << r.err;
  EXPECT_FALSE(path_exists(dir + "/TWO.DAT.report"));
}

// Every file the report reads back goes through the input door: a FIFO in
// its place is refused at once (the report does not wait on it) and the
// earlier report stays. timeout(1) turns a hang into status 124.
TEST(ReportOnly, AFifoInPlaceOfARunFileIsRefusedNotWaitedOn) {
  const std::string dir = copy_case(two_species, "only-fifo");
  ASSERT_EQ(run_in(dir, korvel, "--batch --report --errors --classic").status, 1);
  const auto before = folder_bytes(dir + "/TWO.DAT.report");
  for (const std::string name : {"TWO.DAT", "TWO.DAT.RES", "TWO.DAT.ERR", "TWO.DAT.CLS", "TWO.DAT.SPC"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name, kept = path + ".kept";
    ASSERT_TRUE(path_exists(path));
    fs::rename(path, kept);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const command_result r = run_in(dir, "timeout", "30 " + sh(korvel) + " --report-only");
    fs::remove(path);
    fs::rename(kept, path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(name + ": a FIFO, not a regular file; no report written"), std::string::npos) << r.err;
    EXPECT_EQ(folder_bytes(dir + "/TWO.DAT.report"), before);
  }
  EXPECT_EQ(run_in(dir, korvel, "--report-only").status, 0);
}

TEST(ReportOnly, ADamagedResultFileSaysWhereAndKeepsTheEarlierReport) {
  const std::string dir = copy_case(two_species, "only-damaged");
  ASSERT_EQ(run_in(dir, korvel, "--batch --report").status, 1);
  const auto before = folder_bytes(dir + "/TWO.DAT.report");
  const std::string res = read_all(dir + "/TWO.DAT.RES");
  struct cut {
    const char* name;
    std::size_t keep;
    const char* said;
  };
  const cut cuts[] = {
      {"half", res.size() / 2, "the result file is damaged: line "},
      {"before the marker", res.find('$') - 3, "the result file is damaged: line "},
      {"empty", 0, "the result file is damaged: line 1"},
  };
  for (const cut& c : cuts) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir + "/TWO.DAT.RES", std::ios::trunc) << res.substr(0, c.keep);
    const command_result r = run_in(dir, korvel, "--report-only");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(folder_bytes(dir + "/TWO.DAT.report"), before);
  }
}

// A grid that is not finite and increasing (PLplot's axis code never ends
// on such a range) and a damaged species file are refused with the file
// and the line, exit 2, the earlier report kept. timeout(1) turns a hang
// into status 124.
TEST(ReportOnly, ADamagedGridOrSpeciesFileIsRefusedWithItsLine) {
  const std::string dir = copy_case(two_species, "only-grid-spc");
  ASSERT_EQ(run_in(dir, korvel, "--batch --report --classic").status, 1);
  const auto before = folder_bytes(dir + "/TWO.DAT.report");
  struct damage {
    const char* name;
    const char* file;
    const char* after;  // the text replaced: the first occurrence after this ...
    const char* from;
    const char* to;    // ... by this; nullptr: the file ends before it
    const char* said;
  };
  const std::string res = read_all(dir + "/TWO.DAT.RES"), spc = read_all(dir + "/TWO.DAT.SPC");
  const std::size_t grid = res.find("$\n60\n\n") + 6;  // the first grid row
  const std::string first_tau = res.substr(grid, res.find('\t', grid) - grid);
  const std::string count_row = spc.substr(0, spc.find('\n') + 1);
  const std::string last_number = spc.substr(spc.rfind('\t') + 2);  // the file cut in its last number
  const damage damages[] = {
      {"tau_inf", "TWO.DAT.RES", "$\n", first_tau.c_str(), "inf",
       "line 19: the grid is not finite and increasing (tau 'inf')"},
      {"tau_1e39", "TWO.DAT.RES", "$\n", first_tau.c_str(), "1e39", "line 19: the grid is not finite and increasing"},
      {"tau_nan", "TWO.DAT.RES", "$\n", first_tau.c_str(), "nan", "line 19: the grid is not finite and increasing"},
      {"tau_decreasing", "TWO.DAT.RES", "$\n", first_tau.c_str(), "1e9",
       "line 20: the grid is not finite and increasing"},
      {"count_minus_1", "TWO.DAT.SPC", "", count_row.c_str(), "count\t-1\t0.9\n",
       "TWO.DAT.SPC: damaged: line 1: the count is not a whole number 0 .. 3"},
      {"count_1e10", "TWO.DAT.SPC", "", count_row.c_str(), "count\t1e10\t0.9\n",
       "TWO.DAT.SPC: damaged: line 1: the count"},
      {"count_nan", "TWO.DAT.SPC", "", count_row.c_str(), "count\tnan\t0.9\n",
       "TWO.DAT.SPC: damaged: line 1: the count"},
      {"empty_model_name", "TWO.DAT.SPC", "", "\none_species\t", "\n\t",
       "TWO.DAT.SPC: damaged: line 5: the model has no name"},
      {"model_row_cut_off", "TWO.DAT.SPC", "\ntwo_lognormals", last_number.c_str(), "",
       "TWO.DAT.SPC: damaged: line 17: the row is cut off"},  // the last answer row, after the models
      {"model_rows_missing", "TWO.DAT.SPC", "", "\ntwo_lognormals", nullptr,
       "TWO.DAT.SPC: damaged: line 7: expected 5 model rows"},
  };
  for (const damage& d : damages) {
    SCOPED_TRACE(d.name);
    const std::string path = dir + "/" + d.file, kept = read_all(path);
    std::string text = kept;
    const std::size_t at = text.find(d.from, text.find(d.after));
    ASSERT_NE(at, std::string::npos);
    if (d.to == nullptr)
      text.erase(at + 1);
    else
      text.replace(at, std::string(d.from).size(), d.to);
    std::ofstream(path, std::ios::trunc | std::ios::binary) << text;
    const command_result r = run_in(dir, "timeout", "30 " + sh(korvel) + " --report-only");
    std::ofstream(path, std::ios::trunc | std::ios::binary) << kept;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(d.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; no report written"), std::string::npos) << r.err;
    EXPECT_TRUE(folder_bytes(dir + "/TWO.DAT.report") == before) << "the earlier report was changed";
  }
  EXPECT_EQ(run_in(dir, korvel, "--report-only").status, 0);
}

// "%n" in the data file's name, which PLplot would take for a family
// member's number and then end the program with korvel's "complete" status
// 1 and no report: the report is written, by a run and from its files.
TEST(ReportRun, APercentNInTheDataFileNameGetsItsReport) {
  const std::string dir = copy_case(one_species, "percent-n");
  fs::rename(dir + "/ONE.DAT", dir + "/O%nNE.DAT");
  std::string dk = read_all(dir + "/datkorve");
  dk.replace(dk.find("ONE.DAT"), 7, "O%nNE.DAT");
  std::ofstream(dir + "/datkorve", std::ios::trunc) << dk;
  const command_result r = run_in(dir, korvel, "--batch --report");
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(folder_bytes(dir + "/O%nNE.DAT.report").size(), 24u);
  EXPECT_EQ(checked(dir, "O%nNE.DAT", "ns", "errors classic"), "");
  const command_result o = run_in(dir, korvel, "--report-only");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "korvel: report written: O%nNE.DAT.report/index.html\n");
}

// Hostile bytes in the data file's name and in a species model's name: the
// summary stays JSON (nlohmann-json parses it), the page holds UTF-8 only,
// and standard error gets no control character.
TEST(ReportRun, HostileBytesInNamesLeaveJsonAndUtf8) {
  struct hostile {
    const char* name;
    std::string datafile;  // at most 35 bytes, no blank or '$'
  };
  const hostile cases[] = {
      {"latin1", "m\xe9sure.dat"},
      {"lone_ff", "a\xff.dat"},
      {"surrogate", "s\xed\xa0\x80.dat"},
      {"escape_sequence", "e\x1b[31mred.dat"},
      {"c1_control", "c\xc2\x9b.dat"},
  };
  for (const hostile& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = copy_case(one_species, std::string("hostile-") + c.name);
    fs::rename(dir + "/ONE.DAT", dir + "/" + c.datafile);
    std::string dk = read_all(dir + "/datkorve");
    dk.replace(dk.find("ONE.DAT"), 7, c.datafile);
    std::ofstream(dir + "/datkorve", std::ios::trunc | std::ios::binary) << dk;
    // A warning naming the unit of the run record, which holds control characters.
    std::ofstream(dir + "/korvel-run.txt", std::ios::binary) << "time_unit=\x1b]0;x\x07ns\n";
    const command_result r = run_in(dir, korvel, "--batch --report --classic");
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << printable(r.err);
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << printable(r.err);
    EXPECT_NE(r.err.find("\\x1b]0;x\\x07ns"), std::string::npos) << printable(r.err);

    // The species file's best model named with a byte that is not UTF-8.
    const std::string spc_path = dir + "/" + c.datafile + ".SPC";
    std::string spc = read_all(spc_path);
    const std::size_t best = spc.find("best\t") + 5;
    spc.insert(best, "\xfe");
    std::ofstream(spc_path, std::ios::trunc | std::ios::binary) << spc;
    const command_result o = run_in(dir, korvel, "--report-only");
    ASSERT_EQ(o.status, 0) << printable(o.err);
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << printable(o.out);

    const std::string folder = dir + "/" + c.datafile + ".report";
    const std::string json = read_all(folder + "/summary.json"), html = read_all(folder + "/index.html");
    EXPECT_EQ(valid_utf8(json), json);
    EXPECT_EQ(valid_utf8(html), html);
    nlohmann::json j;
    ASSERT_NO_THROW(j = nlohmann::json::parse(json));
    EXPECT_EQ(j["data_file"].get<std::string>(), valid_utf8(c.datafile));
    EXPECT_EQ(j["species_count"]["best"].get<std::string>().substr(0, 3), "\xef\xbf\xbd");
  }
}

// A kill between two files of the report (the test seam aborts after the
// N-th file): the folder is the old one, whole; the next report replaces it
// whole and leaves no temporary folder.
TEST(ReportFolder, AKillBetweenFilesLeavesTheOldFolderWhole) {
  const std::string dir = copy_case(two_species, "kill");
  ASSERT_EQ(run_in(dir, korvel, "--batch --report --errors --time-unit us").status, 1);
  const auto old = folder_bytes(dir + "/TWO.DAT.report");
  ASSERT_EQ(old.size(), 24u);
  for (const int n : {0, 1, 4, 5, 9, 14, 15, 20, 23, 24}) {
    SCOPED_TRACE("after " + std::to_string(n) + " files");
    const std::string env = "KORVEL_TEST_REPORT_FAULT=after-" + std::to_string(n) + "-files ";
    const command_result r = run_in(dir, "env", env + sh(korvel) + " --report-only");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(folder_bytes(dir + "/TWO.DAT.report"), old);
  }
  // The same during a whole run.
  const command_result r =
      run_in(dir, "env", "KORVEL_TEST_REPORT_FAULT=after-7-files " + sh(korvel) + " --batch --report --errors");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(folder_bytes(dir + "/TWO.DAT.report"), old);

  ASSERT_EQ(run_in(dir, korvel, "--report-only").status, 0);
  const auto now = folder_bytes(dir + "/TWO.DAT.report");
  EXPECT_EQ(now.size(), 24u);
  EXPECT_EQ(now.at("distribution.csv").compare(0, 7, "tau_ns,"), 0);
  EXPECT_EQ(count_entries_starting(dir, "TWO.DAT.report.tmp-"), 0);
  EXPECT_EQ(checked(dir, "TWO.DAT", "ns", "errors classic"), "");
}

// The page in a real browser, and the README's lines that load the tables.
TEST(ReportPage, PrintsInABrowserAndTheReadmeLoadsItsTables) {
  const std::string dir = copy_case(two_species, "page");
  ASSERT_EQ(run_in(dir, korvel, "--batch --report --errors --classic").status, 1);
  const command_result b = run_in(dir, "/bin/sh", sh(BROWSER_CHECK) + " TWO.DAT.report browser");
  EXPECT_EQ(b.status, 0) << b.err;

  // The README's Python block, run in the report folder.
  const std::string readme = read_all(README_MD);
  const std::size_t results = readme.find("\n## Results");
  ASSERT_NE(results, std::string::npos) << "README.md has no Results section";
  const std::size_t open = readme.find("```python\n", results);
  ASSERT_NE(open, std::string::npos);
  const std::size_t close = readme.find("```", open + 10);
  std::ofstream(dir + "/TWO.DAT.report/readme_lines.py")
      << readme.substr(open + 10, close - open - 10) << "assert len(fit) == 168 and len(dist) == 60\n";
  const command_result p = run_in(dir + "/TWO.DAT.report", KORVEL_PYTHON, "readme_lines.py");
  EXPECT_EQ(p.status, 0) << p.err;
}

}  // namespace
