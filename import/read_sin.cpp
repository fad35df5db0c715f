#include "import/read_sin.h"

#include <cctype>

#include "import/curve_build.h"
#include "import/number_text.h"
#include "import/table_rows.h"

namespace {

constexpr double g2_baseline = 1.0;  // [CorrelationFunction] holds 1 + G

bool is_section(std::string_view t) { return t.size() >= 2 && t.front() == '[' && t.back() == ']'; }

bool is_integer(const std::string& s) {
  std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

struct sin_curve {
  std::string type, channels;
};

// What [Parameters] says, and where [CorrelationFunction] begins.
struct sin_header {
  std::string mode, duration, first_channel;
  int mode_line = 0;
  int corr_idx = -1;  // 0-based index of the [CorrelationFunction] title
};

sin_header read_header(const text_file& f) {
  sin_header h;
  const int nlines = static_cast<int>(f.lines.size());
  std::string section;
  for (int i = 0; i < nlines; ++i) {
    const std::string_view t = trim(f.lines[static_cast<std::size_t>(i)]);
    if (is_section(t)) {
      section = std::string(t.substr(1, t.size() - 2));
      if (section == "CorrelationFunction" && h.corr_idx < 0) h.corr_idx = i;
      continue;
    }
    if (section != "Parameters") continue;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) continue;  // blank lines occur inside [Parameters]
    const std::string key(trim(t.substr(0, eq)));
    const std::string val(trim(t.substr(eq + 1)));
    if (key == "Mode") {
      // Integer modes are tab-separated with a trailing tab: one blank between tokens.
      h.mode.clear();
      for (const std::string& w : split_blanks(val)) h.mode += (h.mode.empty() ? "" : " ") + w;
      h.mode_line = i + 1;
    } else if (key == "Duration") {
      h.duration = val;
    } else if (key == "FirstChannel") {
      h.first_channel = val;
    }
  }
  if (h.mode_line == 0)
    import_fail(f.path, nlines, "the file ends without a Mode= line in [Parameters]; expected the correlator mode");
  if (h.corr_idx < 0)
    import_fail(f.path, nlines, "the file ends without a [CorrelationFunction] section; expected the correlation table");
  return h;
}

// The curves the Mode names, in the order of the table's columns.
std::vector<sin_curve> mode_curves(const text_file& f, const sin_header& h) {
  const std::string& mode = h.mode;
  std::vector<sin_curve> curves;
  const std::vector<std::string> tok = split_blanks(mode);
  bool integer_mode = !tok.empty();
  for (const std::string& s : tok) integer_mode = integer_mode && is_integer(s);
  if (integer_mode) {
    if (tok.size() % 2 != 0)
      import_fail(f.path, h.mode_line,
                  "integer Mode " + quote(mode) + " holds " + std::to_string(tok.size()) +
                      " channel numbers; expected pairs (from, to), one pair per curve");
    for (std::size_t k = 0; k < tok.size(); k += 2) {
      if (tok[k] == tok[k + 1])
        curves.push_back({"AC", tok[k]});
      else
        curves.push_back({"CC", tok[k] + "-" + tok[k + 1]});
    }
    return curves;
  }
  const std::string m = lower(mode);
  if (m == "single auto")
    curves = {{"AC", "1"}};
  else if (m == "single cross")
    curves = {{"CC", "1-2"}};
  else if (m == "dual auto")
    curves = {{"AC", "1"}, {"AC", "2"}};
  else if (m == "dual cross")
    curves = {{"CC", "1-2"}, {"CC", "2-1"}};
  else if (m == "quad")
    curves = {{"AC", "1"}, {"AC", "2"}, {"CC", "1-2"}, {"CC", "2-1"}};
  else
    import_fail(f.path, h.mode_line,
                "unknown Mode " + quote(mode) +
                    "; expected Single Auto, Single Cross, Dual Auto, Dual Cross, Quad or channel pairs such as "
                    "'2 3 3 2'");
  return curves;
}

// The [CorrelationFunction] rows (section_rows): the lag and one column per
// curve of the Mode.
num_table read_table(const text_file& f, const sin_header& h, int ncurves, file_curves& out) {
  num_table tab;
  std::vector<double> v;
  const int want = ncurves + 1;
  for (const int i : section_rows(f, h.corr_idx + 1, is_section)) {
    if (tab.rows.empty()) {
      // The first row tells a Mode that does not fit the table.
      parse_row(f, i, split_kind::blanks, 0, "[CorrelationFunction] row", v);
      if (static_cast<int>(v.size()) != want)
        import_fail(f.path, i + 1,
                    "Mode " + quote(h.mode) + " names " + std::to_string(ncurves) +
                        " curves, but the [CorrelationFunction] rows hold " + std::to_string(v.size() - 1) +
                        " curve columns");
    } else {
      parse_row(f, i, split_kind::blanks, want, "[CorrelationFunction] row", v);
    }
    tab.rows.push_back(v);
    tab.lines.push_back(i + 1);
  }
  tab.columns = want;
  if (tab.rows.empty())
    import_fail(f.path, h.corr_idx + 1, "[CorrelationFunction] has no rows; expected lag and correlation rows");
  bool section_after = false;
  for (std::size_t i = static_cast<std::size_t>(tab.lines.back()); i < f.lines.size() && !section_after; ++i)
    section_after = is_section(trim(f.lines[i]));
  if (!section_after)
    out.notes.push_back("the file ends with the [CorrelationFunction] table, without the [IntensityHistory] section "
                        "that follows it: it may be cut short; its " + std::to_string(tab.rows.size()) +
                        " rows (to line " + std::to_string(tab.lines.back()) + ") were used");
  return tab;
}

// Rows beyond the measurement are exactly 0 in every curve column, and the
// row just before them exactly 1 is suspect: the rows 1..nvalid left.
int valid_rows(const text_file& f, const sin_header& h, const num_table& tab, file_curves& out) {
  const int n = static_cast<int>(tab.rows.size());
  auto all_equal = [&](int r, double x) {
    for (int c = 1; c < tab.columns; ++c)
      if (tab.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != x) return false;
    return true;
  };
  int nvalid = n;
  while (nvalid > 0 && all_equal(nvalid - 1, 0.0)) --nvalid;
  if (nvalid < n) {
    out.notes.push_back("rows at lines " + std::to_string(tab.lines[static_cast<std::size_t>(nvalid)]) + ".." +
                        std::to_string(tab.lines.back()) + " (lags " +
                        lag_text(tab.rows[static_cast<std::size_t>(nvalid)][0]) + " and later" +
                        (h.duration.empty() ? "" : ", beyond the " + h.duration + " s measurement") +
                        ") are 0 in every column: no data, dropped");
    if (nvalid > 0 && all_equal(nvalid - 1, 1.0)) {
      --nvalid;
      out.notes.push_back("the row at line " + std::to_string(tab.lines[static_cast<std::size_t>(nvalid)]) +
                          " just before them is exactly 1 in every column: suspect, dropped");
    }
  }
  if (nvalid == 0)
    import_fail(f.path, h.corr_idx + 1, "every row of [CorrelationFunction] is 0; expected measured values");
  return nvalid;
}

}  // namespace

