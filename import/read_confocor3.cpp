/*
 * Turns a ConfoCor3 text export into curves in one forward pass over the lines. read_confocor3
 * checks the title, then keeps a stack of open blocks in a reading; BEGIN pushes, END pops, and
 * "key = value" lines go to read_key. While the innermost block is an FcsDataSet, its keys and
 * correlation rows gather in one entry, which end_data_set turns into a curve, or counts as
 * skipped, at the matching END. Array rows are consumed by read_array, whose row count moves the
 * main loop past them. What was skipped is reported after the last line.
 */
#include "import/read_confocor3.h"

#include <cmath>

#include "import/curve_build.h"
#include "import/table_rows.h"

namespace {

constexpr double g2_baseline = 1.0;  // CorrelationArray holds 1 + G
// Stays below the largest 32-bit int (about 2.1e9), so a value that passes to_int's range test can
// be cast.
constexpr double max_count = 1e9;    // sizes and indices beyond this are not a file's
const char* const title = "Carl Zeiss ConfoCor3 - measurement data file - version";

struct entry {
  int begin_line = 0;
  std::string channel;
  int channel_line = 0;
  int repetition = 0, position = 0, kinetics = 0;
  // 0 means no such line was seen; end_data_set then reports the BEGIN line instead.
  int empty_array_line = 0;  // line of "CorrelationArray = 0 2"
  num_table corr;
};

bool split_key(std::string_view t, std::string& key, std::string& val) {
  const std::size_t eq = t.find(" = ");
  // The first " = " splits, so a later one stays in the value: "A = b = c" gives key "A" and value
  // "b = c".
  if (eq == std::string_view::npos) {
    // "Comment = " ends in the blank, which trim removed.
    if (t.size() >= 2 && t.substr(t.size() - 2) == " =") {
      key = std::string(trim(t.substr(0, t.size() - 2)));
      val.clear();
      return true;
    }
    return false;
  }
  key = std::string(trim(t.substr(0, eq)));
  val = std::string(trim(t.substr(eq + 3)));
  return true;
}

int to_int(const text_file& f, int line, const std::string& key, const std::string& val) {
  // A NaN would be refused too: it passes the range comparison but is unequal to its own floor.
  double v = 0;
  // Range first: converting a double outside int's range is undefined.
  if (!parse_number(val, v) || std::fabs(v) > max_count || v != std::floor(v))
    import_fail(f.path, line, key + ": expected an integer, found " + quote(val));
  return static_cast<int>(v);
}

// "Auto-correlation detector 1", "Cross-correlation detector 2 versus detector 1".
bool parse_channel(const std::string& s, std::string& type, std::string& channels) {
  const std::vector<std::string> w = split_blanks(s);
  if (w.size() == 3 && lower(w[0]) == "auto-correlation" && lower(w[1]) == "detector") {
    type = "AC";
    channels = w[2];
    return true;
  }
  if (w.size() == 6 && lower(w[0]) == "cross-correlation" && lower(w[1]) == "detector" && lower(w[3]) == "versus" &&
      lower(w[4]) == "detector") {
    type = "CC";
    // The ids keep the order of the text: "Cross-correlation detector 2 versus detector 1" gives
    // "2-1".
    channels = w[2] + "-" + w[5];
    return true;
  }
  return false;
}

// The first line: the text format, version 3.0 (an older export does not
// state its lag unit).
void check_title(const text_file& f, const std::string& first) {
  if (!starts_with_nocase(first, "Carl Zeiss ConfoCor3"))
    import_fail(f.path, 1,
                "an older ConfoCor export (\"##DATA TYPE\" lines) is not read, because its lag unit is not stated; "
                "expected the text format \"" + std::string(title) + " 3.0\" (or convert the curve to columns and "
                "use --format generic --time-unit ...)");
  // The 4 extra characters are one separator plus "3.0". The length test comes first because
  // compare throws when its start lies past the end of the string.
  if (!starts_with_nocase(first, title) || first.size() < std::string(title).size() + 4 ||
      first.compare(std::string(title).size() + 1, 3, "3.0") != 0)
    import_fail(f.path, 1, "expected version 3.0 of the ConfoCor3 text format, found " + quote(first));
}

// Where the reading is: the open blocks, the FcsDataSet being read, what
// was skipped, and the size an "XArraySize = N" announced for XArray.
struct reading {
  std::vector<std::string> stack;
  entry e;
  int placeholders = 0, empties = 0, first_empty_line = 0;
  // The size counts only while pending_name is set; read_array compares the two when the array's
  // key equals that name.
  int pending_size = -1, pending_size_line = 0;
  std::string pending_name;
};

// The END of an FcsDataSet: its curve, or a placeholder or an aborted run
// counted for the notes.
void end_data_set(const text_file& f, reading& r, file_curves& out) {
  const entry& e = r.e;
  // Tested before rows and channel, so a placeholder needs neither. Any negative Repetition counts
  // as one, while a set without a Repetition line keeps the default 0 and is read as a curve.
  if (e.repetition < 0) {
    ++r.placeholders;
    return;
  }
  if (e.corr.rows.empty()) {
    ++r.empties;
    // Keeps the line of the first empty entry only; read_confocor3 points to it if the whole file
    // yields no curve.
    if (r.first_empty_line == 0) r.first_empty_line = e.empty_array_line ? e.empty_array_line : e.begin_line;
    return;
  }
  if (e.channel_line == 0)
    import_fail(f.path, e.begin_line, "FcsDataSet without a Channel line; expected the curve's channel");
  std::string type, channels;
  if (!parse_channel(e.channel, type, channels))
    import_fail(f.path, e.channel_line,
                "unknown Channel " + quote(e.channel) +
                    "; expected 'Auto-correlation detector <id>' or 'Cross-correlation detector <id> "
                    "versus detector <id>'");
  // Column 0 is the lag, already in seconds and so scaled by 1.0; column 1 is the correlation,
  // from which the baseline 1 is taken off.
  curve c = curve_from_column(f.path, e.corr, 0, 1.0, 1, g2_baseline);
  c.type = type;
  c.channels = channels;
  c.name = curve_name(type, channels);
  c.label = e.channel;
  c.repetition = e.repetition;
  // The group is set only when one of the two indices is nonzero, so a plain series of repetitions
  // has none.
  if (e.position != 0 || e.kinetics != 0)
    c.group = "position " + std::to_string(e.position) + " kinetics " + std::to_string(e.kinetics);
  out.curves.push_back(std::move(c));
}

// "XArray = N C" at line index i and its N rows; the rows of an
// FcsDataSet's CorrelationArray are kept. Returns the number of rows.
int read_array(const text_file& f, int i, const std::string& key, const std::string& val, bool in_set, reading& r) {
  const int nlines = static_cast<int>(f.lines.size());
  const int line = i + 1;
  const std::vector<std::string> w = split_blanks(val);
  if (w.size() != 2) import_fail(f.path, line, key + ": expected 'rows columns' after '=', found " + quote(val));
  const int rows = to_int(f, line, key, w[0]);
  const int cols = to_int(f, line, key, w[1]);
  if (key == r.pending_name && rows != r.pending_size)
    import_fail(f.path, line,
                key + " = " + val + " disagrees with " + key + "Size = " + std::to_string(r.pending_size) +
                    " (line " + std::to_string(r.pending_size_line) + "); expected the same number of rows");
  // A size line holds for one array only; clearing it keeps it from being compared with a later
  // array of the same name.
  r.pending_size = -1;
  r.pending_name.clear();
  // Zero rows are allowed here, since an aborted run writes "CorrelationArray = 0 2".
  if (rows < 0 || cols < 1) import_fail(f.path, line, key + ": expected a positive size, found " + quote(val));
  const bool wanted = in_set && key == "CorrelationArray";
  if (wanted && rows > 0 && cols != 2)
    import_fail(f.path, line, key + ": expected 2 columns (lag, correlation), found " + std::to_string(cols));
  if (wanted && rows == 0) r.e.empty_array_line = line;
  std::vector<double> v;
  for (int row = 0; row < rows; ++row) {
    const int k = i + 1 + row;
    // Arrays that are not kept are tested row by row as well. Without this, a short array would
    // make the caller jump over END or BEGIN lines and lose track of the blocks.
    if (k >= nlines || !looks_numeric(f.lines[static_cast<std::size_t>(k)]))
      import_fail(f.path, k < nlines ? k + 1 : nlines,
                  key + " (line " + std::to_string(line) + ") announces " + std::to_string(rows) + " rows, found " +
                      std::to_string(row) +
                      (k < nlines ? "; this line is not a row: " + quote(f.lines[static_cast<std::size_t>(k)])
                                  : "; the file ends"));
    if (wanted) {
      parse_row(f, k, split_kind::blanks, cols, key + " row", v);
      // rows and lines grow together, so a table row can be traced to its 1-based line in the
      // file.
      r.e.corr.rows.push_back(v);
      r.e.corr.lines.push_back(k + 1);
    }
  }
  if (wanted) r.e.corr.columns = cols;
  return rows;
}

// A "key = value" line at line index i: an array (whose rows are skipped
// over by the returned count) or a key of the FcsDataSet being read.
int read_key(const text_file& f, int i, const std::string& key, const std::string& val, reading& r) {
  const int line = i + 1;
  // Only the innermost block counts: keys in a block nested inside an FcsDataSet do not change the
  // entry.
  const bool in_set = !r.stack.empty() && r.stack.back() == "FcsDataSet";
  // Arrays: "XArraySize = N", then "XArray = N C" and N rows.
  if (key.size() > 9 && key.compare(key.size() - 9, 9, "ArraySize") == 0) {
    r.pending_size = to_int(f, line, key, val);
    r.pending_size_line = line;
    // Dropping the 4 letters of "Size" leaves the array's own key: "CorrelationArraySize" becomes
    // "CorrelationArray".
    r.pending_name = key.substr(0, key.size() - 4);
    return 0;
  }
  // Must come before the in_set test, because arrays outside an FcsDataSet also have rows to step
  // over.
  if (key.size() > 5 && key.compare(key.size() - 5, 5, "Array") == 0) return read_array(f, i, key, val, in_set, r);
  if (!in_set) return 0;
  if (key == "Channel") {
    r.e.channel = val;
    r.e.channel_line = line;
  } else if (key == "Repetition") {
    r.e.repetition = to_int(f, line, key, val);
  } else if (key == "Position") {
    r.e.position = to_int(f, line, key, val);
  } else if (key == "Kinetics") {
    r.e.kinetics = to_int(f, line, key, val);
  }
  return 0;
}

}  // namespace

