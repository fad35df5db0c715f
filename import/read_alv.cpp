/*
 * Turns an ALV correlator text file into curves, with notes on every column left out. read_alv
 * takes the Mode and the section positions from read_header, then follows one of two paths: the
 * multi-run table when there is one, otherwise the single "Correlation" table. Both paths use
 * read_table for the numbers and parse_alv_mode to learn which correlation each column holds. In a
 * table, column 0 is the lag and curve columns count from 1, so a slot number is also its column
 * index in the single table. Input that cannot be matched to the Mode is refused through
 * import_fail, while columns that are merely unused end up as notes.
 */
#include "import/read_alv.h"

#include <cctype>
#include <cmath>

#include "import/curve_build.h"
#include "import/table_rows.h"

namespace {

// A lag of 0.2 in the file is thus 0.0002 s in the curve.
constexpr double ms_to_s = 1e-3;  // the "Correlation" lag column is in ms

// Leaves one blank between words and none at the ends, so that the text after "ch" in parse_words
// can be compared whole.
std::string collapse_blanks(const std::string& s) {
  std::string r;
  for (const std::string& w : split_blanks(s)) r += (r.empty() ? "" : " ") + w;
  return r;
}

// Channel numbers and counts: 1 to 4 digits.
bool all_digits(const std::string& s) {
  // The limit of 4 digits also keeps the std::stoi calls on accepted strings from overflowing.
  if (s.empty() || s.size() > 4) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "A-CH0+1", "C-CH0/1+1/0", "A-": one group of two slots per token.
bool parse_7004(const std::vector<std::string>& tokens, std::vector<alv_slot>& out) {
  // Every token must have the group form before any slot is stored, so a mode in words such as
  // "fast auto ch1" is turned down here and goes on to parse_words.
  for (const std::string& tok : tokens)
    if (!(tok.size() >= 2 && (tok[0] == 'a' || tok[0] == 'c') && tok[1] == '-')) return false;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const std::string& tok = tokens[k];
    const std::string rest = tok.substr(2);
    if (rest.empty()) continue;  // "A-": both slots of the group unused
    if (rest.compare(0, 2, "ch") != 0) return false;
    const std::vector<std::string> parts = split_on(rest.substr(2), '+');
    if (parts.empty() || parts.size() > 2) return false;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      alv_slot s;
      // Group k owns slots 2k+1 and 2k+2, and a cross-correlation takes them in the order written.
      // In "A-CH0+1 C-CH0/1+1/0" the second token has k = 1, so 0/1 gets slot 3 and 1/0 gets slot
      // 4.
      s.slot = static_cast<int>(2 * k + p + 1);
      if (tok[0] == 'a') {
        if (!all_digits(parts[p])) return false;
        // An auto-correlation keeps the slot of its channel within the group
        // ("A- A-CH3" fills slot 4 alone).
        s.slot = static_cast<int>(2 * k + 1) + std::stoi(parts[p]) % 2;
        s.type = "AC";
        s.channels = parts[p];
      } else {
        const std::vector<std::string> ab = split_on(parts[p], '/');
        if (ab.size() != 2 || !all_digits(ab[0]) || !all_digits(ab[1])) return false;
        s.type = "CC";
        s.channels = ab[0] + "-" + ab[1];
      }
      out.push_back(s);
    }
  }
  // A mode made only of unused groups, such as "A- A-", names no curve and counts as not
  // understood.
  return !out.empty();
}

