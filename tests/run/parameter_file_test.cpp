/*
 * Writes small parameter texts to scratch files, reads them with read_parameters and compares the
 * settings, the console echo and the recorded problems with what the text should give. The return
 * value tells only whether the file could be opened: a field that cannot be read still gives true
 * and adds an entry to the problems. A console_capture is made before each read, since the echo
 * goes to the console.
 */
#include "run/parameter_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console_capture.h"
#include "scratch_file.h"

// Shared by other tests through scratch_file.h, hence outside the anonymous namespace. The process
// id in the directory name keeps test programs running side by side apart. An existing file of the
// same name is overwritten, and nothing is deleted afterwards.
std::string scratch_file(const std::string& name, const std::string& text) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvel_run_tests_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  // A name may hold a directory of its own, as "extra_none/.keep" does, and the stream would not
  // create it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

namespace {

// The first number, jx = 2, says how many set lines follow; a different value would shift every
// later field.
const char* const conventional =
    "2 40 100 500 3\n"
    "1 100 2\n"
    "1 100 2\n"
    "FCS.DAT -1\n"
    "0.5 0.2 0.1 2.5\n"
    "1 0.001 1000\n"
    "0\n1\n1\n0.12\n1\n0\n2\n1.05\n";

TEST(ReadParameters, ReadsEveryFieldAndEchoesTheGroups) {
  console_capture cap;
  settings s;
  std::vector<param_problem> problems;
  ASSERT_TRUE(read_parameters(s, scratch_file("conventional", conventional), problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(s.jx, 2);
  EXPECT_EQ(s.ma, 40);
  EXPECT_EQ(s.itmax, 500);
  EXPECT_EQ(s.last[2], 100);
  EXPECT_EQ(s.fitstart_read[2], 2);
  EXPECT_EQ(s.datafile, "FCS.DAT");
  EXPECT_FLOAT_EQ(s.tautrip, 2.5f);
  EXPECT_FLOAT_EQ(s.taumin, 0.001f);
  EXPECT_EQ(s.noise, 2);
  EXPECT_FLOAT_EQ(s.chi_up, 1.05f);
  // The sets run together: "1 100 2" twice gives "1 100 21 100 2".
  EXPECT_EQ(cap.text(),
            "2 40 100 500 3\n1 100 21 100 2\nFCS.DAT -1.000000\n0.5 0.2 0.1 2.5\n1 0.001 1000"
            "\n0\n1\n1\n0.120000\n1\n0\n2\n1.050000");
}

TEST(ReadParameters, OnlyTheOrderOfTokensMatters) {
  console_capture cap;
  settings a, b;
  std::vector<param_problem> pa, pb;
  std::string one_line = conventional;
  for (char& c : one_line)
    if (c == '\n') c = ' ';
  ASSERT_TRUE(read_parameters(a, scratch_file("a", conventional), pa));
  const std::string echo_a = cap.text();
  // Without this the second echo would be appended to the first and the comparison would fail.
  cap.clear();
  ASSERT_TRUE(read_parameters(b, scratch_file("b", "\t" + one_line + "\n\n"), pb));
  EXPECT_EQ(cap.text(), echo_a);
  EXPECT_EQ(a.cpar, b.cpar);
  EXPECT_EQ(a.chi_up, b.chi_up);
}

// Only the fields after stype may be absent: spacing, noise and chi_up then stay 0, 1 and 0.
TEST(ReadParameters, FileEndingAfterStypeKeepsTheDefaults) {
  console_capture cap;
  settings s;
  std::vector<param_problem> problems;
  ASSERT_TRUE(read_parameters(
      s, scratch_file("short", "1 4 10 5 1\n1 10 0\nX 0\n0 0 0 0\n1 1 10\n0\n1\n1\n0.1\n3\n"), problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(s.spacing, 0);
  EXPECT_EQ(s.noise, 1);
  EXPECT_EQ(s.chi_up, 0.0f);
  EXPECT_EQ(s.stype, 3);
}

struct problem_case {
  const char* name;
  const char* text;
  const char* field;
  int line;
  const char* found;
};

// A count must fit 16 bits: 70000 would otherwise wrap to 70000 - 65536 = 4464 and pass for a
// valid ncycle. A field with a default may be absent, but once present it must be readable, as
// "log" shows.
const problem_case problem_cases[] = {
    {"word_for_number", "1 4 five 5 1\n1 10 0\nX 0\n0 0 0 0\n1 1 10\n0 1 1 0.1 1", "np", 1, "'five'"},
    {"ends_early", "1 4 10 5 1\n1 10 0\nX 0\n0 0 0 0\n1 1 10\n0 1", "drf", 6, "end of file"},
    {"wraps_16_bit", "1 4 10 5 70000\n1 10 0\nX 0\n0 0 0 0\n1 1 10\n0 1 1 0.1 1", "ncycle", 1, "'70000'"},
    {"garbage_in_default", "1 4 10 5 1\n1 10 0\nX 0\n0 0 0 0\n1 1 10\n0 1 1 0.1 1\nlog", "spacing", 7,
     "'log'"},
    {"set_field", "2 4 10 5 1\n1 10 0\n1 x 0\nX 0\n0 0 0 0\n1 1 10\n0 1 1 0.1 1", "last of set 2", 3, "'x'"},
    // Reals that are not finite are refused as written, not taken as inf or nan.
    {"float_overflow", "1 4 10 5 1\n1 10 0\nX 0\n0 0 0 0\n1 1 1e39\n0 1 1 0.1 1", "taumax", 5, "'1e39'"},
    {"nan_offset", "1 4 10 5 1\n1 10 0\nX nan\n0 0 0 0\n1 1 10\n0 1 1 0.1 1", "offset", 3, "'nan'"},
    {"inf_chi_up", "1 4 10 5 1\n1 10 0\nX 0\n0 0 0 0\n1 1 10\n0 1 1 0.1 1\n0 1\n-inf", "chi_up", 8,
     "'-inf'"},
};

class ReadParametersProblem : public ::testing::TestWithParam<problem_case> {};

// Only the first problem is compared, because an unread token stays in place and can make later
// fields fail too: "five" for np is met again by itmax.
TEST_P(ReadParametersProblem, FirstProblemNamesFieldLineAndToken) {
  const problem_case& c = GetParam();
  console_capture cap;
  settings s;
  std::vector<param_problem> problems;
  ASSERT_TRUE(read_parameters(s, scratch_file(c.name, c.text), problems));
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.front().field, c.field);
  EXPECT_EQ(problems.front().line, c.line);
  EXPECT_EQ(problems.front().found, c.found);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadParametersProblem, ::testing::ValuesIn(problem_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadParameters, FailedReadLeavesTheTokenForTheNextRead) {
  // "%d" on "2.5" takes 2 and leaves ".5", which the next "%d" cannot read;
  // the name read after the sizes then takes ".5" as it would with scanf.
  console_capture cap;
  settings s;
  std::vector<param_problem> problems;
  // With jx 0 no set fields come between ncycle and the name. The offset then meets "X", cannot be
  // read and stays 0.
  ASSERT_TRUE(read_parameters(s, scratch_file("partial", "0 4 10 5 2.5 X 0"), problems));
  EXPECT_EQ(s.ncycle, 2);
  EXPECT_EQ(s.datafile, ".5");
  EXPECT_FLOAT_EQ(s.offset, 0.0f);
}

TEST(ReadParameters, MissingFileReadsAndPrintsNothing) {
  console_capture cap;
  settings s;
  std::vector<param_problem> problems;
  EXPECT_FALSE(read_parameters(s, "no/such/datkorve", problems));
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(s.noise, 1);
}

}  // namespace
