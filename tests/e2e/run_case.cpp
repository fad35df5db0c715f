#include "run_case.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

namespace {

bool is_control_file(const std::string& name) {
  return name == "args" || name == "stdin" || name == "status" || name == "stdout" || name == "stderr" ||
         name == "expect" || name == "README" || name == "after";
}

std::vector<std::string> read_args(const std::string& case_dir) {
  std::vector<std::string> args;
  std::ifstream f(case_dir + "/args");
  std::string line;
  while (std::getline(f, line))
    if (!line.empty()) args.push_back(line);
  return args;
}

// The case's scratch folder, filled with the case's files; a case that
// continues another starts from what that run left behind.
fs::path prepare_scratch(const std::string& program, const std::string& case_dir, const std::string& scratch_root,
                         const std::string& name) {
  const fs::path dir = fs::path(scratch_root) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (fs::exists(case_dir + "/after")) {
    std::ifstream f(case_dir + "/after");
    std::string before;
    f >> before;
    // Its own scratch root, so it cannot meet a test of that case running at the same time.
    const std::string root = (fs::path(scratch_root) / (name + ".before")).string();
    const case_result first = run_case(program, (fs::path(case_dir).parent_path() / before).string(), root);
    for (const auto& e : fs::directory_iterator(first.dir)) fs::copy(e.path(), dir / e.path().filename());
  }
  for (const auto& e : fs::directory_iterator(case_dir)) {
    const std::string fname = e.path().filename();
    if (!is_control_file(fname))
      fs::copy(e.path(), dir / fname, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  return dir;
}

// In the child: the program in `dir`, its standard streams on the files,
// without a display or a controlling terminal.
[[noreturn]] void exec_case(const std::string& program, const std::vector<std::string>& case_args, const fs::path& dir,
                            const std::string& in_path, const std::string& out_path, const std::string& err_path,
                            const std::vector<std::string>& env) {
  std::vector<std::string> args = case_args;
  setsid();  // no controlling terminal: key waits have no keyboard
  if (chdir(dir.c_str()) != 0) _exit(127);
  const int in = open(in_path.c_str(), O_RDONLY);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (const std::string& e : env) {
    const std::size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  std::vector<char*> argv;
  // KORVEL_WRAPPER runs the program under a tool (e.g. valgrind); its words
  // are separated by blanks.
  std::vector<std::string> wrapper;
  if (const char* w = std::getenv("KORVEL_WRAPPER")) {
    std::istringstream words(w);
    for (std::string word; words >> word;) wrapper.push_back(word);
  }
  for (auto& word : wrapper) argv.push_back(word.data());
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// The child's wait status; past watchdog_seconds (> 0) its session is killed.
int wait_for_case(pid_t pid, int watchdog_seconds, bool& timed_out) {
  int st = 0;
  if (watchdog_seconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdog_seconds);
    while (waitpid(pid, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        timed_out = true;
        kill(-pid, SIGKILL);  // the child leads its own session (setsid)
        waitpid(pid, &st, 0);
        break;
      }
      usleep(10 * 1000);
    }
  } else {
    waitpid(pid, &st, 0);
  }
  return st;
}

}  // namespace

case_result run_case(const std::string& program, const std::string& case_dir, const std::string& scratch_root,
                     const std::vector<std::string>& more_args, const std::vector<std::string>& env,
                     int watchdog_seconds) {
  case_result r;
  const std::string name = fs::path(case_dir).filename();
  const fs::path dir = prepare_scratch(program, case_dir, scratch_root, name);
  r.dir = dir;
  const std::string out_path = (dir.parent_path() / (name + ".out")).string();
  const std::string err_path = (dir.parent_path() / (name + ".err")).string();
  const std::string in_path = fs::exists(case_dir + "/stdin") ? case_dir + "/stdin" : "/dev/null";
  std::vector<std::string> args = read_args(case_dir);
  args.insert(args.end(), more_args.begin(), more_args.end());

  const pid_t pid = fork();
  if (pid == 0) exec_case(program, args, dir, in_path, out_path, err_path, env);
  const int st = wait_for_case(pid, watchdog_seconds, r.timed_out);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

namespace {

// The first line where `same` says expected and got differ, or a missing
// final line break of one of them; "" when none.
template <class Same>
std::string first_line_difference(const std::string& expected, const std::string& got, Same same) {
  std::istringstream a(expected), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) {
      const bool end_a = !expected.empty() && expected.back() == '\n', end_b = !got.empty() && got.back() == '\n';
      return end_a == end_b ? "" : "(differ in the final line break)";
    }
    if (!ha || !hb || !same(la, lb))
      return "line " + std::to_string(line) + ":\n  expected: " + (ha ? la : "<end>") +
             "\n  got:      " + (hb ? lb : "<end>");
  }
}

}  // namespace

std::string first_difference(const std::string& expected, const std::string& got) {
  if (expected == got) return "";
  return first_line_difference(expected, got, [](const std::string& a, const std::string& b) { return a == b; });
}

namespace {

struct number_token {
  std::string text;
  double value = 0;
  bool integer = false;  // neither point nor exponent
  int decimals = 0;      // digits after the point
  int exponent = 0;      // written exponent, 0 without one
  bool has_exponent = false;
};

number_token read_number(const std::string& t) {
  number_token n;
  n.text = t;
  n.value = std::strtod(t.c_str(), nullptr);
  const std::size_t e = t.find_first_of("eE"), dot = t.find('.');
  n.has_exponent = e != std::string::npos;
  n.integer = !n.has_exponent && dot == std::string::npos;
  if (dot != std::string::npos) n.decimals = static_cast<int>((n.has_exponent ? e : t.size()) - dot - 1);
  if (n.has_exponent) n.exponent = std::atoi(t.c_str() + e + 1);
  return n;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Length of the number that starts at line[i] (a sign, digits with an
// optional point, an optional exponent), 0 when none does. Not inside a word:
// the 2 of "TWO2.DAT" is text.
std::size_t number_at(const std::string& line, std::size_t i) {
  if (i > 0) {
    const char before = line[i - 1];
    if (digit(before) || before == '.' || before == '_' || std::isalpha(static_cast<unsigned char>(before)))
      return 0;
  }
  std::size_t j = i;
  if (j < line.size() && (line[j] == '-' || line[j] == '+')) ++j;
  const std::size_t first = j;
  while (j < line.size() && digit(line[j])) ++j;
  bool digits = j > first;
  if (j < line.size() && line[j] == '.') {
    const std::size_t point = ++j;
    while (j < line.size() && digit(line[j])) ++j;
    digits = digits || j > point;
  }
  if (!digits) return 0;
  if (j < line.size() && (line[j] == 'e' || line[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < line.size() && (line[k] == '-' || line[k] == '+')) ++k;
    const std::size_t exp_first = k;
    while (k < line.size() && digit(line[k])) ++k;
    if (k > exp_first) j = k;
  }
  return j - i;
}

// The line's text between numbers, and its numbers.
void split_line(const std::string& line, std::vector<std::string>& text, std::vector<number_token>& numbers) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = number_at(line, i);
    if (n == 0) {
      ++i;
      continue;
    }
    text.push_back(line.substr(from, i - from));
    numbers.push_back(read_number(line.substr(i, n)));
    i += n;
    from = i;
  }
  text.push_back(line.substr(from));
}

bool same_within(const number_token& a, const number_token& b) {
  if (a.integer || b.integer) return a.text == b.text;
  if (a.has_exponent != b.has_exponent || a.decimals != b.decimals) return false;
  // %g drops trailing zeros, so "1E+07" has more digits than it shows: the
  // relative bound caps what the last shown digit allows.
  const double last_digit = std::pow(10.0, a.exponent - a.decimals);
  const double tol = std::min(2 * last_digit, std::max(1e-5 * std::fabs(a.value), 2e-6));
  return std::fabs(a.value - b.value) <= tol * (1 + 1e-9);  // the bound itself passes, in spite of rounding
}

bool lines_match(const std::string& a, const std::string& b) {
  std::vector<std::string> ta, tb;
  std::vector<number_token> na, nb;
  split_line(a, ta, na);
  split_line(b, tb, nb);
  if (ta != tb || na.size() != nb.size()) return false;
  for (std::size_t i = 0; i < na.size(); ++i)
    if (!same_within(na[i], nb[i])) return false;
  return true;
}

}  // namespace

std::string numbers_difference(const std::string& expected, const std::string& got) {
  return first_line_difference(expected, got, lines_match);
}

std::string golden_difference(const std::string& path, const std::string& got) {
  const std::string name = fs::path(path).filename().string();
  const bool iterated = name == "result" || (name.size() > 4 && name.compare(name.size() - 4, 4, ".RES") == 0);
  return iterated ? numbers_difference(read_file(path), got) : first_difference(read_file(path), got);
}
