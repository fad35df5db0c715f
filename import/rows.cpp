/*
 * Reads lines of text into a table of numbers, turns table columns into curves and applies the
 * checks that decide whether a curve can be used. Lines and table rows count from 0, curve arrays
 * from 1, and each curve row carries its source line number so that a later refusal can point at
 * it. check_curve belongs after t, g, sd, nvalid and first_usable are set, because it reads or
 * adjusts them and may shorten the curve.
 */
#include "import/rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::vector<std::string> split(const std::string& line, split_kind how) {
  switch (how) {
    case split_kind::tabs: return split_tabs(line);
    case split_kind::blanks: return split_blanks(line);
    case split_kind::comma: return split_on(line, ',');
    case split_kind::semicolon: return split_on(line, ';');
  }
  return {};
}

const char* separator_name(split_kind how) {
  switch (how) {
    case split_kind::tabs: return "tabs";
    case split_kind::blanks: return "blanks";
    case split_kind::comma: return "commas";
    case split_kind::semicolon: return "semicolons";
  }
  return "";
}

}  // namespace

void parse_row(const text_file& f, int idx, split_kind how, int expected, const std::string& what,
               std::vector<double>& out, bool decimal_comma) {
  const int line = idx + 1;
  const std::vector<std::string> fields = split(f.lines[static_cast<std::size_t>(idx)], how);
  if (expected > 0 && static_cast<int>(fields.size()) != expected)
    import_fail(f.path, line,
                what + ": expected " + std::to_string(expected) + " numbers separated by " + separator_name(how) +
                    ", found " + std::to_string(fields.size()) +
                    (static_cast<int>(fields.size()) < expected ? " (truncated row?)" : ""));
  out.clear();
  for (std::size_t k = 0; k < fields.size(); ++k) {
    double v = 0;
    if (!parse_number(fields[k], v, decimal_comma)) {
      double dummy = 0;
      std::string hint;
      // The second parse serves only the hint; its value is discarded and the row is refused
      // either way.
      if (!decimal_comma && parse_number(fields[k], dummy, true))
        hint = " (a decimal comma: this format writes '.' as the decimal mark)";
      import_fail(f.path, line,
                  what + ", column " + std::to_string(k + 1) + ": expected a number, found " + quote(fields[k]) +
                      hint);
    }
    out.push_back(v);
  }
}

