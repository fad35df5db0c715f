#include "batch_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* case_of(int k, int n) { return k <= n / 2 ? "run_small" : "run_two_sets"; }

void copy_case(const std::string& name, const std::string& to) {
  fs::create_directories(to);
  const fs::path from = fs::path(BATCH_DATA_DIR) / name;
  // The parameter file and the data file; not the case's expected outputs.
  for (const auto& e : fs::directory_iterator(from)) {
    const std::string n = e.path().filename().string();
    if (n == "README" || n == "expect" || n == "status" || n == "stdout") continue;
    fs::copy_file(e.path(), fs::path(to) / n, fs::copy_options::overwrite_existing);
  }
}

std::vector<std::string> split_csv(const std::string& line) {
  std::vector<std::string> out(1);
  bool q = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (q && c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', ++i;
    else if (c == '"') q = !q;
    else if (c == ',' && !q) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

}  // namespace

std::string result_file_of(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".RES") return e.path().string();
  return dir + "/(no .RES)";
}

std::vector<std::string> make_tree(const std::string& root, int n) {
  std::vector<std::string> dirs;
  for (int k = 1; k <= n; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d", k);
    const std::string d = root + (k <= n / 2 ? "/a/" : "/b/") + name;
    copy_case(case_of(k, n), d);
    dirs.push_back(d);
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

const lone_result& lone_run_like(const std::string& dir) {
  static std::map<std::string, lone_result> done;
  const bool two = read_all(dir + "/datkorve").rfind("2 ", 0) == 0;
  const std::string name = two ? "run_two_sets" : "run_small";
  auto it = done.find(name);
  if (it != done.end()) return it->second;
  const std::string d = fresh_dir("lone_" + name + "_" + std::to_string(getpid()));
  copy_case(name, d);
  const command_result r = run_in(d, KORVEL_BIN, "--batch");
  lone_result lr{read_all(result_file_of(d)), r.out};
  return done[name] = lr;
}

std::map<std::string, std::vector<std::string>> read_summary(const std::string& path) {
  std::map<std::string, std::vector<std::string>> s;
  std::ifstream in(path);
  std::string l;
  bool first = true;
  while (std::getline(in, l)) {
    std::vector<std::string> f = split_csv(l);
    s[first ? "dir" : f[0]] = f;
    first = false;
  }
  return s;
}

int column(const std::map<std::string, std::vector<std::string>>& s, const std::string& name) {
  const std::vector<std::string>& h = s.at("dir");
  return static_cast<int>(std::find(h.begin(), h.end(), name) - h.begin());
}

long long mtime_ns(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

pid_t start_background(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& log) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  if (!freopen("/dev/null", "r", stdin) || !freopen(log.c_str(), "w", stdout) || dup2(1, 2) < 0) _exit(127);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

int wait_for(pid_t pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

void write_console_stand_in(const std::string& path) {
  std::ofstream(path) << "#!/bin/sh\ni=1\nwhile [ $i -le 3000 ]; do echo \"iteration $i of a run that prints a line "
                         "each\"; i=$((i + 1)); done\nexit $(cat status)\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

void console_stand_in_dir(const std::string& dir, const std::string& status) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/datkorve") << "1 8 169 60 3 1 169 4 TWO.DAT 0\n";
  std::ofstream(dir + "/status") << status;
}

std::string batch_env(const std::vector<std::string>& env) {
  std::string s;
  for (const std::string& e : env) s += sh(e) + " ";
  return s;
}
