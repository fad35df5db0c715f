// korvel-import as a user runs it: every malformed case of the formats'
// list is refused with the file, the line and what was expected, exit status
// 2 and no output directory (partial or whole); every quirk that is not an
// error is taken. One small fixture per case (tests/data/import, made by
// make_fixtures.py there).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

const std::string import_bin = IMPORT_BIN;

std::string fixture(const std::string& name) { return std::string(IMPORT_FIXTURES_DIR) + "/" + name; }
std::string sample(const std::string& rel) { return std::string(IMPORT_SAMPLES_DIR) + "/" + rel; }

struct malformed_case {
  const char* name;
  std::vector<const char*> files;  // fixtures
  const char* args;                // extra options
  const char* file_named;          // the file the message must name
  const char* line;                // "line N", or "" where the file has no line to name
  const char* expected;            // what the message says was expected or found
};
void PrintTo(const malformed_case& c, std::ostream* os) { *os << c.name; }

// Section 7 of the formats' notes, case by case.
const malformed_case malformed_cases[] = {
    // 1. nothing to read
    {"empty_file", {"empty.txt"}, "", "empty.txt", "", "the file is empty"},
    {"alv_header_only", {"alv_header_only.ASC"}, "", "alv_header_only.ASC", "line 9", "without a \"Correlation\" section"},
    {"alv_correlation_no_rows", {"alv_correlation_no_rows.ASC"}, "", "alv_correlation_no_rows.ASC", "line 11",
     "has no rows"},
    {"confocor3_array_size_0", {"confocor3_empty_array.fcs"}, "", "confocor3_empty_array.fcs", "line 18",
     "CorrelationArraySize = 0"},
    // 2. truncated
    {"alv_truncated_last_row", {"alv_truncated_row.ASC"}, "", "alv_truncated_row.ASC", "line 106",
     "expected 3 numbers separated by blanks, found 2"},
    {"confocor3_fewer_rows_than_n", {"confocor3_short_array.fcs"}, "", "confocor3_short_array.fcs", "line 24",
     "announces 6 rows, found 5; this line is not a row"},
    // 3. size lines that disagree
    {"confocor3_sizes_disagree", {"confocor3_size_disagree.fcs"}, "", "confocor3_size_disagree.fcs", "line 18",
     "disagrees with CorrelationArraySize = 5"},
    // 4. tokens that are not numbers
    {"generic_nan", {"generic_nan.tsv"}, "", "generic_nan.tsv", "line 21", "expected a number, found 'nan'"},
    {"pycorrfit_inf", {"pycorrfit_inf.csv"}, "", "pycorrfit_inf.csv", "line 38", "expected a number, found 'inf'"},
    {"cor_two_decimal_points", {"cor_1.2.3.cor"}, "", "cor_1.2.3.cor", "line 14", "found '1.2.3'"},
    {"sin_dashes", {"sin_dashdash.SIN"}, "", "sin_dashdash.SIN", "line 21", "found '--'"},
    {"alv_decimal_comma", {"alv_decimal_comma.ASC"}, "", "alv_decimal_comma.ASC", "line 11", "a decimal comma"},
    // 5. lags
    {"lags_not_increasing", {"generic_not_increasing.tsv"}, "", "generic_not_increasing.tsv", "line 12",
     "expected lag times that increase strictly"},
    {"duplicate_lag", {"cor_duplicate_lag.cor"}, "", "cor_duplicate_lag.cor", "line 16", "a duplicate lag"},
    {"negative_lag", {"generic_negative_lag.tsv"}, "", "generic_negative_lag.tsv", "line 1",
     "expected a lag time > 0"},
    // 6. no data at all
    {"alv_every_slot_zero", {"alv_all_zero.ASC"}, "", "alv_all_zero.ASC", "line 10", "holds only zeros"},
    // 7. modes and channels
    {"alv_unknown_mode", {"alv_unknown_mode.ASC"}, "", "alv_unknown_mode.ASC", "line 8", "unknown Mode 'X-CH9 STRANGE'"},
    {"sin_odd_channel_pairs", {"sin_odd_pairs.SIN"}, "", "sin_odd_pairs.SIN", "line 6", "expected pairs"},
    {"confocor3_unknown_channel", {"confocor3_unknown_channel.fcs"}, "", "confocor3_unknown_channel.fcs", "line 12",
     "unknown Channel"},
    {"sin_mode_names_more_curves", {"sin_mode_too_many.SIN"}, "", "sin_mode_too_many.SIN", "line 9",
     "names 4 curves, but the [CorrelationFunction] rows hold 2"},
    {"alv_mode_names_more_curves", {"alv_mode_too_many.ASC"}, "", "alv_mode_too_many.ASC", "line 8",
     "but the \"Correlation\" rows hold only 2 curve columns"},
    // 8. encodings
    {"utf16_without_mark", {"utf16le_no_bom.csv"}, "", "utf16le_no_bom.csv", "", "NUL bytes"},
    // 10. SD columns
    {"sd_zero", {"sd_zero.tsv"}, "", "sd_zero.tsv", "line 16", "expected an SD > 0"},
    {"sd_negative", {"sd_negative.tsv"}, "", "sd_negative.tsv", "line 26", "expected an SD > 0"},
    {"sd_of_another_normalisation", {"sd_too_large.tsv"}, "", "sd_too_large.tsv", "line 1",
     "larger than the whole range of the curve"},
    // numbers the analysis cannot hold in its 32-bit floats
    {"sd_weight_beyond_float", {"sd_too_small_for_float.tsv"}, "", "sd_too_small_for_float.tsv", "line 1",
     "gives the point a weight 1/SD^2 beyond the largest number the analysis holds"},
    {"g_beyond_float", {"g_beyond_float.tsv"}, "", "g_beyond_float.tsv", "line 41",
     "G 1e+39 with SD 0.002 is beyond the largest number"},
    {"lag_beyond_float_in_ns", {"lag_beyond_float.tsv"}, "", "lag_beyond_float.tsv", "line 96",
     "the lag 6.384e+31 s is 6.384e+40 ns, beyond the largest number"},
    // 11. sets that do not share lags; a unit off by 1000
    {"two_files_different_lengths", {"generic_good.tsv", "grid_short.tsv"}, "", "grid_short.tsv", "line 90",
     "expected curves on the same lag grid"},
    {"time_unit_off_by_1000", {"unit_off_by_1000.csv"}, "", "unit_off_by_1000.csv", "line 2", "off by 1000"},
};