// Also accepts the older "##DATA TYPE" export, so that check_title can refuse it with a specific
// message instead of the file falling through to another reader.
bool looks_like_confocor3(const text_file& f) {
  if (f.lines.empty()) return false;
  if (starts_with_nocase(trim(f.lines[0]), "Carl Zeiss ConfoCor3")) return true;
  for (std::size_t i = 0; i < f.lines.size() && i < 5; ++i)
    if (starts_with_nocase(trim(f.lines[i]), "##DATA TYPE")) return true;
  return false;
}

// Needs at least one line in f, as the title is taken from lines[0]; read_curves refuses empty
// files before it calls a reader.
void read_confocor3(const text_file& f, const read_options&, file_curves& out) {
  out.format = "Zeiss ConfoCor3 .fcs";
  const std::string first(trim(f.lines[0]));
  check_title(f, first);
  out.instrument = first;

  // Blocks "BEGIN name" .. "END", nested; the curves are the FcsDataSet blocks.
  const int nlines = static_cast<int>(f.lines.size());
  reading r;
  for (int i = 1; i < nlines; ++i) {
    const std::string_view t = trim(f.lines[static_cast<std::size_t>(i)]);
    const int line = i + 1;
    if (t.empty()) continue;
    if (t.compare(0, 6, "BEGIN ") == 0) {
      const std::vector<std::string> w = split_blanks(t);
      r.stack.push_back(w.size() > 1 ? w[1] : "");
      if (r.stack.back() == "FcsDataSet") {
        // Starts from defaults, so a channel, index or row of the previous set cannot carry over
        // into this one.
        r.e = entry();
        r.e.begin_line = line;
      }
      continue;
    }
    if (t == "END") {
      if (r.stack.empty()) import_fail(f.path, line, "END without a BEGIN; expected balanced blocks");
      // The entry is complete only here, which is why its keys and arrays may come in any order
      // within the block.
      if (r.stack.back() == "FcsDataSet") end_data_set(f, r, out);
      r.stack.pop_back();
      continue;
    }
    std::string key, val;
    // Leaves i on the array's last row, and the loop's ++i moves on: an array at index 10 with 3
    // rows gives i = 13, then 14. Lines that are not "key = value" are passed over.
    if (split_key(t, key, val)) i += read_key(f, i, key, val, r);
  }
  if (!r.stack.empty()) import_fail(f.path, nlines, "the file ends inside block " + r.stack.back() + "; expected END");
  if (r.placeholders > 0)
    out.notes.push_back(std::to_string(r.placeholders) +
                        " placeholder average entries (Repetition = -1, no curve) skipped");
  if (r.empties > 0)
    out.notes.push_back(std::to_string(r.empties) + " entries with an empty CorrelationArray (aborted runs) skipped");
  // The line is 0 when no empty entry was met, for example when the file holds only placeholders.
  if (out.curves.empty())
    import_fail(f.path, r.first_empty_line,
                "no entry holds correlation rows (CorrelationArraySize = 0); expected at least one curve");
}