bool looks_like_sin(const text_file& f) {
  if (!f.lines.empty() && trim(f.lines[0]) == "FLXA") return true;
  // Without the title line: an [Parameters] and a [CorrelationFunction] section.
  bool params = false, corr = false;
  for (std::size_t i = 0; i < f.lines.size() && i < 40; ++i) {
    const std::string_view t = trim(f.lines[i]);
    params = params || t == "[Parameters]";
    corr = corr || t == "[CorrelationFunction]";
  }
  return params && corr;
}

void read_sin(const text_file& f, const read_options&, file_curves& out) {
  out.format = "Correlator.com .SIN";
  const sin_header h = read_header(f);
  const std::vector<sin_curve> curves = mode_curves(f, h);
  out.instrument = "Mode= " + h.mode + (h.duration.empty() ? "" : ", Duration= " + h.duration + " s");
  const num_table tab = read_table(f, h, static_cast<int>(curves.size()), out);
  const int nvalid = valid_rows(f, h, tab, out);
  const int n = static_cast<int>(tab.rows.size());
  int first_usable = 1;
  double fc = 0;
  if (!h.first_channel.empty() && parse_number(h.first_channel, fc) && fc >= 0 && fc < n) {
    first_usable = static_cast<int>(fc) + 1;
    out.notes.push_back("FirstChannel= " + h.first_channel + ": the run window starts at row " +
                        std::to_string(first_usable) + " or later");
  }
  for (std::size_t k = 0; k < curves.size(); ++k) {
    curve c = curve_from_column(f.path, tab, 0, 1.0, static_cast<int>(k + 1), g2_baseline);
    c.nvalid = nvalid;
    c.first_usable = first_usable;
    c.type = curves[k].type;
    c.channels = curves[k].channels;
    c.name = curve_name(c.type, c.channels);
    c.label = "column " + std::to_string(k + 2) + " of Mode " + quote(h.mode);
    out.curves.push_back(std::move(c));
  }
}
