/*
 * Turns a finished plan into a run directory. The text builders turn the plan into strings without
 * touching the disk, and write_run_dir puts those strings into a temporary sibling folder that
 * then takes the target's place. README.txt closes the circle between runs: readme_text records
 * the names of the files written, and written_here reads them back when a later run is asked to
 * replace the directory. That list decides what may be removed, so the two functions must agree on
 * its form.
 */
#include "import/write_run_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "files/input_file.h"
#include "files/output_file.h"
#include "import/number_text.h"
#include "import/output_names.h"
#include "import/photon_curves.h"
#include "import/put_in_place.h"
#include "import/text_file.h"

namespace fs = std::filesystem;

// Both strings are written by readme_text and searched for by written_here. Changing either one
// makes directories written with the old text unrecognisable, and a forced replacement of them is
// then refused.
const char* const run_dir_marker = "korvel-import run directory";
const char* const written_prefix = "Files written by korvel-import:";

namespace {

// Into the fresh folder built beside the target, through the output door
// all the same: nothing there is ever written through a link.
void write_file(const fs::path& p, const std::string& text) {
  // A failure is thrown as std::runtime_error, which write_run_dir's catch-all passes on unchanged
  // after removing the temporary folder.
  std::string why;
  if (!replace_output_file(p.string(), text, why)) throw std::runtime_error("cannot write " + p.string() + ": " + why);
}

}  // namespace

// Accepts the directory only if the first line of README.txt equals the marker exactly and one of
// the next eight lines starts with the prefix and a blank. Names are added only just before
// returning true, so after false the list is empty, whatever the caller passed in.
bool written_here(const fs::path& dir, std::vector<std::string>& names) {
  names.clear();
  std::error_code ec;
  // Never a link; through the input door, so a FIFO named README.txt is no README of ours.
  if (!fs::is_regular_file(fs::symlink_status(dir / "README.txt", ec))) return false;
  const input_file f = read_input_file((dir / "README.txt").string(), std::size_t{1} << 20);
  std::istringstream in(f.text);
  std::string line;
  if (f.status != input_status::ok || !std::getline(in, line) || line != run_dir_marker) return false;
  const std::string prefix = std::string(written_prefix) + " ";
  for (int k = 0; k < 8 && std::getline(in, line); ++k)
    if (line.compare(0, prefix.size(), prefix) == 0) {
      for (const std::string& w : split_blanks(line.substr(prefix.size()))) names.push_back(w);
      return true;
    }
  return false;
}

// With 12 names this gives the first ten, then " ... and 2 more"; with ten or fewer there is no
// tail, and an empty list gives an empty string.
std::string name_list(const std::vector<std::string>& names) {
  constexpr std::size_t shown = 10;
  std::string s;
  for (std::size_t k = 0; k < names.size() && k < shown; ++k) s += (k ? ", " : "") + names[k];
  if (names.size() > shown) s += " ... and " + std::to_string(names.size() - shown) + " more";
  return s;
}

namespace {

// The entries of `dir` that are not in `ours`, in name order.
std::vector<std::string> others_in(const fs::path& dir, const std::vector<std::string>& ours) {
  std::vector<std::string> other;
  // Looks at the top level only. This iterator form throws when the directory cannot be read, so
  // an unreadable directory is not mistaken for one without foreign files.
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    // A listed name alone is not enough: a subdirectory or link that bears the name of one of our
    // files still counts as foreign. is_regular_file follows links, hence the separate is_symlink
    // test.
    const std::string n = e.path().filename().string();
    if (std::find(ours.begin(), ours.end(), n) == ours.end() || !e.is_regular_file() || e.is_symlink())
      other.push_back(n + (e.is_directory() ? "/" : ""));
  }
  // Directory iteration has no defined order; sorting keeps the refusal message the same from run
  // to run.
  std::sort(other.begin(), other.end());
  return other;
}

// Compares the resolved paths component by component, not as strings, so that /a/run2/x is not
// taken to lie inside /a/run. weakly_canonical resolves links and ".." first, so an input reached
// by another route is still recognised. A file equal to `dir` counts as inside.
bool inside(const fs::path& file, const fs::path& dir) {
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(fs::absolute(file, ec), ec);
  const fs::path d = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi)
    if (fi == f.end() || *fi != *di) return false;
  return true;
}

}  // namespace

// Keeps one entry per set, so that index k here is index k in p.sets; write_run_dir and
// readme_text rely on that. Traces for sets 1 and 3 of three give "countrate-1.txt", "",
// "countrate-3.txt".
std::vector<std::string> trace_files(const run_plan& p) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < p.sets.size(); ++k)
    names.push_back(p.sets[k].trace.n > 0 ? "countrate-" + std::to_string(k + 1) + ".txt" : "");
  return names;
}