// The ALV-5000/E and 6000/E words: "fast auto ch1", "single auto ch0",
// "auto ch0/1", "dual auto", "... cross ...".
bool parse_words(const std::string& m, int ncols, std::vector<alv_slot>& out) {
  const bool cross = m.find("cross") != std::string::npos;
  const bool autoc = m.find("auto") != std::string::npos;
  // Equal flags mean that neither word is present or that both are; either way the kind of curve
  // is undecided and the mode is refused.
  if (cross == autoc) return false;
  std::string ch;
  const std::size_t p = m.find("ch");
  if (p != std::string::npos) ch = m.substr(p + 2);
  // A cross mode needs no "dual" to name two curves: two curve columns are enough, and they become
  // 0-1 and 1-0. An auto mode gets no such help from the column count.
  const bool dual = m.find("dual") != std::string::npos || ch == "0/1" || (cross && ncols == 2);
  if (autoc) {
    if (dual) {
      out.push_back({1, "AC", "0"});
      out.push_back({2, "AC", "1"});
    } else if (all_digits(ch)) {
      out.push_back({1, "AC", ch});
    } else if (ch.empty() && m.find("single") != std::string::npos) {
      // "single auto" without a channel number is accepted with the channel left blank; a bare
      // "auto" is refused below.
      out.push_back({1, "AC", ""});
    } else {
      return false;
    }
  } else {
    out.push_back({1, "CC", "0-1"});
    if (dual) out.push_back({2, "CC", "1-0"});
  }
  return true;
}

}  // namespace

// Fills out with the slots the mode names and returns false when no form fits. The forms are tried
// from the strictest to the loosest: the count form, the group form, then words. Matching is done
// on a lower-case copy, so case and extra blanks do not matter. ncurvecols matters only to the
// words form, where it decides whether a cross mode has one curve or two.
bool parse_alv_mode(const std::string& mode, int ncurvecols, std::vector<alv_slot>& out) {
  out.clear();
  const std::string m = lower(collapse_blanks(mode));
  if (m.empty()) return false;
  // CGS-8F: "8 x auto, 100 ns stc": one AC curve per angle.
  const std::vector<std::string> w = split_blanks(m);
  // Only the start of the third word is compared, because it may carry a comma, as in "8 x auto,
  // 100 ns stc". That mode gives slots 1 to 8, with channels 1 to 8.
  if (w.size() >= 3 && all_digits(w[0]) && w[1] == "x" && w[2].compare(0, 4, "auto") == 0) {
    const int n = std::stoi(w[0]);
    if (n < 1 || n > 64) return false;
    for (int k = 1; k <= n; ++k) out.push_back({k, "AC", std::to_string(k)});
    return true;
  }
  if (parse_7004(w, out)) return true;
  // parse_7004 may have stored slots from earlier tokens before it failed on a later one; they
  // must not mix with those of parse_words.
  out.clear();
  return parse_words(m, ncurvecols, out);
}

bool looks_like_alv(const text_file& f) {
  return !f.lines.empty() && starts_with_nocase(trim(f.lines[0]), "ALV-");
}

