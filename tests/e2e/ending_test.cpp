// Whole runs that must end. Each made the step search run for ever before
// its trial length was bounded (the doubling of an accepted length reached
// infinity, and a length of infinity neither shrinks nor stops). Any ending
// the program has is accepted (a complete run, an early stop, a refusal, a
// numeric stop: exit status 0 to 3); a run still going after the watchdog's
// time is killed and fails, as does a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "run_case.h"

namespace fs = std::filesystem;

namespace {

// A run of these sizes ends in well under a second; the watchdog only has
// to tell a hang from a slow (sanitizer, valgrind-free) build.
constexpr int watchdog_seconds = 60;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

void edit_file(const fs::path& path, const std::function<void(std::vector<std::string>&)>& edit) {
  std::vector<std::string> lines = lines_of(read_file(path));
  edit(lines);
  std::ofstream(path, std::ios::binary) << joined(lines);
}

// Data file edits.
void descending(std::vector<std::string>& lines) { std::reverse(lines.begin(), lines.end()); }

// The lag of data line n written as 807: a mistyped value among lags of
// 1e8 (its neighbours are 1.44e8 and 1.70e8).
void mistyped_lag(std::vector<std::string>& lines) {
  const std::size_t n = 140;
  std::string& l = lines.at(n - 1);
  l = "807" + l.substr(l.find(' '));
}

// Result file edits: the grid of the table after "$" (count, blank line,
// then "tau<TAB>amp" per grid point).
void edit_grid(std::vector<std::string>& lines, const std::function<void(std::vector<std::string>& tau)>& edit) {
  std::size_t mark = 0;
  while (mark < lines.size() && lines[mark].find('$') == std::string::npos) ++mark;
  ASSERT_LT(mark, lines.size());
  const int count = std::stoi(lines.at(mark + 1));
  const std::size_t first = mark + 3;
  std::vector<std::string> tau, amp;
  for (int k = 0; k < count; ++k) {
    const std::string& l = lines.at(first + static_cast<std::size_t>(k));
    const std::size_t tab = l.find('\t');
    tau.push_back(l.substr(0, tab));
    amp.push_back(l.substr(tab));
  }
  edit(tau);
  for (int k = 0; k < count; ++k)
    lines[first + static_cast<std::size_t>(k)] = tau[static_cast<std::size_t>(k)] + amp[static_cast<std::size_t>(k)];
}

void reversed_grid(std::vector<std::string>& lines) {
  edit_grid(lines, [](std::vector<std::string>& tau) { std::reverse(tau.begin(), tau.end()); });
}

void negative_grid(std::vector<std::string>& lines) {
  edit_grid(lines, [](std::vector<std::string>& tau) {
    for (auto& t : tau) t = "-" + t;
  });
}

struct ending_case {
  const char* name;
  const char* source;  // a folder of examples/ or of tests/data/
  std::vector<std::pair<int, std::string>> datkorve;  // line number, new line
  const char* edited = nullptr;                       // file the edit applies to
  void (*edit)(std::vector<std::string>&) = nullptr;
};

const fs::path examples = KORVEL_EXAMPLES;
const fs::path data = KORVEL_TEST_DATA;

const ending_case ending_cases[] = {
    {"two_grid_points_one_species", "one-species", {{1, "1 2 168 500 10"}}},
    {"two_grid_points_two_species", "two-species", {{1, "1 2 168 500 10"}}},
    {"amptot_16_one_species", "one-species", {{5, "16 1000 1e+08"}}},
    {"amptot_100_one_species", "one-species", {{5, "100 1000 1e+08"}}},
    {"amptot_16_two_species", "two-species", {{5, "16 1000 1e+08"}}},
    {"amptot_100_two_species", "two-species", {{5, "100 1000 1e+08"}}},
    {"linear_grid_measured_curve", "ends_alexa488_linear", {}},
    {"mistyped_lag", "one-species", {}, "ONE.DAT", mistyped_lag},
    {"descending_lags", "one-species", {}, "ONE.DAT", descending},
    {"taumin_near_taumax", "one-species", {{5, "0.4954 1e6 1.000001e6"}}},
    {"taumin_equal_taumax", "one-species", {{5, "0.4954 1e7 1e7"}}},
    {"cpar_1e30", "one-species", {{9, "1e30"}}},
    {"restart_reversed_grid", "ends_restart", {}, "ONE.DAT.RES", reversed_grid},
    {"restart_negative_grid", "ends_restart", {}, "ONE.DAT.RES", negative_grid},
};

void PrintTo(const ending_case& c, std::ostream* os) { *os << c.name; }

class Ending : public ::testing::TestWithParam<ending_case> {};

TEST_P(Ending, EndsWithinTheWatchdogTime) {
  const ending_case& c = GetParam();
  const fs::path from = fs::exists(examples / c.source) ? examples / c.source : data / c.source;
  const fs::path work = fs::path(KORVEL_SCRATCH) / "ending" / c.name;
  fs::remove_all(work);
  fs::create_directories(work);
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().filename() != "README") fs::copy(e.path(), work / e.path().filename());
  if (!c.datkorve.empty())
    edit_file(work / "datkorve", [&](std::vector<std::string>& lines) {
      for (const auto& [n, text] : c.datkorve) lines.at(static_cast<std::size_t>(n - 1)) = text;
    });
  if (c.edit != nullptr) edit_file(work / c.edited, c.edit);

  const case_result r = run_case(KORVEL_BIN, work.string(), (fs::path(KORVEL_SCRATCH) / "ending-runs").string(),
                                 {}, {}, watchdog_seconds);
  ASSERT_FALSE(r.timed_out) << "still running after " << watchdog_seconds << " s; the console ended with:\n"
                            << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  EXPECT_GE(r.status, 0);
  EXPECT_LE(r.status, 3) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Table, Ending, ::testing::ValuesIn(ending_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
