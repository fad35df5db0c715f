// Numbers, encodings and line ends: the bytes-to-lines layer every reader
// stands on.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

#include "import/text_file.h"

namespace {

// One token and what parse_number must make of it; comma says that the decimal sign is a comma,
// and value counts only when ok is true.
struct number_case {
  const char* name;
  const char* token;
  bool comma;
  bool ok;
  double value;
};
// gtest finds this by argument-dependent lookup; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const number_case& c, std::ostream* os) { *os << c.name; }

// The flag decides, not the token: "1,5" is 1.5 with comma set and refused without it, and "1.5"
// is refused when a comma is stated. nan, inf and 0x10 are forms that strtod would take, so they
// pin down that the parser is stricter.
const number_case number_cases[] = {
    {"alv_exponent", "2.50000E-005", false, true, 2.5e-5},
    {"negative_short_exponent", "-7.34179159946567E-5", false, true, -7.34179159946567e-5},
    {"plain", "0.0001374994500022", false, true, 0.0001374994500022},
    {"leading_plus", "+3", false, true, 3.0},
    {"trailing_dot", "5.", false, true, 5.0},
    {"leading_dot", ".25", false, true, 0.25},
    {"decimal_comma_stated", "1,5", true, true, 1.5},
    {"nan", "nan", false, false, 0},
    {"inf", "inf", false, false, 0},
    {"two_dots", "1.2.3", false, false, 0},
    {"dashes", "--", false, false, 0},
    {"comma_not_stated", "1,5", false, false, 0},
    {"dot_with_comma_stated", "1.5", true, false, 0},
    {"hex", "0x10", false, false, 0},
    {"trailing_garbage", "1.5e", false, false, 0},
    {"empty", "", false, false, 0},
    {"out_of_range", "1e400", false, false, 0},
};

class ParseNumber : public ::testing::TestWithParam<number_case> {};

TEST_P(ParseNumber, TakesTheWholeTokenOrNothing) {
  const number_case& c = GetParam();
  // A value that no row expects, so a write to v on a refused token shows up below.
  double v = -999.0;
  EXPECT_EQ(parse_number(c.token, v, c.comma), c.ok);
  if (c.ok) {
    EXPECT_DOUBLE_EQ(v, c.value);
  } else {
    EXPECT_EQ(v, -999.0);  // untouched on failure
  }
}

// The row's name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, ParseNumber, ::testing::ValuesIn(number_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Binary mode keeps CR, LF and NUL bytes as given. The temporary stream closes at the end of its
// statement, so the file is complete before the path is returned; an older file of that name is
// overwritten.
std::string scratch(const std::string& name, const std::string& bytes) {
  const std::string p = std::string(IMPORT_SCRATCH_DIR) + "/" + name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

struct decode_case {
  const char* name;
  // A std::string, since the UTF-16 rows contain NUL bytes at which a C string would end.
  std::string bytes;
  const char* encoding;
  const char* line_ends;
  std::vector<std::string> lines;
};
void PrintTo(const decode_case& c, std::ostream* os) { *os << c.name; }

// UTF-16 rows give their length, byte order mark included: 2 + 5 units of 2 bytes = 12. A literal
// is split after \xB1 because the E of Err would otherwise be read as another hex digit. Byte 0x80
// is the euro sign in Windows-1252 but a control character in Latin-1, so that row tells the two
// apart. A final line end adds no empty line, while blank lines inside stay and keep the numbering
// true.
const decode_case decode_cases[] = {
    {"ascii_lf", "a\nb\n", "ASCII", "LF", {"a", "b"}},
    {"crlf_no_final_end", "a\r\nb", "ASCII", "CRLF", {"a", "b"}},
    {"cr_only", "a\rb\r", "ASCII", "CR", {"a", "b"}},
    {"mixed", "a\r\nb\nc\rd", "ASCII", "mixed", {"a", "b", "c", "d"}},
    {"latin1_degree_micro", "Angle [\xB0]\n0.2 \xB5s\n", "Windows-1252", "LF", {"Angle [\xC2\xB0]", "0.2 \xC2\xB5s"}},
    {"cp1252_plus_minus_euro", "\xB1""Err \x80\n", "Windows-1252", "LF", {"\xC2\xB1""Err \xE2\x82\xAC"}},
    {"utf8_kept", "\xCF\x84 [s]\n", "UTF-8", "LF", {"\xCF\x84 [s]"}},
    {"utf8_bom_removed", "\xEF\xBB\xBFt\tG\n", "UTF-8 with BOM", "LF", {"t\tG"}},
    {"utf16le_bom", std::string("\xFF\xFEt\0\t\0G\0\r\0\n\0", 12), "UTF-16LE", "CRLF", {"t\tG"}},
    {"utf16be_bom", std::string("\xFE\xFF\0t\0\t\0G\0\n", 10), "UTF-16BE", "LF", {"t\tG"}},
    {"blank_lines_kept", "a\n\n\nb\n", "ASCII", "LF", {"a", "", "", "b"}},
};

class Decode : public ::testing::TestWithParam<decode_case> {};

TEST_P(Decode, BytesBecomeNumberedUtf8Lines) {
  const decode_case& c = GetParam();
  text_file f;
  // Naming the file after the row keeps the cases from overwriting one another's input.
  read_text_file(scratch(std::string(c.name) + ".txt", c.bytes), f);
  EXPECT_EQ(f.encoding, c.encoding);
  EXPECT_EQ(f.line_ends, c.line_ends);
  EXPECT_EQ(f.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Table, Decode, ::testing::ValuesIn(decode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeRefusal, EmptyMissingAndNulBytesAreRefusedWithTheFileName) {
  text_file f;
  const std::string empty = scratch("empty.bin", "");
  // Six bytes with a NUL after each character, like UTF-16LE but without a byte order mark: the
  // reader has to refuse them rather than guess the encoding.
  const std::string nul = scratch("nul.bin", std::string("t\0,\0G\0", 6));
  const std::string missing = std::string(IMPORT_SCRATCH_DIR) + "/no-such-file.ASC";
  for (const std::string& p : {empty, nul, missing}) {
    try {
      read_text_file(p, f);
      // Reached only if no exception was thrown; an exception of another type leaves the loop and
      // fails the test.
      ADD_FAILURE() << p << " was read";
    } catch (const import_error& e) {
      EXPECT_EQ(e.file, p);
      EXPECT_NE(std::string(e.what()).find(p), std::string::npos);
    }
  }
}

TEST(Split, TrailingDelimiterIsNoFieldAndBlanksAreTrimmed) {
  // Empty fields in front are kept so that later values stay in their columns: three leading tabs
  // give three empty fields, then 0.2 and 1.5, and the last tab adds nothing.
  EXPECT_EQ(split_tabs("\t\t\t0.2 \t1.5 \t"), (std::vector<std::string>{"", "", "", "0.2", "1.5"}));
  EXPECT_EQ(split_tabs("2\t3\t3\t2\t"), (std::vector<std::string>{"2", "3", "3", "2"}));
  // Here a run of spaces and tabs is one separator, and blanks at either end make no empty field.
  EXPECT_EQ(split_blanks("  2.5E-005\t -9.4E-001 "), (std::vector<std::string>{"2.5E-005", "-9.4E-001"}));
  EXPECT_EQ(split_on("a; b ;", ';'), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
