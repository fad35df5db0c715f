/*
 * Turns a tab-separated table into one curve per group of columns. The header line near the top is
 * the anchor: the line above it may give source names, its own cells define the groups, and the
 * rows below it fill one table shared by all groups. The header is checked in full before any row
 * is read, so a bad layout is reported there and not as a broken row.
 */
#include "import/read_symphotime.h"

#include "import/curve_build.h"
#include "import/table_rows.h"

namespace {

int header_index(const text_file& f) {
  for (std::size_t i = 0; i < f.lines.size() && i < 5; ++i)
    if (contains_nocase(f.lines[i], "Correlation time") && contains_nocase(f.lines[i], "G(t)"))
      return static_cast<int>(i);
  return -1;
}

// The unit in brackets of "Correlation time[ms]": seconds per unit, 0 if none.
double bracket_unit(const std::string& cell) {
  const std::size_t b = cell.find('['), e = cell.find(']');
  if (b == std::string::npos || e == std::string::npos || e < b) return 0.0;
  const std::string u = lower(trim(std::string_view(cell).substr(b + 1, e - b - 1)));
  if (u == "s") return 1.0;
  if (u == "ms") return 1e-3;
  if (u == "us" || u == "\xC2\xB5s" || u == "\xCE\xBCs") return 1e-6;  // µs written with micro or mu
  if (u == "ns") return 1e-9;
  return 0.0;
}

struct group {
  // A column left at -1 was not found; the reader demands tcol and gcol, while ecol may stay -1.
  int tcol = -1, gcol = -1, ecol = -1;
  double tscale = 0.0;
};

}  // namespace

bool looks_like_symphotime(const text_file& f) { return header_index(f) >= 0; }

void read_symphotime(const text_file& f, const read_options&, file_curves& out) {
  out.format = "SymPhoTime .dat";
  const int h = header_index(f);
  // Reached with --format symphotime whatever the content: no header, no table.
  if (h < 0)
    import_fail(f.path, 0, "expected a SymPhoTime header line 'Correlation time[ms]  G(t)[]  \xC2\xB1" "Err []'");
  const std::vector<std::string> head = split_tabs(f.lines[static_cast<std::size_t>(h)]);
  std::vector<std::string> names;
  if (h > 0) names = split_tabs(f.lines[static_cast<std::size_t>(h - 1)]);

  std::vector<group> gs;
  for (std::size_t k = 0; k < head.size(); ++k) {
    const std::string& cell = head[k];
    // A time cell opens a group and later cells join the newest one. A second "G(t)[]" cell in a
    // group falls through to the last branch and is refused; empty cells are skipped once a group
    // is open.
    if (starts_with_nocase(cell, "Correlation time")) {
      group g;
      g.tcol = static_cast<int>(k);
      g.tscale = bracket_unit(cell);
      if (g.tscale == 0.0)
        import_fail(f.path, h + 1,
                    "column " + std::to_string(k + 1) + " " + quote(cell) +
                        ": expected the time unit in brackets, e.g. 'Correlation time[ms]'");
      gs.push_back(g);
    } else if (gs.empty()) {
      import_fail(f.path, h + 1, "expected the header to start with 'Correlation time[ms]', found " + quote(cell));
    } else if (starts_with_nocase(cell, "G(t)") && gs.back().gcol < 0) {
      gs.back().gcol = static_cast<int>(k);
    } else if (contains_nocase(cell, "Err") && gs.back().ecol < 0) {
      gs.back().ecol = static_cast<int>(k);
    } else if (!cell.empty()) {
      import_fail(f.path, h + 1, "unexpected column " + std::to_string(k + 1) + " " + quote(cell) +
                                     "; expected groups of 'Correlation time[ms]', 'G(t)[]', '±Err []'");
    }
  }
  for (const group& g : gs)
    if (g.gcol < 0)
      import_fail(f.path, h + 1, "the group at column " + std::to_string(g.tcol + 1) + " has no G(t) column");

  num_table tab;
  read_rows_to_end(f, h + 1, split_kind::tabs, static_cast<int>(head.size()), tab);
  if (tab.rows.empty()) import_fail(f.path, h + 1, "the table has no rows; expected (time, G, Err) rows");

  out.instrument = std::to_string(gs.size()) + (gs.size() == 1 ? " curve" : " curves");
  for (std::size_t k = 0; k < gs.size(); ++k) {
    const group& g = gs[k];
    curve c = curve_from_column(f.path, tab, g.tcol, g.tscale, g.gcol, 0.0, g.ecol);
    if (g.ecol >= 0) c.sd_from = "file error";
    c.type = "AC";
    c.name = curve_name("AC", "");
    c.repetition = gs.size() > 1 ? static_cast<int>(k) + 1 : -1;
    std::string src;
    // The name row is indexed by the group's time column: with three columns per group the second
    // curve takes names[3]. names is empty when the header is the first line, and the label is
    // then "curve 2".
    if (static_cast<std::size_t>(g.tcol) < names.size()) src = names[static_cast<std::size_t>(g.tcol)];
    c.label = src.empty() ? "curve " + std::to_string(k + 1) : src;
    out.curves.push_back(std::move(c));
  }
  out.notes.push_back("the export does not say AC or CC: its curves are taken as AC");
}
