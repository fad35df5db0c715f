// table_rows: the numeric rows of a curve table, as every reader parses
// them, with messages that name the file and line.
#pragma once

#include <string>
#include <vector>

#include "import/text_file.h"

enum class split_kind { tabs, blanks, comma, semicolon };

// The fields of a line split as `how` says: tabs, ';' and ',' split_on,
// blanks split_blanks.
std::vector<std::string> split_fields(const std::string& line, split_kind how);

// parse_row: splits line `idx` (0-based index into f.lines) and reads every
// field as a number (parse_number).
//   expected  in   number of fields the row must have; 0 = any
//   what      in   name of the table for messages ("\"Correlation\" row")
//   out       out  the numbers
// Refuses (import_error naming the line): a field that is not a number
// (with a hint when it is a decimal comma), a row with a field count other
// than `expected` (a truncated row).
void parse_row(const text_file& f, int idx, split_kind how, int expected, const std::string& what,
               std::vector<double>& out, bool decimal_comma = false);

// True when the trimmed line starts like a row of numbers (digit, sign or
// decimal mark). Used to tell the end of a table from a broken row.
bool looks_numeric(const std::string& line);

// A table of rows: rows[r][c] (0-based) and the line number of each row.
struct num_table {
  std::vector<std::vector<double>> rows;
  std::vector<int> lines;
  int columns = 0;
};

// read_rows_to_end: the rows of a table that runs from line index `first`
// (0-based) to the end of the file, `want` fields each, split by `how`
// (parse_row), appended to tab with their line numbers; tab.columns = want.
// Blank lines may end the file but not interrupt the table: a row after one
// is refused, naming the blank line.
void read_rows_to_end(const text_file& f, int first, split_kind how, int want, num_table& tab);

// section_rows: the lines (0-based indices) of the table that runs from
// line `from` up to the next section title (is_title on the trimmed line) or
// the end of the file, the correlation tables of the ALV and .SIN files. A
// blank line between rows is passed over; a blank line that no row follows
// (a title, the end, a line that does not start like a number) ends the
// table, and so does one before the first row. The lines are not checked:
// what a line that is not a row means is the reader's to say.
std::vector<int> section_rows(const text_file& f, int from, bool (*is_title)(std::string_view));

// True when every value of column c is exactly 0 (an unused correlator slot).
bool column_all_zero(const num_table& tab, int c);
