#include "import/each_run_dirs.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "import/plan_run.h"
#include "import/select_curves.h"
#include "import/text_file.h"
#include "import/write_run_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* curves_header = "dir,source_file,curve,x,y";

std::string numbered(int k, int width) {
  std::string s = std::to_string(k);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') + s;
}

bool starts_with_line(const fs::path& file, const std::string& first) {
  std::ifstream in(file);
  std::string l;
  return in && std::getline(in, l) && l == first;
}

// What --each writes into DIR, and what korvel and korvel-batch add there.
bool own_entry(const fs::directory_entry& e) {
  const std::string n = e.path().filename().string();
  std::error_code ec;
  if (e.is_directory(ec) && !e.is_symlink(ec)) return starts_with_line(e.path() / "README.txt", run_dir_marker);
  if (!e.is_regular_file(ec)) return false;
  return n == "curves.csv" || n == "batch-summary.csv" || n.rfind("map-", 0) == 0;
}

void check_replaceable(const fs::path& dir, bool force, const std::vector<std::string>& inputs) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) return;
  if (!fs::is_directory(fs::symlink_status(dir, ec))) import_fail(dir.string(), 0, "exists and is not a directory; not replaced");
  if (fs::is_empty(dir, ec) && !ec) return;
  if (!force)
    import_fail(dir.string(), 0, "already exists; expected a new directory (--force replaces one that --each made)");
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (!own_entry(e))
      import_fail(dir.string(), 0, "holds " + e.path().filename().string() +
                                       ", which --each did not make; not replaced");
  const fs::path d = fs::weakly_canonical(fs::absolute(dir));
  for (const std::string& in : inputs) {
    const std::string f = fs::weakly_canonical(fs::absolute(in)).string();
    if (f.rfind(d.string() + "/", 0) == 0) import_fail(dir.string(), 0, "holds the input file " + in + "; not replaced");
  }
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + p.string() + ": " + std::strerror(errno));
}

}  // namespace

std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

void write_each_run_dirs(const std::vector<file_curves>& files, const import_options& opt,
                         const std::string& command_line, each_result& result) {
  result = each_result();
  const fs::path target(opt.out_dir);
  if (target.filename().empty() || target.filename() == "." || target.filename() == "..")
    import_fail(opt.out_dir, 0, "expected the name of a new directory, not " + quote(opt.out_dir));
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  if (!fs::is_directory(parent, ec))
    import_fail(opt.out_dir, 0, "the parent directory " + parent.string() + " does not exist");
  check_replaceable(target, opt.force, opt.files);

  std::vector<const curve*> chosen;
  std::vector<std::string> notes;
  select_curves(files, opt.curves, chosen, notes);
  const int width = std::max(4, static_cast<int>(std::to_string(chosen.size()).size()));

  std::string templ = (parent / ("." + target.filename().string() + ".korvel-import-XXXXXX")).string();
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("cannot create a directory beside " + opt.out_dir + ": " + std::strerror(errno));
  const fs::path tmp = templ;
  try {
    import_options one = opt;
    one.curves = "1";
    one.each = false;
    std::string csv = std::string(curves_header) + "\n";
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      const curve* c = chosen[k];
      const file_curves* from = nullptr;
      for (const file_curves& f : files)
        if (c >= f.curves.data() && c < f.curves.data() + f.curves.size()) from = &f;
      file_curves alone;
      alone.path = from->path;
      alone.format = from->format;
      alone.instrument = from->instrument;
      alone.encoding = from->encoding;
      alone.line_ends = from->line_ends;
      alone.notes = from->notes;
      alone.curves.push_back(*c);
      std::string dir;
      try {
        run_plan plan;
        plan_run({alone}, one, plan);
        dir = numbered(static_cast<int>(k) + 1, width);
        write_run_dir(plan, (tmp / dir).string(), false, command_line, opt.files);
        ++result.written;
      } catch (const import_error& e) {
        dir.clear();
        result.skipped.push_back(c->name + " of " + c->source + ": " + e.what());
      }
      csv += dir + "," + csv_field(c->source) + "," + csv_field(c->name) + "," +
             (c->x >= 0 ? std::to_string(c->x) : "") + "," + (c->y >= 0 ? std::to_string(c->y) : "") + "\n";
    }
    write_text(tmp / "curves.csv", csv);
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    if (fs::exists(fs::symlink_status(target, ec))) {
      std::string old = (parent / ("." + target.filename().string() + ".old-XXXXXX")).string();
      if (!mkdtemp(old.data())) throw std::runtime_error("cannot create a directory beside " + opt.out_dir);
      fs::remove(old);
      fs::rename(target, old);
      try {
        fs::rename(tmp, target);
      } catch (...) {
        fs::rename(old, target);
        throw;
      }
      fs::remove_all(old, ec);
    } else if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST || errno == ENOTEMPTY)
        import_fail(opt.out_dir, 0, "appeared while it was being written; not replaced");
      if (errno != EINVAL && errno != ENOSYS)
        throw std::runtime_error("cannot rename " + tmp.string() + " to " + opt.out_dir + ": " + std::strerror(errno));
      fs::rename(tmp, target);
    }
  } catch (const fs::filesystem_error& e) {
    fs::remove_all(tmp, ec);
    throw std::runtime_error(std::string("cannot write the run directories: ") + e.what());
  } catch (...) {
    fs::remove_all(tmp, ec);
    throw;
  }
}
