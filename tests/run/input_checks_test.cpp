// The stops on a bad parameter file: which one is taken, with which exit
// status, when the run's own stops (more than 153 grid points, a data
// reduction factor outside 1..4) meet a field that cannot be read.
#include "run/input_checks.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console_capture.h"

namespace fs = std::filesystem;

namespace {

// Fields in file order: jx ma np itmax ncycle / first last fitstart /
// datafile offset / spare kstr trip tautrip / amptot taumin taumax /
// restart sflag drf cpar stype spacing noise chi_up.
std::string params(const char* sizes, const char* restart_sflag_drf, const char* tail,
                   const char* taumax = "1000") {
  return std::string(sizes) + "\n1 5 1\nD.DAT 0\n0 0.2 0 1\n1 1 " + taumax + "\n" + restart_sflag_drf + "\n" +
         tail + "\n";
}

struct stop_case {
  const char* name;
  std::string text;
  int status;
  const char* stderr_pattern;  // "^$": standard error stays empty
};

const stop_case stop_cases[] = {
    // ma and restart read as written: the too-many stop, not the bad token.
    {"too_many_before_bad_chi_up", params("1 200 5 10 1", "0 1 1", "0.1 1 0 1 abc"), 0, "^$"},
    {"too_many_before_bad_sflag", params("1 200 5 10 1", "0 x 1", "0.1 1 0 1 1"), 0, "^$"},
    // drf read as written: the reduction-factor stop.
    {"bad_drf_before_bad_stype", params("1 60 5 10 1", "0 1 7", "0.1 x 0 1 1"), 0, "^$"},
    // A failed read before the tested fields: its own message.
    {"bad_taumax_before_too_many", params("1 200 5 10 1", "0 1 1", "0.1 1 0 1 1", "x"), 2,
     "datkorve line 5, field taumax: expected a number, found 'x'"},
    {"bad_sflag_before_bad_drf", params("1 60 5 10 1", "0 x 7", "0.1 1 0 1 1"), 2,
     "datkorve line 6, field sflag: expected a whole number, found 'x'"},
    // On a restart ma comes from the result file: no too-many stop here.
    {"restart_ma_not_tested", params("1 200 5 10 1", "1 1 1", "0.1 1 0 1 abc"), 2,
     "datkorve line 7, field chi_up: expected a number, found 'abc'"},
    // Not finite: refused like a token that is not a number.
    {"taumax_beyond_float", params("1 60 5 10 1", "0 1 1", "0.1 1 0 1 1", "1e39"), 2,
     "datkorve line 5, field taumax: expected a finite number, found '1e39'"},
    // jx below 1: the set line is read as the later fields; jx is named.
    {"jx_zero", params("0 60 5 10 1", "0 1 1", "0.1 1 0 1 1"), 2,
     "datkorve, field jx: expected at least 1 data set, found 0"},
    {"jx_negative", params("-2 60 5 10 1", "0 1 1", "0.1 1 0 1 1"), 2,
     "datkorve, field jx: expected at least 1 data set, found -2"},
};

class ReadProblemStop : public ::testing::TestWithParam<stop_case> {};

TEST_P(ReadProblemStop, TakesTheStopThatApplies) {
  const stop_case& c = GetParam();
  EXPECT_EXIT(
      {
        console_capture cap;
        settings s;
        std::vector<param_problem> problems;
        parse_parameters(c.text, s, problems);
        check_read_problems(s, problems);
        std::exit(99);  // no stop
      },
      ::testing::ExitedWithCode(c.status), c.stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadProblemStop, ::testing::ValuesIn(stop_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadProblemStop, AGoodFileGoesOn) {
  console_capture cap;
  settings s;
  std::vector<param_problem> problems;
  parse_parameters(params("1 60 5 10 1", "0 1 1", "0.1 1 0 1 1"), s, problems);
  check_read_problems(s, problems);
  EXPECT_TRUE(problems.empty());
}

// Counts are 16-bit: the points of all sets after the windows and the data
// reduction must fit one. The set that takes the total past 32767 is named
// with the line it was read from.
struct total_case {
  const char* name;
  const char* sizes;  // jx ma np itmax ncycle
  const char* sets;   // the set lines as written
  const char* drf;
  int status;
  const char* stderr_pattern;
};

const total_case total_cases[] = {
    {"one_set_at_the_limit", "1 60 32767 10 1", "1 32767 1\n", "1", 0, "^$"},
    {"two_sets_at_the_limit", "2 60 16384 10 1", "1 16383 1\n1 16384 1\n", "1", 0, "^$"},
    {"reduction_brings_it_below", "2 60 32767 10 1", "1 32767 1\n1 32765 1\n", "2", 0, "^$"},
    {"one_point_over", "2 60 16384 10 1", "1 16384 1\n1 16384 1\n", "1", 2,
     "datkorve line 3, fields first and last of set 2: the windows of sets 1..2 hold 32768 points after data "
     "reduction \\(drf 1\\), more than the 32767 points a run can hold"},
    {"two_sets_of_16500", "2 60 16500 10 1", "1 16500 1\n1 16500 1\n", "1", 2,
     "datkorve line 3, fields first and last of set 2: the windows of sets 1..2 hold 33000 points"},
    {"over_after_reduction", "2 60 32767 10 1", "1 32767 1\n1 32767 1\n", "2", 2,
     "datkorve line 3, fields first and last of set 2: the windows of sets 1..2 hold 32768 points after data "
     "reduction \\(drf 2\\)"},
    {"past_it_at_the_fourth_set", "4 60 10000 10 1", "1 10000 1\n1 10000 1\n1 10000 1\n1 10000 1\n", "1", 2,
     "datkorve line 5, fields first and last of set 4: the windows of sets 1..4 hold 40000 points"},
    {"sets_on_one_line", "2 60 16500 10 1", "1 16500 1 1 16500 1\n", "1", 2,
     "datkorve line 2, fields first and last of set 2: the windows of sets 1..2 hold 33000 points"},
};

class PointTotal : public ::testing::TestWithParam<total_case> {};

TEST_P(PointTotal, RefusesMoreThanA16BitCount) {
  const total_case& c = GetParam();
  const std::string text = std::string(c.sizes) + "\n" + c.sets + "D.DAT 0\n0 0.2 0 1\n1 1 1000\n0 1 " + c.drf +
                           "\n0.1 1 0 1 1\n";
  const auto check = [&] {
    console_capture cap;
    settings s;
    std::vector<param_problem> problems;
    parse_parameters(text, s, problems);
    if (!problems.empty()) std::exit(98);
    check_point_total(s);
    std::exit(0);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(c.status), c.stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(Table, PointTotal, ::testing::ValuesIn(total_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The progress file "result" is created anew before the first cycle: a data
// file that is that file, by its name or through a link, is refused before
// anything is written, and the file keeps its content.
TEST(DataFileCheck, TheProgressFileIsNotTakenForTheDataFile) {
  const fs::path dir = fs::temp_directory_path() / ("korvel_input_checks_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto run_in_dir = [&](const std::string& datafile) {
    if (chdir(dir.c_str()) != 0) std::exit(98);
    settings s;
    s.datafile = datafile;
    s.drf = 1;  // so that the run's own stops do not apply
    check_datafile_is_not_progress_file(s);
    std::exit(0);
  };
  std::ofstream(dir / "DATA") << "0 1 0.1\n";
  EXPECT_EXIT(run_in_dir("DATA"), ::testing::ExitedWithCode(0), "^$");  // no "result" yet

  std::ofstream(dir / "result") << "0 1 0.1\n";
  EXPECT_EXIT(run_in_dir("result"), ::testing::ExitedWithCode(2),
              "datkorve, field datafile: the data file 'result' is the progress file 'result'");
  EXPECT_EXIT(run_in_dir("./result"), ::testing::ExitedWithCode(2), "is the progress file");
  EXPECT_EXIT(run_in_dir("DATA"), ::testing::ExitedWithCode(0), "^$");  // another file
  fs::remove(dir / "result");
  fs::create_symlink("DATA", dir / "result");
  EXPECT_EXIT(run_in_dir("DATA"), ::testing::ExitedWithCode(2), "is the progress file");
  std::ifstream in(dir / "DATA");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "0 1 0.1");
  fs::remove_all(dir);
}

}  // namespace