std::string run_record_text(const run_plan& p) {
  std::string s = "time_unit=" + p.unit + "\n";
  // What the shortest lags said of a dark state: korvel's species count
  // fits the term itself where it is not fixed in datkorve.
  if (!p.triplet_state.empty()) s += "triplet=" + p.triplet_state + "\n";
  for (const std::string& n : trace_files(p))
    if (!n.empty()) s += "count_rate_trace=" + n + "\n";
  // What each set holds, for the report's legends: "set 3" alone would not
  // say that it is repetition 4 when repetition 3 was left out.
  if (p.jx > 1)
    for (int k = 0; k < p.jx; ++k) {
      // p.sets must hold at least jx curves. Labels count from 1, the vector from 0.
      const curve& c = p.sets[static_cast<std::size_t>(k)];
      std::string what = c.repetition >= 0 ? c.name + " repetition " + std::to_string(c.repetition) : c.name;
      // rfind with position 0 is a starts-with test: only an averaged curve takes its label as the
      // text, other curves without a repetition number keep the plain name.
      if (c.repetition == -1 && c.label.rfind("mean of", 0) == 0) what = c.label;
      s += "set_label=" + std::to_string(k + 1) + " " + what + "\n";
    }
  return s;
}

// The fields carry no names, so their order is the format: moving or dropping one shifts the
// meaning of those after it. The same window of first, last and fitstart is repeated once for each
// of the jx sets.
std::string datkorve_text(const run_plan& p) {
  std::string s;
  s += std::to_string(p.jx) + " " + std::to_string(p.ma) + " " + std::to_string(p.np) + " " + std::to_string(p.itmax) +
       " " + std::to_string(p.ncycle) + "\n";
  for (int i = 0; i < p.jx; ++i)
    s += std::to_string(p.first) + " " + std::to_string(p.last) + " " + std::to_string(p.fitstart) + "\n";
  s += p.datafile + " " + number_text(p.offset, 7) + "\n";
  s += number_text(p.spare, 7) + " " + number_text(p.kstr, 7) + " " + number_text(p.trip, 7) + " " + number_text(p.tautrip, 7) + "\n";
  s += number_text(p.amptot, 7) + " " + number_text(p.taumin, 7) + " " + number_text(p.taumax, 7) + "\n";
  s += std::to_string(p.restart) + "\n" + std::to_string(p.sflag) + "\n" + std::to_string(p.drf) + "\n" + number_text(p.cpar, 7) +
       "\n" + std::to_string(p.stype) + "\n" + std::to_string(p.spacing) + "\n" + std::to_string(p.noise) + "\n" +
       number_text(p.chi_up, 7) + "\n";
  return s;
}

std::string datafile_text(const run_plan& p) {
  std::string s;
  // 40 bytes a row is only an estimate to save reallocations; the string grows if rows turn out
  // longer.
  s.reserve(static_cast<std::size_t>(p.jx * p.np) * 40);
  // A %.7g number takes at most 14 characters ("-1.234567e-308"), so a row needs at most 46 with
  // its blanks, newline and terminating zero.
  char b[100];
  // Writes all of p.sets, while datkorve announces p.jx sets of p.np rows, so the two counts must
  // agree. The curve arrays are read from index 1 to np.
  for (const curve& c : p.sets)
    for (int i = 1; i <= p.np; ++i) {
      // The factor converts the lag to the plan's unit: with per_second 1000, a t of 0.002 is
      // written as 2.
      std::snprintf(b, sizeof b, "%.7g %.7g %.7g\n", c.t[i] * p.per_second, c.g[i], c.sd[i]);
      s += b;
    }
  return s;
}

std::string readme_text(const run_plan& p, const std::string& command_line) {
  std::string s = std::string(run_dir_marker) + "\n";
  const std::vector<std::string> traces = trace_files(p);
  std::string trace_names;
  for (const std::string& n : traces)
    if (!n.empty()) trace_names += " " + n;
  s += written_prefix;
  // Each file write_run_dir creates has to appear in this line. One left out would be foreign to
  // others_in on the next run, and --force would refuse the directory.
  for (const std::string& n : import_run_files(p.datafile)) s += " " + n;
  s += trace_names + "\n\n";
  s += "Made by: " + command_line + "\n\n";
  for (const std::string& l : p.report) s += l + "\n";
  s += "\nFiles:\n";
  s += "  datkorve        the parameter file (a comment-free token stream: the reasons are here, not there)\n";
  // Pads names to 14 characters to line up the descriptions: a 7-character name gets 7 blanks.
  // Longer names, such as the 15 of "countrate-1.txt", get a single blank.
  s += "  " + p.datafile + std::string(p.datafile.size() < 14 ? 14 - p.datafile.size() : 1, ' ') +
       "  the data file: " + std::to_string(p.jx) + (p.jx == 1 ? " set of " : " sets of ") + std::to_string(p.np) +
       " rows \"t G sd\"\n";
  s += "  README.txt      this file\n";
  s += "  korvel-run.txt  the lag unit (time_unit=" + p.unit + "), for the units of korvel's report, the triplet " +
       "choice (triplet=" + p.triplet_state + "), for korvel's species count" +
       (trace_names.empty() ? "" : ", and the count-rate traces") + "\n";
  for (std::size_t k = 0; k < traces.size(); ++k)
    if (!traces[k].empty())
      s += "  " + traces[k] + std::string(traces[k].size() < 14 ? 14 - traces[k].size() : 1, ' ') +
           "  the count-rate trace of set " + std::to_string(k + 1) + ": \"t_s rate_Hz... segment kept\" (drawn by korvel --report)\n";
  s += "\nRun the analysis here:\n  korvel --batch --report\n";
  s += "It writes " + p.datafile + ".RES (the result of the cycles) and result (progress snapshots); --report\n"
       "adds the classic solution and the species count, their one answer and the report folder\n" +
       p.datafile + ".report (\"Answer:\" on the console, the head of index.html, summary.json's \"answer\"):\n"
       "the numbers to quote. Plain korvel is the interactive run, with key waits and a window.\n";
  s += "\nThe result's chi-square per point (row \"chi-square:\" of the .RES file) should come out near 1.\n"
       "Well above it, the model does not fit the window (bad first lags left in: --first; sets of another\n"
       "amplitude: --curves, --average) or the SD is too small (an estimate from the scatter misses noise\n"
       "that is correlated over many lags: repeats, or --sd VALUE). Edit datkorve to change a field.\n";
  return s;
}

