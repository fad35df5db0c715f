// Whole runs on values the analysis has no meaning for, and on the unusual
// values it does give a meaning to. Each row changes one line of the run in
// tests/data/values_base (which runs to "DONE") and says how the run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "run_case.h"

namespace fs = std::filesystem;

namespace {

struct value_case {
  const char* name;
  const char* file;  // the file changed: "datkorve", "SAMPLE" or a new file
  int line;          // the line replaced (1-based); 0: the whole file
  const char* text;  // what stands there instead
  int status;
  const char* says;  // text the console or standard error must hold
  const char* res = nullptr;  // the result file of an earlier run, for a restart
};

// datkorve of the base, line by line:
//   1 jx ma np itmax ncycle   2 first last fitstart   3 datafile offset
//   4 spare kstr trip tautrip 5 amptot taumin taumax  6 restart  7 sflag
//   8 drf  9 cpar  10 stype  11 spacing  12 noise  13 chi_up
const value_case value_cases[] = {
    // refused: file, line, field, exit 2
    {"amptot_zero", "datkorve", 5, "0 1 1000", 2,
     "datkorve line 5, field amptot: expected a number greater than 0, at least 1.2e-38 (the smallest normal "
     "float), found '0'"},
    {"amptot_minus_zero", "datkorve", 5, "-0 1 1000", 2,
     "datkorve line 5, field amptot: expected a number greater than 0, at least 1.2e-38 (the smallest normal "
     "float), found '-0'"},
    {"amptot_subnormal", "datkorve", 5, "1e-45 1 1000", 2,
     "datkorve line 5, field amptot: expected a number greater than 0, at least 1.2e-38 (the smallest normal "
     "float), found '1e-45'"},
    {"amptot_negative", "datkorve", 5, "-0.5 1 1000", 2,
     "datkorve line 5, field amptot: expected a number greater than 0, at least 1.2e-38 (the smallest normal "
     "float), found '-0.5'"},
    {"cpar_zero", "datkorve", 9, "0", 2, "datkorve line 9, field cpar: expected a number greater than 0, found '0'"},
    {"cpar_negative", "datkorve", 9, "-0.1", 2,
     "datkorve line 9, field cpar: expected a number greater than 0, found '-0.1'"},
    {"stype_0", "datkorve", 10, "0", 2, "datkorve line 10, field stype: expected 1, 2 or 3, found '0'"},
    {"stype_4", "datkorve", 10, "4", 2, "datkorve line 10, field stype: expected 1, 2 or 3, found '4'"},
    {"tautrip_zero_with_trip", "datkorve", 4, "0 0.2 0.3 0", 2,
     "datkorve line 4, field tautrip: expected a triplet time other than 0 with trip 0.3 (trip 0 switches it off), "
     "found '0'"},
    {"fitstart_past_the_window", "datkorve", 2, "2 4 4", 2,
     "datkorve line 2, field fitstart of set 1: expected 0 .. 3 (the points of the window 2 .. 4), found '4'"},
    {"fitstart_far_past_the_window", "datkorve", 2, "1 5 30000", 2,
     "datkorve line 2, field fitstart of set 1: expected 0 .. 5 (the points of the window 1 .. 5), found '30000'"},
    {"fitstart_negative", "datkorve", 2, "1 5 -1", 2, "datkorve line 2, field fitstart of set 1: expected 0 .. 5"},
    {"fitstart_on_a_line_of_its_own", "datkorve", 2, "1 5\n\n  6", 2,
     "datkorve line 4, field fitstart of set 1: expected 0 .. 5 (the points of the window 1 .. 5), found '6'"},
    {"data_four_numbers_a_line", "SAMPLE", 3, "10 1.5 0.1 7", 2,
     "data file 'SAMPLE' line 3: set 1, point 3: expected 3 numbers on the line (lag time, G, standard "
     "deviation), found 4 values"},
    {"data_two_numbers_a_line", "SAMPLE", 2, "1 1.9", 2,
     "data file 'SAMPLE' line 2: set 1, point 2: expected 3 numbers on the line (lag time, G, standard "
     "deviation), found 2 values"},
    {"data_two_points_a_line", "SAMPLE", 2, "1 1.9 0.1 10 1.5 0.1", 2,
     "data file 'SAMPLE' line 2: set 1, point 2: expected 3 numbers on the line"},
    // the restart stop, exit 2: a grid of one point
    {"restart_one_point", "datkorve", 6, "1", 2, "\nCheck data file 'SAMPLE.RES'. Quitting.",
     "x $\n1\n\n1\t0.1\n"},
    // the run's own stops come first, exit 0
    {"too_many_points_before_amptot", "datkorve", 0,
     "1 200 5 2 2\n1 5 1\nSAMPLE -1\n0 0.2 0 1\n0 1 1000\n0\n1\n1\n0.1\n1\n0\n1\n1.0\n", 0,
     "  200: Too many parameters...\n"},
    {"bad_drf_before_stype", "datkorve", 0,
     "1 4 5 2 2\n1 5 1\nSAMPLE -1\n0 0.2 0 1\n1 1 1000\n0\n1\n5\n0.1\n9\n0\n1\n1.0\n", 0,
     "\nERROR. DRF=5  Data reduction factor is 1,2,3 or 4."},
    // kept: these have a meaning and run to the end, exit 1
    {"itmax_0", "datkorve", 1, "1 4 5 0 2", 1, "DONE"},
    {"itmax_negative", "datkorve", 1, "1 4 5 -3 2", 1, "DONE"},
    {"sflag_7", "datkorve", 7, "7", 1, "DONE"},
    {"restart_2", "datkorve", 6, "2", 1, "DONE"},
    {"noise_5", "datkorve", 12, "5", 1, "DONE"},
    {"chi_up_0", "datkorve", 13, "0", 1, "DONE"},
    {"fitstart_the_whole_window", "datkorve", 2, "1 5 5", 1, "DONE"},
    {"fitstart_0", "datkorve", 2, "1 5 0", 1, "DONE"},
    {"trip_0_tautrip_0", "datkorve", 4, "0 0.2 0 0", 1, "DONE"},
    {"amptot_smallest_normal", "datkorve", 5, "1.2e-38 1 1000", 1, "DONE"},
    {"data_blank_lines_and_a_note_after", "SAMPLE", 0,
     "\n0 2 0.1\n\n1 1.9 0.1\r\n10 1.5 0.1\n  \n100 1.1 0.1\n1000 1.01 0.1\n\nmeasured 2026\n", 1, "DONE"},
};

void PrintTo(const value_case& c, std::ostream* os) { *os << c.name; }

// `text` with its line `line` (1-based) replaced by `by`.
std::string replace_line(const std::string& text, int line, const std::string& by) {
  std::istringstream in(text);
  std::string out, l;
  for (int k = 1; std::getline(in, l); ++k) out += (k == line ? by : l) + "\n";
  return out;
}

class Values : public ::testing::TestWithParam<value_case> {};

TEST_P(Values, RefusedOrRun) {
  const value_case& c = GetParam();
  const std::string base = std::string(KORVEL_TEST_DATA) + "/values_base";
  const fs::path case_dir = fs::path(KORVEL_SCRATCH) / "values-cases" / c.name;
  fs::remove_all(case_dir);
  fs::create_directories(case_dir);
  for (const auto& e : fs::directory_iterator(base))
    if (e.path().filename() != "README") fs::copy(e.path(), case_dir / e.path().filename());
  const std::string old = read_file((fs::path(base) / c.file).string());
  std::ofstream((case_dir / c.file).string(), std::ios::binary) << (c.line == 0 ? std::string(c.text)
                                                                               : replace_line(old, c.line, c.text));
  if (c.res != nullptr) std::ofstream((case_dir / "SAMPLE.RES").string()) << c.res;

  const case_result r = run_case(KORVEL_BIN, case_dir.string(), (fs::path(KORVEL_SCRATCH) / "values").string());
  EXPECT_EQ(r.status, c.status) << "stderr: " << r.err;
  EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
  if (c.status == 1) {
    EXPECT_EQ(r.err, "");
  } else {
    // Stopped before the cycles: no progress file begun.
    EXPECT_FALSE(fs::exists(fs::path(r.dir) / "result"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Values, ::testing::ValuesIn(value_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