bool looks_numeric(const std::string& line) {
  const std::string_view t = trim(line);
  if (t.empty()) return false;
  // Only the first character is tested, so "-abc" passes here and is left for parse_row to refuse.
  const char c = t.front();
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

void read_rows_to_end(const text_file& f, int first, split_kind how, int want, num_table& tab) {
  const int nlines = static_cast<int>(f.lines.size());
  std::vector<double> v;
  for (int i = first; i < nlines; ++i) {
    if (trim(f.lines[static_cast<std::size_t>(i)]).empty()) {
      // Looks ahead for text after the blank line: blank lines alone end the table, while a later
      // line with text means a gap, reported at the first blank line.
      bool more = false;
      for (int r = i + 1; r < nlines && !more; ++r) more = !trim(f.lines[static_cast<std::size_t>(r)]).empty();
      if (more) import_fail(f.path, i + 1, "a blank line inside the table; expected rows up to the end of the file");
      break;
    }
    parse_row(f, i, how, want, "row", v);
    tab.rows.push_back(v);
    tab.lines.push_back(i + 1);
  }
  tab.columns = want;
}

curve new_curve(const std::string& source, int n) {
  curve c;
  c.source = source;
  c.n = n;
  // All rows count as valid until the caller lowers nvalid; first_usable keeps the default of the
  // curve type.
  c.nvalid = n;
  c.t = dvector(1, n);
  c.g = dvector(1, n);
  c.line = lvec(1, n);
  return c;
}

curve curve_like(const curve& c, int n) {
  curve r = new_curve(c.source, n);
  r.name = c.name;
  r.label = c.label;
  r.type = c.type;
  r.channels = c.channels;
  r.repetition = c.repetition;
  r.x = c.x;
  r.y = c.y;
  r.group = c.group;
  r.sd_from = c.sd_from;
  return r;
}

curve curve_from_column(const std::string& source, const num_table& tab, int tcol, double tscale, int gcol,
                        double baseline, int sdcol) {
  const int n = static_cast<int>(tab.rows.size());
  curve c = new_curve(source, n);
  if (sdcol >= 0) c.sd = dvector(1, n);
  for (int i = 1; i <= n; ++i) {
    const std::vector<double>& r = tab.rows[static_cast<std::size_t>(i - 1)];
    c.t[i] = r[static_cast<std::size_t>(tcol)] * tscale;
    c.g[i] = r[static_cast<std::size_t>(gcol)] - baseline;
    if (sdcol >= 0) c.sd[i] = r[static_cast<std::size_t>(sdcol)];
    c.line[i] = tab.lines[static_cast<std::size_t>(i - 1)];
  }
  return c;
}

// Without rows the loop never runs and the result is true.
bool column_all_zero(const num_table& tab, int c) {
  for (const std::vector<double>& r : tab.rows)
    if (r[static_cast<std::size_t>(c)] != 0.0) return false;
  return true;
}

namespace {

// The arrays move up by one row, so nvalid and first_usable move with them, held at 0 and 1 at the
// least: nvalid 100 with first_usable 1 becomes 99 and still 1.
void drop_first_row(curve& c) {
  const int n = c.n - 1;
  curve d = new_curve(c.source, n);
  if (c.sd.size() > 0) d.sd = dvector(1, n);
  for (int i = 1; i <= n; ++i) {
    d.t[i] = c.t[i + 1];
    d.g[i] = c.g[i + 1];
    if (c.sd.size() > 0) d.sd[i] = c.sd[i + 1];
    d.line[i] = c.line[i + 1];
  }
  c.t = std::move(d.t);
  c.g = std::move(d.g);
  c.sd = std::move(d.sd);
  c.line = std::move(d.line);
  c.n = n;
  c.nvalid = std::max(0, c.nvalid - 1);
  c.first_usable = std::max(1, c.first_usable - 1);
}

}  // namespace

void check_curve(curve& c, std::vector<std::string>& notes) {
  if (c.n >= 1 && c.t[1] == 0.0) {
    // The note is written before the drop, since line[1] then belongs to the next row. Only one
    // row goes, so a second lag of 0 is refused below.
    notes.push_back(c.name + ": the row of lag 0 (line " + std::to_string(c.line[1]) + ") was dropped");
    drop_first_row(c);
  }
  if (c.n < 1) import_fail(c.source, 0, c.name + ": the curve has no rows; expected lag and correlation rows");
  for (int i = 1; i <= c.n; ++i) {
    // The negated comparison also refuses NaN, which a test for t <= 0 would let through.
    if (!(c.t[i] > 0.0))
      import_fail(c.source, c.line[i], c.name + ": expected a lag time > 0, found " + num(c.t[i]) + " s");
    if (i > 1 && !(c.t[i] > c.t[i - 1]))
      import_fail(c.source, c.line[i],
                  c.name + ": expected lag times that increase strictly, found " + num(c.t[i]) + " s after " +
                      num(c.t[i - 1]) + " s (line " + std::to_string(c.line[i - 1]) + ")" +
                      (c.t[i] == c.t[i - 1] ? ": a duplicate lag" : ""));
  }
  if (c.sd.size() == 0) return;
  // Lags are checked in all rows but SDs only up to nvalid, so rows beyond the valid range may
  // hold an SD of 0.
  for (int i = 1; i <= c.nvalid; ++i)
    if (!(c.sd[i] > 0.0))
      import_fail(c.source, c.line[i],
                  c.name + ": expected an SD > 0 (" + c.sd_from + "), found " + num(c.sd[i]) +
                      "; a point with SD 0 cannot be weighted (use --sd estimate to ignore the file's SD)");
  if (c.nvalid >= 4) {
    std::vector<double> s;
    double gmin = c.g[1], gmax = c.g[1];
    for (int i = 1; i <= c.nvalid; ++i) {
      s.push_back(c.sd[i]);
      gmin = std::min(gmin, c.g[i]);
      gmax = std::max(gmax, c.g[i]);
    }
    // Takes the upper median: for SDs 0.01, 0.02, 0.03, 0.04 index 2 gives 0.03, which is refused
    // when G spans only 1.00 to 1.02.
    std::nth_element(s.begin(), s.begin() + static_cast<long>(s.size() / 2), s.end());
    const double med = s[s.size() / 2];
    if (med > gmax - gmin)
      import_fail(c.source, c.line[1],
                  c.name + ": the " + c.sd_from + " column (median " + num(med) +
                      ") is larger than the whole range of the curve (" + num(gmax - gmin) +
                      "); expected an SD in the units of G (is it a variance, or of another normalisation? "
                      "see --sd-kind, or --sd estimate)");
  }
}

std::string curve_name(const std::string& type, const std::string& channels) { return type + channels; }

double tail_mean(const curve& c) {
  const int n = c.nvalid;
  if (n < 1) return 0.0;
  // With 12 valid rows k = 2, so rows 11 and 12 are averaged; below 10 rows the last one stands
  // alone.
  const int k = std::max(1, n / 5);
  double s = 0.0;
  for (int i = n - k + 1; i <= n; ++i) s += c.g[i];
  return s / k;
}

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4g", v);
  return b;
}

std::string lag_text(double seconds) {
  struct unit_step {
    double scale;
    const char* name;
  };
  const unit_step steps[] = {{1.0, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  // The factor 0.9999 keeps rounding from showing a full unit in the smaller one: 0.99996 ms
  // prints as "1 ms" rather than "1000 us". The ns step takes whatever is left, including 0.
  for (const unit_step& u : steps)
    if (std::fabs(seconds) >= u.scale * 0.9999 || u.scale == 1e-9) {
      char b[40];
      std::snprintf(b, sizeof b, "%.4g %s", seconds / u.scale, u.name);
      return b;
    }
  return num(seconds) + " s";
}