std::vector<std::string> write_run_dir(const run_plan& plan, const std::string& dir, bool force,
                                       const std::string& command_line, const std::vector<std::string>& inputs) {
  const fs::path target(dir);
  checked_parent(target, dir);
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing, and a link to a
  // directory is refused further down as not being a directory.
  const bool exists = fs::exists(fs::symlink_status(target, ec));
  std::vector<std::string> ours;  // what an earlier korvel-import wrote there and this one removes
  if (exists) {
    if (!force)
      import_fail(dir, 0, "already exists; expected a new directory (--force replaces a run directory made by "
                          "korvel-import)");
    if (!fs::is_directory(fs::symlink_status(target, ec)))
      import_fail(dir, 0, "exists and is not a directory; not replaced");
    for (const std::string& in : inputs)
      if (inside(in, target)) import_fail(dir, 0, "holds the input file " + in + "; not replaced");
    // If emptiness cannot be determined, the directory is treated as not empty and must pass the
    // README test.
    const bool empty = fs::is_empty(target, ec) && !ec;
    if (!empty && !written_here(target, ours))
      import_fail(dir, 0, "is not a run directory made by korvel-import (no README.txt of it listing its files) "
                          "and not empty; not replaced");
    std::vector<std::string> other = others_in(target, ours);
    if (!other.empty())
      import_fail(dir, 0, "holds files korvel-import did not write there: " + name_list(other) +
                              "; not replaced (--force removes only datkorve, the data file, README.txt, korvel-run.txt and the "
                              "count-rate traces it wrote; "
                              "move the others away, or choose another --out)");
    // Files the README lists but which are gone by now are dropped, so the returned list names
    // only files found here.
    std::vector<std::string> present;
    for (const std::string& n : ours)
      if (fs::exists(fs::symlink_status(target / n, ec))) present.push_back(n);
    ours = present;
  }

  // The refusals above come before this point, so they leave the disk untouched. From here on a
  // failure has the temporary folder to clean up.
  const fs::path tmp = make_sibling(target, "korvel-import");
  try {
    write_file(tmp / "datkorve", datkorve_text(plan));
    write_file(tmp / plan.datafile, datafile_text(plan));
    write_file(tmp / "README.txt", readme_text(plan, command_line));
    // The lag unit, which neither datkorve nor the data file can say; korvel --report reads it.
    write_file(tmp / "korvel-run.txt", run_record_text(plan));
    const std::vector<std::string> traces = trace_files(plan);
    for (std::size_t k = 0; k < traces.size(); ++k)
      if (!traces[k].empty()) write_file(tmp / traces[k], trace_text(plan.sets[k]));
    // Sets mode 0755 before the swap, so the directory never appears under its final name with
    // other permissions.
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    const fs::path old = exists ? make_sibling(target, "old") : fs::path();
    put_in_place(tmp, target, old, dir);
    if (exists) {
      // Only the files listed; a file that appeared meanwhile keeps the old
      // directory, which is then said.
      for (const std::string& n : ours) fs::remove(old / n, ec);
      // fs::remove deletes a directory only when it is empty, which is what protects a late
      // arrival; remove_all would take it along. When this throws, the new directory is already in
      // place and stays there.
      if (!fs::remove(old, ec))
        throw std::runtime_error(dir + " was replaced, but the files that appeared in it meanwhile are kept in " +
                                 old.string());
    }
  } catch (const fs::filesystem_error& e) {
    // The error_code form keeps a failed clean-up from throwing and hiding the error that led
    // here.
    fs::remove_all(tmp, ec);
    throw std::runtime_error(std::string("cannot write the run directory: ") + e.what());
  } catch (...) {
    fs::remove_all(tmp, ec);
    throw;
  }
  return ours;
}
