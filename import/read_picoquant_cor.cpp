#include "import/read_picoquant_cor.h"

#include "import/curve_build.h"
#include "import/table_rows.h"

namespace {

struct unit_name {
  const char* name;
  double to_s;
};
const unit_name tau_units[] = {{"tau/s", 1.0}, {"tau/ms", 1e-3}, {"tau/us", 1e-6}, {"tau/ns", 1e-9}};

// "G(A,B)" -> a = "A", b = "B".
bool parse_g_name(const std::string& s, std::string& a, std::string& b) {
  if (s.size() < 6 || s.compare(0, 2, "G(") != 0 || s.back() != ')') return false;
  const std::string in = s.substr(2, s.size() - 3);
  const std::size_t comma = in.find(',');
  if (comma == std::string::npos || in.find(',', comma + 1) != std::string::npos) return false;
  a = std::string(trim(std::string_view(in).substr(0, comma)));
  b = std::string(trim(std::string_view(in).substr(comma + 1)));
  return !a.empty() && !b.empty();
}

}  // namespace

bool looks_like_picoquant_cor(const text_file& f) {
  return !f.lines.empty() && starts_with_nocase(trim(f.lines[0]), "TTTR Correlator Export");
}

void read_picoquant_cor(const text_file& f, const read_options&, file_curves& out) {
  out.format = "PicoQuant .cor";
  const int nlines = static_cast<int>(f.lines.size());
  int i = 0;
  while (i < nlines && !trim(f.lines[static_cast<std::size_t>(i)]).empty()) ++i;
  out.instrument = std::string(trim(f.lines[0]));
  if (nlines > 1) out.instrument += ", " + std::string(trim(f.lines[1]));
  while (i < nlines && trim(f.lines[static_cast<std::size_t>(i)]).empty()) ++i;
  if (i >= nlines)
    import_fail(f.path, nlines, "no column header after the header lines; expected 'taustep tau/s G(A,A) ...'");
  const int head_line = i + 1;
  const std::vector<std::string> names = split_blanks(f.lines[static_cast<std::size_t>(i)]);

  int tcol = -1;
  double tscale = 1.0;
  struct gcol {
    int col;
    std::string a, b;
  };
  std::vector<gcol> gs;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& nm = names[k];
    std::string a, b;
    bool known = lower(nm) == "taustep";
    for (const unit_name& u : tau_units)
      if (lower(nm) == u.name) {
        tcol = static_cast<int>(k);
        tscale = u.to_s;
        known = true;
      }
    if (parse_g_name(nm, a, b)) {
      gs.push_back({static_cast<int>(k), a, b});
      known = true;
    }
    if (!known)
      import_fail(f.path, head_line,
                  "unknown column " + quote(nm) + " in the data header; expected taustep, tau/s and G(A,A)-style names");
  }
  if (tcol < 0) import_fail(f.path, head_line, "expected a 'tau/s' column in the data header");
  if (gs.empty()) import_fail(f.path, head_line, "expected at least one G(A,B) column in the data header");

  num_table tab;
  read_rows_to_end(f, i + 1, split_kind::blanks, static_cast<int>(names.size()), tab);
  if (tab.rows.empty()) import_fail(f.path, head_line, "the table has no rows; expected lag and correlation rows");

  for (const gcol& g : gs) {
    curve c = curve_from_column(f.path, tab, tcol, tscale, g.col, 0.0);
    c.type = g.a == g.b ? "AC" : "CC";
    c.channels = g.a == g.b ? g.a : g.a + "-" + g.b;
    c.name = curve_name(c.type, c.channels);
    c.label = names[static_cast<std::size_t>(g.col)];
    out.curves.push_back(std::move(c));
  }
}