namespace {

struct section {
  std::string title;  // without quotes
  int idx = -1;       // 0-based index of the title line; -1 when the file has no such section
};

// An opening quote is enough to end a table, a looser test than the one in read_header, which also
// wants a closing quote and no tab.
bool is_section_title(std::string_view t) { return !t.empty() && t.front() == '"'; }

// Reads the rows of the section that begins after line `from` (0-based)
// (section_rows); every row must have the field count of the first one.
// A line that is not a row of numbers is refused: a table that ends early
// would lose its later lags without a word.
num_table read_table(const text_file& f, int from, const std::string& what) {
  num_table tab;
  std::vector<double> v;
  for (const int i : section_rows(f, from, is_section_title)) {
    const std::string& l = f.lines[static_cast<std::size_t>(i)];
    if (!looks_numeric(l))
      import_fail(f.path, i + 1,
                  what + ": expected a row of numbers or a section title in quotes, found " + quote(trim(l)) +
                      " (the table would end here, before its last lags)");
    parse_row(f, i, split_kind::blanks, tab.columns, what, v);
    // The first row sets the width. Until then tab.columns is 0, and from here on parse_row gets
    // the real count to hold later rows to.
    if (tab.columns == 0) tab.columns = static_cast<int>(v.size());
    tab.rows.push_back(v);
    // Stored 1-based for messages, while i is 0-based.
    tab.lines.push_back(i + 1);
  }
  return tab;
}

// True when nothing but blank lines follows the table: the file ends with it.
bool file_ends_with(const text_file& f, const num_table& tab) {
  // The last row's 1-based number is also the 0-based index of the line after it, so the scan
  // starts just past the table. The table must have at least one row, which both callers check
  // first.
  for (std::size_t i = static_cast<std::size_t>(tab.lines.back()); i < f.lines.size(); ++i)
    if (!trim(f.lines[i]).empty()) return false;
  return true;
}

// Finds a header entry by its key, ignoring case, and returns the value without surrounding
// quotes. line becomes its 1-based number, or 0 when the key is absent, which lets the caller tell
// a missing entry from one with an empty value. The search skips the first line and stops where
// the sections begin, so text inside a table is not taken for a header entry.
std::string header_value(const text_file& f, const std::string& key, int& line) {
  for (int i = 1; i < static_cast<int>(f.lines.size()); ++i) {
    const std::string& l = f.lines[static_cast<std::size_t>(i)];
    if (!l.empty() && l[0] == '"') break;  // the sections begin
    const std::size_t colon = l.find(':');  // the key ends at the first colon ("Time : 1:32:01 PM")
    if (colon == std::string::npos) continue;
    if (lower(trim(std::string_view(l).substr(0, colon))) != lower(key)) continue;
    std::string v(trim(std::string_view(l).substr(colon + 1)));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    line = i + 1;
    return std::string(trim(v));
  }
  line = 0;
  return "";
}

// What the header and the section titles say: the Mode and where the
// sections that hold curves begin (the first of each kind).
struct alv_header {
  std::string mode;
  int mode_line = 0;
  section corr, multi, sd;
};

alv_header read_header(const text_file& f) {
  alv_header h;
  h.mode = header_value(f, "Mode", h.mode_line);
  const int nlines = static_cast<int>(f.lines.size());
  if (h.mode_line == 0)
    import_fail(f.path, nlines, "no Mode line in the header; expected 'Mode : \"...\"' naming the curves");
  for (int i = 1; i < nlines; ++i) {
    const std::string_view t = trim(f.lines[static_cast<std::size_t>(i)]);
    // A title is one quoted string filling the line. The tab test keeps out a row of quoted column
    // names, which also starts and ends with a quote.
    if (!(t.size() >= 2 && t.front() == '"' && t.back() == '"' && t.find('\t') == std::string_view::npos)) continue;
    const section s{std::string(t.substr(1, t.size() - 2)), i};
    const std::string l = lower(s.title);
    if (l == "correlation" && h.corr.idx < 0) h.corr = s;
    // The 12 characters include the trailing blank, so a plain "Correlation" title cannot match
    // here and is left to the test above.
    if (l.compare(0, 12, "correlation ") == 0 && l.find("multi") != std::string::npos && h.multi.idx < 0) h.multi = s;
    if (l == "standarddeviation" && h.sd.idx < 0) h.sd = s;
  }
  if (h.corr.idx < 0 && h.multi.idx < 0)
    import_fail(f.path, nlines,
                "the file ends without a \"Correlation\" section; expected a line \"Correlation\" followed by the table");
  return h;
}

// Multi-run: a line of column names, then lag and one column per run and
// channel, each channel's block ending in its average.
void read_multi_run(const text_file& f, const alv_header& h, file_curves& out) {
  const section& multi = h.multi;
  const int names_idx = multi.idx + 1;
  if (names_idx >= static_cast<int>(f.lines.size()))
    import_fail(f.path, multi.idx + 1, "\"" + multi.title + "\": expected a line of column names");
  std::vector<std::string> names = split_tabs(f.lines[static_cast<std::size_t>(names_idx)]);
  num_table tab = read_table(f, names_idx + 1, "\"" + multi.title + "\" row");
  if (tab.rows.empty())
    import_fail(f.path, names_idx + 2, "\"" + multi.title + "\" has no rows; expected lag and correlation rows");
  if (file_ends_with(f, tab))
    out.notes.push_back("the file ends with the \"" + multi.title + "\" table, without the sections that follow "
                        "it: it may be cut short; its " + std::to_string(tab.rows.size()) + " rows (to line " +
                        std::to_string(tab.lines.back()) + ") were used");
  if (static_cast<int>(names.size()) != tab.columns)
    import_fail(f.path, names_idx + 1,
                "\"" + multi.title + "\": expected one name per column (" + std::to_string(tab.columns) +
                    "), found " + std::to_string(names.size()));
  std::vector<alv_slot> slots;
  if (!parse_alv_mode(h.mode, 2, slots))
    import_fail(f.path, h.mode_line, "unknown Mode " + quote(h.mode) + "; expected an ALV mode such as \"A-CH0\"");
  const int ncurve = tab.columns - 1;
  const int nch = static_cast<int>(slots.size());
  // Each channel must own an equal block of columns. With 8 curve columns and two channels per is
  // 4, so the channels hold columns 1 to 4 and 5 to 8.
  if (nch < 1 || nch > 2 || ncurve % nch != 0)
    import_fail(f.path, names_idx + 1,
                "\"" + multi.title + "\": " + std::to_string(ncurve) + " curve columns cannot be split among the " +
                    std::to_string(nch) + " curves the Mode names");
  const int per = ncurve / nch;
  for (int ch = 0; ch < nch; ++ch) {
    int run = 0;
    for (int k = 0; k < per; ++k) {
      const int col = 1 + ch * per + k;
      const std::string& nm = names[static_cast<std::size_t>(col)];
      // Averages are recognised by their column name alone and skipped before run is raised, so
      // they take no repetition number.
      if (starts_with_nocase(nm, "average")) {
        out.notes.push_back("column " + std::to_string(col + 1) + " " + quote(nm) +
                            " is the file's own average: not imported (--average forms the mean)");
        continue;
      }
      // Counted before the test for zeros, so that a skipped column still uses up its number: if
      // the second run is empty, the others stay 1 and 3. The count starts again for each channel.
      ++run;
      if (column_all_zero(tab, col)) {
        out.notes.push_back("column " + std::to_string(col + 1) + " " + quote(nm) + " holds only zeros: skipped");
        continue;
      }
      curve c = curve_from_column(f.path, tab, 0, ms_to_s, col, 0.0);
      c.type = slots[static_cast<std::size_t>(ch)].type;
      c.channels = slots[static_cast<std::size_t>(ch)].channels;
      c.name = curve_name(c.type, c.channels);
      c.label = nm;
      c.repetition = run;
      out.curves.push_back(std::move(c));
    }
  }
  if (h.corr.idx >= 0)
    out.notes.push_back("the single \"Correlation\" section was not used: the multi-run section holds the runs");
}

// "StandardDeviation" holds one SD column: it is the curve's only when one
// curve is active and the lags are those of "Correlation".
void read_sd_section(const text_file& f, const section& sdsec, const num_table& tab, file_curves& out) {
  num_table sdt = read_table(f, sdsec.idx + 1, "\"StandardDeviation\" row");
  // The shape is compared before any lag, which keeps the row index below valid for both tables.
  // Lags then agree when they differ by at most one part in a million, and a lag of 0 must match
  // exactly.
  bool same_lags = sdt.columns == 2 && sdt.rows.size() == tab.rows.size();
  for (std::size_t r = 0; same_lags && r < sdt.rows.size(); ++r)
    same_lags = std::fabs(sdt.rows[r][0] - tab.rows[r][0]) <= 1e-6 * std::fabs(tab.rows[r][0]);
  if (!same_lags) {
    out.notes.push_back("the \"StandardDeviation\" section was not used: its lags are not those of \"Correlation\"");
  } else if (out.curves.size() != 1) {
    out.notes.push_back("the \"StandardDeviation\" section was not used: it holds one SD column for " +
                        std::to_string(out.curves.size()) + " active curves and does not say which it belongs to");
  } else {
    curve& c = out.curves.front();
    // The sd array counts from 1 and the table rows from 0, so point i takes row i - 1. This
    // relies on the curve holding its points in the order of the table rows.
    c.sd = dvector(1, c.n);
    for (int i = 1; i <= c.n; ++i) c.sd[i] = sdt.rows[static_cast<std::size_t>(i - 1)][1];
    c.sd_from = "file SD";
  }
}

// The single "Correlation" section: lag, then one column per correlator
// slot, each named by the Mode (or not, and then not imported).
void read_correlation(const text_file& f, const alv_header& h, file_curves& out) {
  const std::string& mode = h.mode;
  num_table tab = read_table(f, h.corr.idx + 1, "\"Correlation\" row");
  if (tab.rows.empty())
    import_fail(f.path, h.corr.idx + 2, "the \"Correlation\" section has no rows; expected lag and correlation rows");
  if (tab.columns < 2)
    import_fail(f.path, tab.lines[0], "\"Correlation\" row: expected the lag and at least one curve column");
  if (file_ends_with(f, tab))
    out.notes.push_back("the file ends with the \"Correlation\" table, without the \"Count Rate\" section that "
                        "follows it: it may be cut short; its " + std::to_string(tab.rows.size()) +
                        " rows (to line " + std::to_string(tab.lines.back()) + ") were used");
  const int ncurve = tab.columns - 1;
  std::vector<alv_slot> slots;
  if (!parse_alv_mode(mode, ncurve, slots))
    import_fail(f.path, h.mode_line,
                "unknown Mode " + quote(mode) +
                    "; expected an ALV mode such as \"A-CH0\", \"A-CH0+1  C-CH0/1+1/0\", \"FAST AUTO CH1\"");
  // Indexed by slot number; entry 0 stands for the lag column and is not used.
  std::vector<bool> named(static_cast<std::size_t>(ncurve + 1), false);
  for (const alv_slot& s : slots) {
    // Must come before named and the table are indexed by the slot, since the Mode can name more
    // slots than the rows have columns.
    if (s.slot > ncurve)
      import_fail(f.path, h.mode_line,
                  "Mode " + quote(mode) + " names a curve in column " + std::to_string(s.slot + 1) +
                      ", but the \"Correlation\" rows hold only " + std::to_string(ncurve) + " curve columns");
    // Marked even if the column turns out to be all zeros, so the loop over unnamed slots does not
    // report it a second time.
    named[static_cast<std::size_t>(s.slot)] = true;
    if (column_all_zero(tab, s.slot)) {
      out.notes.push_back("slot " + std::to_string(s.slot) + " (" + curve_name(s.type, s.channels) +
                          " by the Mode) holds only zeros: no data, skipped");
      continue;
    }
    curve c = curve_from_column(f.path, tab, 0, ms_to_s, s.slot, 0.0);
    c.type = s.type;
    c.channels = s.channels;
    c.name = curve_name(s.type, s.channels);
    c.label = "slot " + std::to_string(s.slot) + " of mode \"" + mode + "\"";
    out.curves.push_back(std::move(c));
  }
  for (int k = 1; k <= ncurve; ++k) {
    if (named[static_cast<std::size_t>(k)]) continue;
    if (column_all_zero(tab, k))
      out.notes.push_back("slot " + std::to_string(k) + " is not named by the Mode and holds only zeros: unused");
    else
      out.notes.push_back("slot " + std::to_string(k) + " holds data that the Mode does not name: not imported");
  }
  if (out.curves.empty())
    import_fail(f.path, h.corr.idx + 1,
                "every curve column of \"Correlation\" holds only zeros; expected at least one curve with data");
  // Runs last because it counts the curves kept: with two named slots of which one is all zeros, a
  // single curve remains and can take the SD column.
  if (h.sd.idx >= 0) read_sd_section(f, h.sd, tab, out);
}

}  // namespace

// Expects at least one line in f, as looks_like_alv requires. When both kinds of table are present
// the multi-run one wins, since it keeps the runs apart, and read_multi_run notes that the single
// section was passed over.
void read_alv(const text_file& f, const read_options&, file_curves& out) {
  out.format = "ALV .ASC";
  out.instrument = std::string(trim(f.lines[0]));
  const alv_header h = read_header(f);
  out.instrument += ", mode \"" + h.mode + "\"";
  if (h.multi.idx >= 0)
    read_multi_run(f, h, out);
  else
    read_correlation(f, h, out);
}
