// section_rows: where the correlation table of a sectioned file (ALV, .SIN)
// ends. A blank line inside the table must not cut off the later lags, and
// a stray line must stay in the table so that its reader refuses it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "import/table_rows.h"

namespace {

bool bracket_title(std::string_view t) { return !t.empty() && t.front() == '['; }

struct extent_case {
  const char* name;
  std::vector<std::string> lines;  // line 1 is the section's title
  std::vector<int> rows;           // line numbers (1-based) of the table's rows
};
void PrintTo(const extent_case& c, std::ostream* os) { *os << c.name; }

const extent_case extent_cases[] = {
    {"to_the_end_of_the_file", {"[T]", "1 2", "3 4"}, {2, 3}},
    {"to_the_next_title", {"[T]", "1 2", "[U]", "5 6"}, {2}},
    {"blank_lines_inside_passed_over", {"[T]", "1 2", "", "", "3 4", "5 6"}, {2, 5, 6}},
    {"blank_line_before_a_title_ends_it", {"[T]", "1 2", "", "[U]", "5 6"}, {2}},
    {"blank_line_before_a_word_ends_it", {"[T]", "1 2", "", "Count Rate", "5 6"}, {2}},
    {"blank_lines_at_the_end", {"[T]", "1 2", "", ""}, {2}},
    {"blank_line_before_the_first_row_ends_it", {"[T]", "", "1 2"}, {}},
    {"stray_line_kept_for_the_reader", {"[T]", "1 2", "Zwischenwert", "3 4"}, {2, 3, 4}},
    {"empty_section", {"[T]", "[U]", "1 2"}, {}},
};

class SectionRows : public ::testing::TestWithParam<extent_case> {};

TEST_P(SectionRows, EndAtATitleOrTheEndNeverAtABlankLineInside) {
  const extent_case& c = GetParam();
  text_file f;
  f.path = "section.txt";
  f.lines = c.lines;
  std::vector<int> got;
  for (const int i : section_rows(f, 1, bracket_title)) got.push_back(i + 1);
  EXPECT_EQ(got, c.rows);
}

INSTANTIATE_TEST_SUITE_P(Table, SectionRows, ::testing::ValuesIn(extent_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