class Malformed : public ::testing::TestWithParam<malformed_case> {};

TEST_P(Malformed, RefusedWithFileLineAndExpectationAndNoOutput) {
  const malformed_case& m = GetParam();
  const std::string dir = fresh_dir(std::string("malformed_") + m.name);
  std::string args = std::string(m.args) + " --out run1";
  for (const char* f : m.files) args += " " + sh(fixture(f));
  const command_result r = run_in(dir, import_bin, args);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(std::string("korvel-import: ") + IMPORT_FIXTURES_DIR + "/" + m.file_named), std::string::npos)
      << r.err;
  if (*m.line) {
    EXPECT_NE(r.err.find(std::string(m.file_named) + ", " + m.line + ":"), std::string::npos) << r.err;
  }
  EXPECT_NE(r.err.find(m.expected), std::string::npos) << r.err;
  EXPECT_FALSE(path_exists(dir + "/run1"));
  EXPECT_EQ(count_entries_starting(dir, ".run1."), 0);  // no temporary directory left
}

INSTANTIATE_TEST_SUITE_P(Table, Malformed, ::testing::ValuesIn(malformed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct accepted_case {
  const char* name;
  std::vector<const char*> files;
  const char* args;
  const char* said;  // what the console says about the quirk
};
void PrintTo(const accepted_case& c, std::ostream* os) { *os << c.name; }

// The quirks of the list that are not errors: taken, and said so.
const accepted_case accepted_cases[] = {
    {"lag_zero_row_dropped", {"confocor3_lag0.fcs"}, "", "the row of lag 0 (line 19) was dropped"},
    {"unused_alv_slot_skipped", {"alv_zero_slot.ASC"}, "", "slot 2 is not named by the Mode and holds only zeros"},
    {"sin_tail_and_leading_zeros", {"sin_quirks.SIN"}, "", "0 in every column: no data, dropped"},
    {"sin_spike_skipped_by_the_window", {"sin_quirks.SIN"}, "", "Window: rows 7.."},
    {"confocor3_word_ids", {"confocor3_ids.fcs"}, "--curves all", "CCBeta-Alpha"},
    {"confocor3_placeholder_skipped", {"confocor3_ids.fcs"}, "", "placeholder average entries"},
    {"latin1_header", {"alv_zero_slot.ASC"}, "", "Windows-1252"},
    {"utf8_bom", {"utf8_bom.csv"}, "", "UTF-8 with BOM"},
    {"utf16_with_mark", {"utf16le_bom.csv"}, "", "UTF-16LE"},
    {"cr_only_line_ends", {"line_ends_cr.tsv"}, "--time-unit s", "CR line ends"},
    {"mixed_line_ends", {"line_ends_mixed.tsv"}, "--time-unit s", "mixed line ends"},
    {"no_final_newline", {"no_final_newline.tsv"}, "--time-unit s", "96 rows"},
    {"trailing_tabs_and_blanks", {"trailing_tabs.tsv"}, "--time-unit s", "columns t,G (by the number of columns)"},
    {"symphotime_three_curves", {"symphotime_three.dat"}, "", "SD: file error"},
};

class Accepted : public ::testing::TestWithParam<accepted_case> {};

TEST_P(Accepted, TakenAndSaidSo) {
  const accepted_case& a = GetParam();
  const std::string dir = fresh_dir(std::string("accepted_") + a.name);
  std::string args = std::string(a.args) + " --out run1";
  for (const char* f : a.files) args += " " + sh(fixture(f));
  const command_result r = run_in(dir, import_bin, args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(a.said), std::string::npos) << r.out;
  EXPECT_TRUE(path_exists(dir + "/run1/datkorve"));
  EXPECT_TRUE(path_exists(dir + "/run1/README.txt"));
  EXPECT_NE(read_all(dir + "/run1/README.txt").find(a.said), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, Accepted, ::testing::ValuesIn(accepted_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HugeInput, AConfoCor3FileWith12000CountRateRowsReadsItsCurve) {
  // Case 12: a large count-rate array is stepped over, not parsed; the curve
  // after it is read whole.
  const std::string dir = fresh_dir("huge");
  std::ofstream f(dir + "/big.fcs", std::ios::binary);
  f << "Carl Zeiss ConfoCor3 - measurement data file - version 3.0 ANSI\r\nBEGIN FcsData 30000\r\n"
       "\tBEGIN FcsEntry1 10000\r\n\t\tBEGIN FcsDataSet 30002\r\n\t\t\tRepetition = 0\r\n"
       "\t\t\tChannel = Auto-correlation detector 1\r\n\t\t\tCountRateArraySize = 12000\r\n"
       "\t\t\tCountRateArray = 12000 2\r\n";
  for (int i = 0; i < 12000; ++i) f << "\t\t\t" << 0.01 * i << " \t33000.0 \t\r\n";
  f << "\t\t\tCorrelationArraySize = 120\r\n\t\t\tCorrelationArray = 120 2\r\n";
  double t = 0, step = 2e-7;
  for (int i = 1; i <= 120; ++i) {
    t += step;
    if (i > 16 && (i - 16) % 8 == 1) step *= 2;
    const double x = t / 4e-5;
    f << "\t\t\t" << t << " \t" << 1.0 + 0.15 / ((1 + x) * std::sqrt(1 + x / 25)) + 0.002 * std::sin(2.7 * i + 0.3 * i * i)
      << " \t\r\n";
  }
  f << "\t\tEND\r\n\tEND\r\nEND\r\n";
  f.close();
  const command_result r = run_in(dir, import_bin, "--list big.fcs");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("AC1"), std::string::npos);
  EXPECT_NE(r.out.find(" 120  "), std::string::npos) << r.out;
}

// Anything but a regular file is refused before a byte is read: a device
// never ends, a FIFO without a writer would block, a directory has no bytes.
TEST(NotARegularFile, RefusedWithWhatItIs) {
  const std::string dir = fresh_dir("not_regular");
  std::filesystem::create_directories(dir + "/adir");
  ASSERT_EQ(::mkfifo((dir + "/afifo").c_str(), 0600), 0);
  {  // a sparse file beyond the size read: no disk space used
    std::ofstream(dir + "/huge.tsv") << "1e-6\t0.1\n";
    std::filesystem::resize_file(dir + "/huge.tsv", static_cast<std::uintmax_t>(600) << 20);
  }
  const struct {
    const char* path;
    const char* said;
  } cases[] = {
      {"/dev/zero", "is a character device; expected a regular file"},
      {"adir", "adir: is a directory"},
      {"afifo", "afifo: is a FIFO; expected a regular file"},
      {"huge.tsv", "more than the 536870912 a curve file is read up to"},
      {"missing.tsv", "cannot open the file (No such file or directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (const char* mode : {"--list", "--out run1"}) {
      const command_result r = run_in(dir, import_bin, std::string(mode) + " " + c.path);
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_FALSE(path_exists(dir + "/run1"));
    }
  }
}

// An ALV file of 199 lags, with `row_at` put before the row of that index.
std::string alv_file(const std::string& before_row, int row_at, bool count_rate = true) {
  std::string s = "ALV-7004/USB\r\nDate :\t\"16.07.2015\"\r\nMode            :\t\"A-CH0\"\r\n\r\n\"Correlation\"\r\n";
  for (int k = 1; k <= 199; ++k) {
    if (k == row_at) s += before_row;
    const double t_ms = 2.5e-4 * std::pow(1.07, k), x = t_ms / 0.04;
    char b[80];
    std::snprintf(b, sizeof b, "  %.5E\t %.5E\r\n", t_ms,
                  0.15 / ((1 + x) * std::sqrt(1 + x / 25)) * (1 + 0.01 * std::sin(2.7 * k)));
    s += b;
  }
  if (count_rate) s += "\r\n\"Count Rate\"\r\n       0.11719\t     141.83165\r\n";
  return s;
}

// A Correlator.com file of 199 lags in the same way; row k is line 8 + k.
std::string sin_file(const std::string& before_row, int row_at, bool trace = true) {
  std::string s = "FLXA\r\nVersion= 1d\r\n\r\n[Parameters]\r\nDuration= 60.000000\r\nMode= Single Auto\r\n\r\n"
                  "[CorrelationFunction]\r\n";
  for (int k = 1; k <= 199; ++k) {
    if (k == row_at) s += before_row;
    const double t = 2.5e-7 * std::pow(1.07, k), x = t / 4e-5;
    char b[80];
    std::snprintf(b, sizeof b, "%.6e\t%.6f\r\n", t, 1 + 0.15 / ((1 + x) * std::sqrt(1 + x / 25)) * (1 + 0.01 * std::sin(2.7 * k)));
    s += b;
  }
  if (trace) s += "\r\n[IntensityHistory]\r\nTraceNumber= 1\r\n0.0\t1000.0\r\n";
  return s;
}

// The correlation table of the sectioned formats ends at the next section
// or the end of the file, never at a stray line: no lag is lost unsaid.
TEST(SectionTable, EndsOnlyAtTheNextSectionOrTheEndOfTheFile) {
  const std::string dir = fresh_dir("section_table");
  const struct {
    const char* name;  // file name
    std::string text;
    int status;
    const char* said;  // on the console (status 0) or in the message (status 2)
  } cases[] = {
      // ALV: lines 1..5 are the header; row k is line 5 + k
      {"word_inside.ASC", alv_file("Zwischenwert\r\n", 80), 2,
       "word_inside.ASC, line 85: \"Correlation\" row: expected a row of numbers or a section title in quotes, found "
       "'Zwischenwert'"},
      {"blank_line_inside.ASC", alv_file("\r\n", 80), 0, "AC0 of blank_line_inside.ASC"},
      {"blank_line_then_section.ASC", alv_file("", 0), 0, "1 set of 199 rows"},
      {"cut_short.ASC", alv_file("", 0, false), 0, "it may be cut short; its 199 rows (to line 204) were used"},
      {"word_inside.SIN", sin_file("Zwischenwert\r\n", 80), 2, "word_inside.SIN, line 88: [CorrelationFunction] row"},
      {"blank_line_inside.SIN", sin_file("\r\n", 80), 0, "AC1 of blank_line_inside.SIN"},
      {"cut_short.SIN", sin_file("", 0, false), 0, "without the [IntensityHistory] section that follows it: it may "
                                                   "be cut short; its 199 rows (to line 207) were used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.name;
    std::ofstream(dir + "/" + file, std::ios::binary) << c.text;
    const std::string run = "run_" + file;
    const command_result r = run_in(dir, import_bin, "--out " + run + " " + file);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
    if (c.status != 0) continue;
    // Every one of the 199 lags reached the data file.
    EXPECT_NE(read_all(dir + "/" + run + "/README.txt").find("1 set of 199 rows"), std::string::npos);
  }
}

// A generic table of `rows` linear lags of 100 ns and `curves` curve columns,
// repeats of one curve with 1 % noise (uniform, from an LCG: repeats, so
// that the importer keeps them in one run).
void write_linear_table(const std::string& path, int rows, int curves) {
  std::ofstream f(path, std::ios::binary);
  char b[40];
  unsigned long long s = 5;
  for (int k = 1; k <= rows; ++k) {
    const double t = 1e-7 * k, x = t / 4e-5;
    std::snprintf(b, sizeof b, "%.9g", t);
    f << b;
    for (int j = 1; j <= curves; ++j) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      const double u = (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0 - 0.5;
      std::snprintf(b, sizeof b, "\t%.6g", 0.15 / ((1 + x) * std::sqrt(1 + x / 25)) * (1 + 0.035 * u));
      f << b;
    }
    f << "\n";
  }
}

// The analysis holds at most 32767 points in a run: longer curves are
// reduced to at most 400 rows, more curves than fit are refused, and
// README.txt stays short however many sets there are.
TEST(LongInput, ReducedToWhatTheAnalysisHoldsOrRefused) {
  const std::string dir = fresh_dir("long_input");
  const struct {
    const char* name;
    int rows, curves;
    int status;
    const char* said;  // console (status 0) or message (status 2)
  } cases[] = {
      {"rows_400_kept", 400, 1, 0, "1 set of 400 rows"},
      {"rows_401_reduced", 401, 1, 0, "Reduced: the 401 shared rows of every set are more than the 400"},
      {"rows_65536_reduced", 65536, 1, 0, "averaged in 306 bins of equal width in ln t"},
      {"rows_300000_reduced", 300000, 1, 0, "Reduced: the 300000 shared rows"},
      {"sets_81_fit", 400, 81, 0, "... and 61 more sets (--list shows every curve)"},
      {"sets_82_refused", 400, 82, 2,
       "--curves: 82 curves of 400 rows are 32800 points, more than the 32767 the analysis holds in one run; "
       "expected at most 81 sets"},
      {"reduced_sets_refused", 4000, 150, 2, "150 curves of 261 rows (reduced from 4000) are 39150 points"},
      {"curves_20000_refused", 5, 20000, 2, "20000 curves of 5 rows are 100000 points"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".tsv";
    write_linear_table(dir + "/" + file, c.rows, c.curves);
    const command_result r = run_in(dir, import_bin, "--time-unit s --out " + std::string(c.name) + " " + file);
    ASSERT_EQ(r.status, c.status) << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
    const std::string run = dir + "/" + c.name;
    if (c.status != 0) {
      EXPECT_FALSE(path_exists(run));
      continue;
    }
    std::istringstream datkorve(read_all(run + "/datkorve"));
    int jx = 0, ma = 0, np = 0;
    datkorve >> jx >> ma >> np;
    EXPECT_EQ(jx, c.curves);
    EXPECT_LE(np, 400);
    EXPECT_LE(jx * np, 32767);
    EXPECT_LT(read_all(run + "/README.txt").size(), 12000u);  // some 5 kB whatever the input
  }
}

TEST(List, ShowsWhatEachFileHoldsAndWritesNothing) {
  const std::string dir = fresh_dir("list");
  const command_result r =
      run_in(dir, import_bin,
             "--list " + sh(sample("alv-asc/ALV-7004USB_ac01_cc01_10.ASC")) + " " +
                 sh(sample("correlator-sin/Correlator.com_Integer-Mode.SIN")));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* part : {"ALV .ASC", "AC0", "AC1", "CC0-1", "CC1-0", "215", "25 ns..12.58 s", "+1.21e-04",
                           "Correlator.com .SIN", "CC2-3", "239/272", "few counts: not taken by default"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  EXPECT_EQ(count_entries_starting(dir, ""), 0);
}

TEST(CommandLine, BadOptionsAreRefusedWithTheUsageLine) {
  const std::string dir = fresh_dir("options");
  for (const char* args : {"", "--out x", "--bogus a.ASC", "--unit h --out x a.ASC", "--sd -1 --out x a.ASC",
                           "--first 0 --out x a.ASC", "a.ASC"}) {
    const command_result r = run_in(dir, import_bin, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: korvel-import"), std::string::npos) << args;
  }
  const command_result h = run_in(dir, import_bin, "--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("korvel-import --out run1 my.ASC && cd run1 && korvel"), std::string::npos);
}

TEST(RunDirectory, NeverOverwrittenWithoutForceAndOnlyOursWithIt) {
  const std::string dir = fresh_dir("force");
  const std::string in = sh(fixture("generic_good.tsv"));
  ASSERT_EQ(run_in(dir, import_bin, "--out run1 " + in).status, 0);
  const std::string first = read_all(dir + "/run1/datkorve");

  // Exists: refused, untouched.
  command_result r = run_in(dir, import_bin, "--curves 1 --sd typed --out run1 " + in);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("already exists"), std::string::npos);
  EXPECT_EQ(read_all(dir + "/run1/datkorve"), first);

  // --force replaces a directory this command made.
  r = run_in(dir, import_bin, "--force --sd typed --out run1 " + in);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_all(dir + "/run1/datkorve"), first);

  // ... but not someone else's directory, nor one that holds an input.
  std::filesystem::create_directories(dir + "/mine");
  std::ofstream(dir + "/mine/notes.txt") << "keep me\n";
  r = run_in(dir, import_bin, "--force --out mine " + in);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not a run directory made by korvel-import"), std::string::npos);
  EXPECT_EQ(read_all(dir + "/mine/notes.txt"), "keep me\n");
  std::filesystem::copy_file(fixture("generic_good.tsv"), dir + "/run1/input.tsv");
  r = run_in(dir, import_bin, "--force --out run1 run1/input.tsv");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("holds the input file"), std::string::npos);
  EXPECT_TRUE(path_exists(dir + "/run1/input.tsv"));
  EXPECT_EQ(count_entries_starting(dir, ".run1."), 0);
  EXPECT_EQ(count_entries_starting(dir, ".mine."), 0);
}

// --force removes what an earlier korvel-import wrote, and nothing else: a
// directory that holds anything more (a run's results, the user's files)
// is refused with those names, and left as it was.
TEST(RunDirectory, ForceRemovesOnlyWhatAnEarlierImportWrote) {
  namespace fs = std::filesystem;
  const std::string in = sh(fixture("generic_good.tsv"));
  const struct {
    const char* name;
    std::vector<const char*> add;  // files put into run1 after the first import ("x/" a directory)
    bool first_import;             // run1 made by korvel-import (else an empty directory)
    bool old_readme;               // README.txt of an earlier kind: the marker line, no list of files
    int status;
    const char* said;              // console (status 0) or message (status 2)
  } cases[] = {
      {"earlier_import_only", {}, true, false, 0,
       "--force: removed from run1/ what an earlier korvel-import wrote there: datkorve, generic_good.dat, README.txt, korvel-run.txt"},
      {"empty_directory", {}, false, false, 0, "Wrote run1/"},
      {"results_of_a_run", {"generic_good.dat.RES", "result", "screens/"}, true, false, 2,
       "run1: holds files korvel-import did not write there: generic_good.dat.RES, result, screens/; not replaced"},
      {"users_own_file", {"notes.txt"}, true, false, 2, "did not write there: notes.txt; not replaced"},
      {"readme_without_the_list", {}, true, true, 2, "no README.txt of it listing its files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = fresh_dir(std::string("force_") + c.name);
    const std::string run = dir + "/run1";
    if (c.first_import) {
      ASSERT_EQ(run_in(dir, import_bin, "--out run1 " + in).status, 0);
    } else {
      fs::create_directories(run);
    }
    for (const char* f : c.add) {
      const std::string n = f;
      if (n.back() == '/') {
        fs::create_directories(run + "/" + n);
        std::ofstream(run + "/" + n + "screen1.png") << "x";
      } else {
        std::ofstream(run + "/" + n) << "keep me\n";
      }
    }
    if (c.old_readme) std::ofstream(run + "/README.txt") << "korvel-import run directory\n\nMade by: ...\n";
    std::vector<std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(run)) before.push_back(e.path().string());
    std::sort(before.begin(), before.end());

    const command_result r = run_in(dir, import_bin, "--force --sd typed --out run1 " + in);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
    std::vector<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(run)) after.push_back(e.path().string());
    std::sort(after.begin(), after.end());
    if (c.status == 0) {
      EXPECT_EQ(after, (std::vector<std::string>{run + "/README.txt", run + "/datkorve", run + "/generic_good.dat",
                                                 run + "/korvel-run.txt"}));
      EXPECT_NE(read_all(run + "/README.txt").find("Made by: korvel-import --force --sd typed"), std::string::npos);
    } else {
      EXPECT_EQ(after, before);
      for (const char* f : c.add) {
        if (std::string(f).back() != '/') {
          EXPECT_EQ(read_all(run + "/" + f), "keep me\n");
        }
      }
    }
    EXPECT_EQ(count_entries_starting(dir, ".run1."), 0);
  }
}

TEST(RunDirectory, ReadmeAndConsoleGiveTheReasonsTheParameterFileCannotHold) {
  const std::string dir = fresh_dir("readme");
  const command_result r = run_in(dir, import_bin, "--out run1 " + sh(sample("alv-asc/ALV-7004USB_ac01_cc01_10.ASC")));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string readme = read_all(dir + "/run1/README.txt");
  for (const char* part : {"korvel-import run directory", "dead-time dip", "afterpulsing", "estimated from the curve",
                           "do not belong in one run", "Kept: group", "kstr = 0.2", "chi_up = 1", "t in ns"}) {
    EXPECT_NE(readme.find(part), std::string::npos) << part;
    EXPECT_NE(r.out.find(part == std::string("korvel-import run directory") ? "Wrote run1/" : part),
              std::string::npos)
        << part;
  }
  // The parameter file itself holds numbers and the file name only.
  for (char c : read_all(dir + "/run1/datkorve"))
    EXPECT_TRUE((c >= '0' && c <= '9') || std::string(" \n.-+eE_").find(c) != std::string::npos ||
                std::string("ALV-7004USB_ac01_cc01_10.dat").find(c) != std::string::npos)
        << c;
}

}  // namespace
