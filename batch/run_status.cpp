#include "batch/run_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "files/input_file.h"
#include "files/output_file.h"

namespace {

constexpr long tail_bytes = 4096;
constexpr std::size_t record_bytes = 64 << 10;  // far above the four lines of a record

// The options passed to korvel that change what a run writes, in the order
// a record lists them.
constexpr const char* analysis_options[] = {"--errors", "--classic", "--scale", "--report"};

// Modification time in ns; -1 when the file is missing.
long long mtime_ns(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// One line: no line breaks inside a value.
std::string one_line(const std::string& s) {
  std::string o = s;
  for (char& c : o)
    if (c == '\n' || c == '\r') c = ' ';
  return o;
}

}  // namespace

bool read_status(const std::string& dir, run_record& rec) {
  rec = run_record();
  // Through the input door: a FIFO of that name is no record, and never waited on.
  const input_file f = read_input_file(dir + "/" + status_file_name, record_bytes);
  if (f.status != input_status::ok) return false;
  return parse_status(f.text, rec);
}

bool parse_status(const std::string& text, run_record& rec) {
  rec = run_record();
  std::istringstream in(text);
  std::string l;
  bool numbers_read = true;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const std::size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = l.substr(0, eq), v = l.substr(eq + 1);
    if (k == "status") {
      rec.status = v;
    } else if (k == "exit_code") {
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), rec.exit_code);
      numbers_read = numbers_read && ec == std::errc() && end == v.data() + v.size();
    } else if (k == "seconds") {
      char* end = nullptr;
      rec.seconds = std::strtod(v.c_str(), &end);
      numbers_read = numbers_read && !v.empty() && *end == '\0' && std::isfinite(rec.seconds) && rec.seconds >= 0;
    } else if (k == "message") {
      rec.message = v;
    } else if (k == "options") {
      rec.options = v;
    }
  }
  const bool known = rec.status == "finished" || rec.status == "failed" || rec.status == "timeout" ||
                     rec.status == "signal";
  if (known && numbers_read) return true;
  rec = run_record();
  return false;
}

bool write_status(const std::string& dir, const run_record& rec) {
  const std::string name = dir + "/" + status_file_name;
  std::ostringstream out;
  out << "status=" << rec.status << "\nexit_code=" << rec.exit_code << "\nseconds=" << rec.seconds
      << "\nmessage=" << one_line(rec.message) << "\noptions=" << one_line(rec.options) << "\n";
  // A unique temporary renamed over the name; a link or FIFO planted there
  // is refused and left, so the run then has no record and counts as not run.
  // Not flushed to disk: the driver writes the records one after another
  // while the runs wait for it, and a record a crash of the system loses
  // only makes the run count as not run (korvel has flushed its own files
  // before it ended).
  std::string why;
  if (replace_output_file(name, out.str(), disk_flush::later, why)) return true;
  std::fprintf(stderr, "korvel-batch: cannot write %s: %s\n", name.c_str(), why.c_str());
  return false;
}

void remove_status(const std::string& dir) { unlink((dir + "/" + status_file_name).c_str()); }

namespace {

bool in_list(const std::vector<std::string>& l, const char* o) { return std::find(l.begin(), l.end(), o) != l.end(); }

// korvel --report computes what its page shows: it makes the files of
// --errors and --classic as well, so a run asked for --report was made
// with them, and serves a batch only when its record says so (a record
// of --report alone is a run from before the report led with the answer).
std::vector<std::string> with_implied(std::vector<std::string> asked) {
  if (in_list(asked, "--report"))
    for (const char* o : {"--errors", "--classic"})
      if (!in_list(asked, o)) asked.push_back(o);
  return asked;
}

}  // namespace

std::string recorded_options(const std::vector<std::string>& asked_words) {
  const std::vector<std::string> asked = with_implied(asked_words);
  std::string words;
  for (const char* o : analysis_options)
    if (in_list(asked, o)) words += (words.empty() ? "" : " ") + std::string(o);
  return words;
}

std::string options_mismatch(const std::string& made_with, const std::vector<std::string>& asked_words) {
  const std::vector<std::string> asked = with_implied(asked_words);
  std::vector<std::string> made;
  std::istringstream in(made_with);
  for (std::string w; in >> w;) made.push_back(w);
  for (const char* o : {"--report", "--errors", "--classic"})
    if (in_list(asked, o) && !in_list(made, o)) return std::string("made without ") + o;
  if (in_list(asked, "--classic") && in_list(asked, "--scale") != in_list(made, "--scale"))
    return in_list(made, "--scale") ? "made with --scale" : "made without --scale";
  return "";
}

std::string run_state(const std::string& dir, const std::string& datafile, const std::vector<std::string>& asked,
                      run_record& rec) {
  if (!read_status(dir, rec)) return "not_run";
  const long long when = mtime_ns(dir + "/" + status_file_name);
  if (when <= mtime_ns(dir + "/datkorve")) return "not_run";
  if (!datafile.empty() && when <= mtime_ns(dir + "/" + datafile)) return "not_run";
  if (rec.status != "finished") return rec.status;
  if (datafile.empty() || mtime_ns(dir + "/" + datafile + ".RES") < 0) return "not_run";
  if (!options_mismatch(rec.options, asked).empty()) return "not_run";
  return "finished";
}

std::string last_line(const std::string& path) {
  input_file f;
  const int fd = open_input_file(path, f);
  if (fd < 0) return "";
  std::string s(static_cast<std::size_t>(tail_bytes), '\0');
  const off_t size = lseek(fd, 0, SEEK_END);
  ssize_t n = size < 0 ? -1 : pread(fd, s.data(), s.size(), size > tail_bytes ? size - tail_bytes : 0);
  close(fd);
  s.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  std::size_t end = s.find_last_not_of("\r\n \t");
  if (end == std::string::npos) return "";
  std::size_t begin = s.find_last_of("\r\n", end);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return s.substr(begin, end - begin + 1);
}
