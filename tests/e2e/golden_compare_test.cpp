// numbers_difference, the comparison of result and progress files with
// their golden copies: what it lets through (the last printed digit of an
// iterated value) and what it must not (text, integers, the printed shape,
// larger moves, lines added or lost).
#include <gtest/gtest.h>

#include <string>

#include "run_case.h"

namespace {

struct compare_case {
  const char* name;
  const char* expected;
  const char* got;
  bool same;
};

const compare_case compare_cases[] = {
    {"identical", "chi-square: \t13.4725\t11.9435\n", "chi-square: \t13.4725\t11.9435\n", true},
    {"last_digit_of_f", "1000\t0.007648\n", "1000\t0.007649\n", true},
    {"two_units_of_f", "0.062500\t0.000000\n", "0.062502\t0.000002\n", true},
    {"three_units_of_f", "1000\t0.007648\n", "1000\t0.007651\n", false},
    {"last_digit_of_g", "Iter=10, chisq=1818.663\n", "Iter=10, chisq=1818.664\n", true},
    {"exponent_last_unit", "2.68269E+06\t0.000000\n", "2.68270E+06\t0.000000\n", true},
    {"exponent_three_units", "2.68269E+06\n", "2.68272E+06\n", false},
    {"exponent_last_digit", "2.68269E+06\n", "2.6827E+06\n", false},  // shape: digits after the point
    // "1E+07" stands for six digits: the relative bound holds, not the shown digit.
    {"stripped_zeros", "1E+07\t0.000000\n", "2E+07\t0.000000\n", false},
    {"stripped_zeros_close", "1E+07\n", "1E+07\n", true},
    {"integer_count", "iter: \t\t28\t\t60\n", "iter: \t\t29\t\t60\n", false},
    {"integer_as_real", "8\n", "8.0\n", false},
    {"separator", "1000\t0.007648\n", "1000 0.007648\n", false},
    {"word", "Fluorescence Intensity:time\n", "Fluorescence intensity:time\n", false},
    {"name_with_digit", "TWO2.DAT\n", "TWO3.DAT\n", false},
    {"sign", "-0.500000\n", "0.500000\n", false},
    {"line_lost", "a\n1.5\n", "a\n", false},
    {"line_added", "a\n", "a\n1.5\n", false},
    {"final_line_break", "0.5\n", "0.5", false},
};

class NumbersDifference : public ::testing::TestWithParam<compare_case> {};

TEST_P(NumbersDifference, LetsOnlyTheLastDigitsOfIteratedValuesThrough) {
  const compare_case& c = GetParam();
  const std::string d = numbers_difference(c.expected, c.got);
  if (c.same) {
    EXPECT_EQ(d, "");
  } else {
    EXPECT_NE(d, "") << "passed: " << c.got;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NumbersDifference, ::testing::ValuesIn(compare_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumbersDifference, NamesTheFirstDifferingLine) {
  EXPECT_EQ(numbers_difference("a\t1.000000\nb\t2.000000\n", "a\t1.000001\nb\t2.100000\n"),
            "line 2:\n  expected: b\t2.000000\n  got:      b\t2.100000");
}

}  // namespace
