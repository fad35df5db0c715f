// rows: the numeric rows of a curve table, the curve record built from
// them, and the checks every curve passes whatever its format.
#pragma once

#include <string>
#include <vector>

#include "import/curve.h"
#include "import/text_file.h"

enum class split_kind { tabs, blanks, comma, semicolon };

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

// new_curve: a curve of `n` rows with t, g and line allocated [1..n] (sd empty).
curve new_curve(const std::string& source, int n);

// curve_like: a curve of `n` rows as new_curve gives it, with the identity of
// `c` (name, label, type, channels, repetition, pixel position, group, and
// what its sd is); rows, sd and first_usable are the caller's to fill.
curve curve_like(const curve& c, int n);

// curve_from_column: row r of the table becomes row r + 1 of the curve:
// t = rows[r][tcol] * tscale (seconds), g = rows[r][gcol] - baseline,
// sd = rows[r][sdcol] when sdcol >= 0.
curve curve_from_column(const std::string& source, const num_table& tab, int tcol, double tscale, int gcol,
                        double baseline, int sdcol = -1);

// True when every value of column c is exactly 0 (an unused correlator slot).
bool column_all_zero(const num_table& tab, int c);

// check_curve: the rules every curve passes, whatever its format.
//   - A first row with lag exactly 0 is dropped (some exports write the lag-0
//     channel; it cannot be placed on a logarithmic axis); a note says so.
//   - Every other lag must be > 0 and larger than the one before it.
//   - Every SD (rows 1..nvalid) must be > 0: a zero or negative SD would
//     give the point no weight or break the fit.
//   - The SD must be of the size of the curve's scatter, not of G itself: a
//     median SD above the curve's whole range (max G - min G over the valid
//     rows) means another normalisation or a variance, and is refused.
// Refuses with import_error naming the line; appends notes to `notes`.
void check_curve(curve& c, std::vector<std::string>& notes);

// curve_name: the short id of a curve: type followed by its channels,
// "AC0", "CC0-1", "ACMeta1"; the type alone when the channels are unknown.
std::string curve_name(const std::string& type, const std::string& channels);

// tail_mean: mean of g over the last 20 % of the valid rows (the baseline).
double tail_mean(const curve& c);

// A number for messages and listings: %.4g.
std::string num(double v);
// A lag in seconds for messages and listings: "25 ns", "0.2 us", "12.6 s".
std::string lag_text(double seconds);
