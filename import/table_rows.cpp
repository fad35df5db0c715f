#include "import/table_rows.h"

std::vector<std::string> split_fields(const std::string& line, split_kind how) {
  switch (how) {
    case split_kind::tabs: return split_tabs(line);
    case split_kind::blanks: return split_blanks(line);
    case split_kind::comma: return split_on(line, ',');
    case split_kind::semicolon: return split_on(line, ';');
  }
  return {};
}

namespace {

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
  const std::vector<std::string> fields = split_fields(f.lines[static_cast<std::size_t>(idx)], how);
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
  const char c = t.front();
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

void read_rows_to_end(const text_file& f, int first, split_kind how, int want, num_table& tab) {
  const int nlines = static_cast<int>(f.lines.size());
  std::vector<double> v;
  for (int i = first; i < nlines; ++i) {
    if (trim(f.lines[static_cast<std::size_t>(i)]).empty()) {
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

std::vector<int> section_rows(const text_file& f, int from, bool (*is_title)(std::string_view)) {
  std::vector<int> rows;
  const int nlines = static_cast<int>(f.lines.size());
  for (int i = from; i < nlines; ++i) {
    const std::string_view t = trim(f.lines[static_cast<std::size_t>(i)]);
    if (t.empty()) {
      int next = i + 1;
      while (next < nlines && trim(f.lines[static_cast<std::size_t>(next)]).empty()) ++next;
      if (next < nlines && !rows.empty() && looks_numeric(f.lines[static_cast<std::size_t>(next)])) {
        i = next - 1;
        continue;
      }
      break;
    }
    if (is_title(t)) break;
    rows.push_back(i);
  }
  return rows;
}

bool column_all_zero(const num_table& tab, int c) {
  for (const std::vector<double>& r : tab.rows)
    if (r[static_cast<std::size_t>(c)] != 0.0) return false;
  return true;
}
