// text_scan: the "%d", "%f" and "%s" reads of the parameter, data and
// restart readers. What a fault here would hide: a failed read that eats its
// token (every later field shifts), a wrong line in a message, a value out of
// range taken silently.
#include "run/text_scan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

text_scan scan(const char* text) {
  text_scan in;
  in.text = text;
  return in;
}

struct long_case {
  const char* name;
  const char* text;
  bool ok;
  long value;
  bool out_of_range;
  std::size_t pos;  // after the read
};

const long_case long_cases[] = {
    {"plain", "  42 7", true, 42, false, 4},
    {"signed", "\n-17x", true, -17, false, 4},
    {"plus", "+5", true, 5, false, 2},
    {"stops_at_point", "3.5", true, 3, false, 1},  // "%d" leaves ".5" for the next read
    {"sign_alone", " - 4", false, 0, false, 1},    // only the white space is consumed
    {"word", "\tabc", false, 0, false, 1},
    {"hex_is_not_read", "0x10", true, 0, false, 1},
    {"too_large", "99999999999999999999 1", true, 0, true, 20},
    {"end", "  \n ", false, 0, false, 4},
};

class ScanLong : public ::testing::TestWithParam<long_case> {};

TEST_P(ScanLong, ReadsAsPercentDAndConsumesNothingWhenItFails) {
  const long_case& c = GetParam();
  text_scan in = scan(c.text);
  long v = 0;
  bool range = false;
  EXPECT_EQ(scan_long(in, v, range), c.ok);
  if (c.ok && !c.out_of_range) {
    EXPECT_EQ(v, c.value);
  }
  EXPECT_EQ(range, c.out_of_range);
  EXPECT_EQ(in.pos, c.pos);
}

INSTANTIATE_TEST_SUITE_P(Table, ScanLong, ::testing::ValuesIn(long_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanFloat, ReadsWhatStrtofReadsAndLeavesAFailedTokenForTheNextRead) {
  text_scan in = scan(" 2.385 -1e-3 1E+07 inf nan .5 x 8");
  const float want[] = {2.385f, -1e-3f, 1e7f};
  for (float w : want) {
    float v = 0;
    ASSERT_TRUE(scan_float(in, v));
    EXPECT_EQ(v, w);
  }
  float v = 0;
  ASSERT_TRUE(scan_float(in, v));
  EXPECT_TRUE(std::isinf(v));
  ASSERT_TRUE(scan_float(in, v));
  EXPECT_TRUE(std::isnan(v));
  ASSERT_TRUE(scan_float(in, v));
  EXPECT_EQ(v, 0.5f);
  EXPECT_FALSE(scan_float(in, v));
  std::string word;
  ASSERT_TRUE(scan_word(in, word));  // the token that stopped the float read
  EXPECT_EQ(word, "x");
  ASSERT_TRUE(scan_float(in, v));
  EXPECT_EQ(v, 8.0f);
  EXPECT_FALSE(scan_float(in, v));  // end of text
}

TEST(TextScan, CountsLinesOfEveryToken) {
  text_scan in = scan("1\n\n  2\r\n3\n");
  long v = 0;
  bool range = false;
  for (int want_line : {1, 3, 4}) {
    ASSERT_TRUE(scan_long(in, v, range));
    EXPECT_EQ(in.line, want_line) << "value " << v;
  }
  EXPECT_FALSE(scan_skip_space(in));
  EXPECT_EQ(in.line, 5);
}

TEST(TextScan, PeekShowsAtMost24CharactersEscapedOrTheEnd) {
  text_scan in = scan("  abcdefghijklmnopqrstuvwxyz0123 next");
  EXPECT_EQ(scan_peek(in), "'abcdefghijklmnopqrstuvwx'");
  EXPECT_EQ(in.pos, 2u) << "a peek reads nothing";
  text_scan esc = scan("a\x1b[2J");
  EXPECT_EQ(scan_peek(esc), "'a\\x1b[2J'");
  text_scan end = scan(" \n ");
  EXPECT_EQ(scan_peek(end), "end of file");
}

}  // namespace
