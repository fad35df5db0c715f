/*
 * Runs a program through the shell with its three standard streams tied to files in the working
 * directory, then loads the output from them and deletes them. Paths are quoted before they enter
 * the command line, while args goes in as it stands, so the caller quotes its words. The directory
 * helpers prepare and inspect the place of such a run.
 */
#include "run_command.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string sh(const std::string& w) {
  std::string q = "'";
  // A quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool path_exists(const std::string& path) {
  std::error_code ec;
  // The link itself is examined, so a dangling symlink counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

std::string fresh_dir(const std::string& name) {
  const fs::path p = fs::path(IMPORT_SCRATCH_DIR) / name;
  std::error_code ec;
  fs::remove_all(p, ec);
  fs::create_directories(p);
  return p.string();
}

int count_entries_starting(const std::string& dir, const std::string& prefix) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

command_result run_in(const std::string& dir, const std::string& program, const std::string& args,
                      const std::string& input) {
  fs::create_directories(dir);
  // The redirects open after the cd, so dir must be an absolute path.
  const std::string out = dir + "/.stdout", err = dir + "/.stderr", in = dir + "/.stdin";
  std::string redirect = "< /dev/null";
  if (!input.empty()) {
    std::ofstream(in) << input;
    redirect = "< " + sh(in);
  }
  const std::string cmd =
      "cd " + sh(dir) + " && " + sh(program) + " " + args + " " + redirect + " > " + sh(out) + " 2> " + sh(err);
  const int raw = std::system(cmd.c_str());
  command_result r;
  r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  r.out = read_all(out);
  r.err = read_all(err);
  std::error_code ec;
  fs::remove(out, ec);
  fs::remove(err, ec);
  fs::remove(in, ec);
  return r;
}
