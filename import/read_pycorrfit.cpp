#include "import/read_pycorrfit.h"

#include "import/curve_build.h"
#include "import/table_rows.h"

namespace {

// "# Key<tab>value" -> value of `key` (case-insensitive), "" when absent.
std::string comment_value(const text_file& f, const std::string& key) {
  for (const std::string& l : f.lines) {
    const std::string_view t = trim(l);
    if (t.empty() || t[0] != '#') continue;
    const std::string_view body = trim(t.substr(1));
    const std::size_t tab = body.find('\t');
    if (tab == std::string_view::npos) continue;
    if (lower(trim(body.substr(0, tab))) == lower(key)) return std::string(trim(body.substr(tab + 1)));
  }
  return "";
}

bool is_data_header(std::string_view t) {
  return t.size() > 1 && t[0] == '#' && contains_nocase(t, "lag time") && contains_nocase(t, "correlation");
}

}  // namespace

bool looks_like_pycorrfit(const text_file& f) {
  if (!f.lines.empty() && contains_nocase(f.lines[0], "PyCorrFit")) return true;
  for (const std::string& l : f.lines) {
    const std::string_view t = trim(l);
    if (!t.empty() && t[0] != '#') break;
    if (is_data_header(t) || starts_with_nocase(t, "# Type AC/CC")) return true;
  }
  return false;
}

void read_pycorrfit(const text_file& f, const read_options&, file_curves& out) {
  out.format = "PyCorrFit .csv";
  if (contains_nocase(f.lines[0], "this is not correlation data"))
    import_fail(f.path, 1, "the file says it is not correlation data; expected a PyCorrFit correlation export");
  const int nlines = static_cast<int>(f.lines.size());
  int head = -1, first = -1;
  for (int i = 0; i < nlines; ++i) {
    const std::string_view t = trim(f.lines[static_cast<std::size_t>(i)]);
    if (t.empty()) continue;
    if (t[0] == '#') {
      if (is_data_header(t)) head = i;
      continue;
    }
    first = i;
    break;
  }
  if (first < 0) import_fail(f.path, nlines, "no data rows after the comment header; expected lag and correlation rows");

  double tscale = 1.0;
  int sdcol = -1;
  if (head >= 0) {
    const std::string_view h = trim(f.lines[static_cast<std::size_t>(head)]);
    const std::vector<std::string> cols = split_tabs(trim(h.substr(1)));
    if (!cols.empty() && contains_nocase(cols[0], "[ms]")) tscale = 1e-3;
    else if (!cols.empty() && (contains_nocase(cols[0], "[us]") || contains_nocase(cols[0], "[\xC2\xB5s]"))) tscale = 1e-6;
    for (std::size_t k = 0; k < cols.size(); ++k)
      if (starts_with_nocase(cols[k], "Weights")) sdcol = static_cast<int>(k);
  }

  num_table tab;
  tab.columns = 2;
  std::vector<std::string> fields;
  for (int i = first; i < nlines; ++i) {
    const std::string& l = f.lines[static_cast<std::size_t>(i)];
    const std::string_view t = trim(l);
    if (t.empty()) continue;
    if (t[0] == '#') break;  // "#", "# BEGIN TRACE": the curve has ended
    fields = split_tabs(l);
    if (fields.size() == 1) fields = split_on(l, ',');
    if (fields.size() == 1) fields = split_blanks(l);
    if (head < 0 && sdcol < 0 && fields.size() >= 5) sdcol = 4;
    const std::size_t need = static_cast<std::size_t>(std::max(2, sdcol + 1));
    if (fields.size() < need)
      import_fail(f.path, i + 1,
                  "row: expected at least " + std::to_string(need) + " fields (lag, correlation" +
                      (sdcol >= 0 ? ", ..., weight" : "") + "), found " + std::to_string(fields.size()) +
                      " (truncated row?)");
    std::vector<double> v(3, 0.0);
    const int use[3] = {0, 1, sdcol};
    for (int k = 0; k < 3; ++k) {
      if (use[k] < 0) continue;
      const std::string& tok = fields[static_cast<std::size_t>(use[k])];
      if (!parse_number(tok, v[static_cast<std::size_t>(k)]))
        import_fail(f.path, i + 1,
                    "row, column " + std::to_string(use[k] + 1) + ": expected a number, found " + quote(tok));
    }
    tab.rows.push_back(v);
    tab.lines.push_back(i + 1);
  }

  const std::string type_text = comment_value(f, "Type AC/CC");
  const std::string norm = comment_value(f, "Normalization");
  const std::string title = comment_value(f, "filename/title");
  curve c = curve_from_column(f.path, tab, 0, tscale, 1, 0.0, sdcol >= 0 ? 2 : -1);
  if (sdcol >= 0) c.sd_from = "PyCorrFit weight";
  if (starts_with_nocase(type_text, "Cross")) {
    c.type = "CC";
  } else {
    c.type = "AC";
    if (!starts_with_nocase(type_text, "Auto")) out.notes.push_back("no '# Type AC/CC' line: the curve is taken as AC");
  }
  c.name = curve_name(c.type, "");
  c.label = title.empty() ? type_text : title;
  out.instrument = (type_text.empty() ? std::string("PyCorrFit export") : type_text) +
                   (sdcol >= 0 ? ", with weights" : ", no weights");
  if (!norm.empty() && lower(norm) != "none")
    out.notes.push_back("# Normalization is " + quote(norm) +
                        ": PyCorrFit exported the curve normalised, so its amplitudes are not the measured ones");
  out.curves.push_back(std::move(c));
}
