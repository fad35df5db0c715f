// analyse_curves against the program: on the examples and the bench case,
// the core fed the same parameter file and data writes the same result,
// statistics, classic and species files, byte for byte, as korvel --batch
// --errors --classic; without names it writes nothing and keeps the same
// numbers; its text goes to the sink alone; a stop ends it; and every
// refusal is the program's, without an exit.
#include "core/analyse_curves.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "console_capture.h"
#include "platform/console.h"
#include "run/data_stage.h"
#include "run/parameter_file.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A fresh copy of a case folder under the scratch root.
fs::path copy_case(const std::string& from, const std::string& name) {
  const fs::path dir = fs::path(KORVEL_SCRATCH) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(from)) fs::copy(e.path(), dir / e.path().filename());
  return dir;
}

// Runs `body` with the working directory at `dir` (the core names its files
// relative to it, as the program does).
void in_dir(const fs::path& dir, const std::function<void()>& body) {
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  body();
  fs::current_path(back);
}

// The request a run directory gives: its parameter file and data file, read
// as the program reads them (their echo dropped).
core_request request_of(const fs::path& dir) {
  core_request in;
  console_set_sink(console_discard);
  std::vector<param_problem> problems;
  EXPECT_TRUE(read_parameters(in.s, (dir / "datkorve").string(), problems));
  EXPECT_TRUE(problems.empty());
  const settings& s = in.s;
  in.rtime = matrix(1, s.jx, 1, s.np);
  in.rvalue = matrix(1, s.jx, 1, s.np);
  in.rsd = matrix(1, s.jx, 1, s.np);
  std::string error;
  EXPECT_TRUE(parse_data_text(slurp(dir / s.datafile), s.datafile, s.jx, s.np, in.rtime, in.rvalue, in.rsd, error))
      << error;
  console_set_sink(nullptr);
  in.errors = in.classic = true;
  return in;
}

struct run_case {
  const char* name;
  std::string dir;
};

class SameAsProgram : public testing::TestWithParam<run_case> {};

TEST_P(SameAsProgram, WritesTheProgramsFilesByteForByte) {
  const run_case& c = GetParam();
  const fs::path prog = copy_case(c.dir, std::string("program-") + c.name);
  const fs::path core = copy_case(c.dir, std::string("core-") + c.name);
  const std::string cmd = "cd '" + prog.string() + "' && '" KORVEL_BIN "' --batch --errors --classic >transcript 2>&1 </dev/null";
  ASSERT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1) << slurp(prog / "transcript");

  core_request in = request_of(core);
  in.result_name = in.s.datafile + ".RES";
  core_result out;
  console_set_sink(console_discard);
  in_dir(core, [&] { analyse_curves(in, out); });
  console_set_sink(nullptr);
  ASSERT_EQ(out.status, core_status::done) << out.refusal;
  for (const char* ext : {".RES", ".ERR", ".CLS", ".SPC"}) {
    const std::string name = in.s.datafile + ext;
    ASSERT_TRUE(fs::exists(core / name)) << name;
    EXPECT_EQ(slurp(prog / name), slurp(core / name)) << name;
  }
  EXPECT_FALSE(fs::exists(core / "result")) << "the core takes no progress snapshots";
  EXPECT_EQ(static_cast<int>(out.rec.all.size()), in.s.ncycle);
  EXPECT_TRUE(out.extra.errors && out.extra.classic && out.extra.species);

  // Without names: no file at all, and the same record.
  const fs::path bare = fs::path(KORVEL_SCRATCH) / (std::string("bare-") + c.name);
  fs::remove_all(bare);
  fs::create_directories(bare);
  core_request quiet = request_of(core);
  quiet.s.datafile.clear();
  core_result again;
  console_set_sink(console_discard);
  in_dir(bare, [&] { analyse_curves(quiet, again); });
  console_set_sink(nullptr);
  ASSERT_EQ(again.status, core_status::done);
  EXPECT_TRUE(fs::is_empty(bare));
  ASSERT_EQ(again.best, out.best);
  for (int i = 1; i <= in.s.ma; ++i) {
    EXPECT_EQ(again.rec.cyc_amp[again.best][i], out.rec.cyc_amp[out.best][i]) << i;
    EXPECT_EQ(again.extra.classic_amp[i], out.extra.classic_amp[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SameAsProgram,
                         testing::Values(run_case{"one_species", KORVEL_EXAMPLES "/one-species"},
                                         run_case{"two_species", KORVEL_EXAMPLES "/two-species"},
                                         run_case{"bench", KORVEL_BENCH_DATA "/standard"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small request of the one-species example, for the tests below.
core_request small_request() {
  core_request in = request_of(KORVEL_EXAMPLES "/one-species");
  in.s.itmax = 20;
  in.s.ncycle = 2;
  in.s.datafile.clear();
  return in;
}

TEST(CoreSink, TheTextGoesToTheSinkAloneAndTheScreenGetsNothing) {
  core_request in = small_request();
  std::string got;
  const console_capture screen;  // the hooks the screen would take
  console_set_sink([](void* d, const char* t, std::size_t n) { static_cast<std::string*>(d)->append(t, n); }, &got);
  core_result out;
  analyse_curves(in, out);
  console_set_sink(nullptr);
  EXPECT_EQ(out.status, core_status::done);
  EXPECT_NE(got.find("i=1 tau[i]= 1000 tau[i-1]=0\n"), std::string::npos);
  EXPECT_NE(got.find("\nCycle No.:2 init="), std::string::npos);
  EXPECT_NE(got.find("Peaks of the reported cycle"), std::string::npos);
  EXPECT_EQ(screen.text(), "");
}

TEST(CoreStop, AStopEndsTheCyclesWithWhatWasStored) {
  core_request in = small_request();
  int asked = 0;
  in.stop_requested = [](void* d) { return ++*static_cast<int*>(d) > 30; };  // in the second cycle
  in.stop_data = &asked;
  core_result out;
  console_set_sink(console_discard);
  analyse_curves(in, out);
  console_set_sink(nullptr);
  EXPECT_EQ(out.status, core_status::stopped);
  EXPECT_EQ(asked, 31);
  EXPECT_EQ(out.rec.all.size(), 1u);
  EXPECT_EQ(out.rec.stored, 1);
  EXPECT_EQ(out.best, 1);
  EXPECT_FALSE(out.extra.errors);
}

// A stop asked at the n-th question (before a cycle or an iteration), on one
// thread and on four: the same questions asked, the same text said, the
// same cycles recorded, and the same working state left behind.
struct stop_case {
  const char* name;
  // The question that stops, from the iterations of the unstopped run's cycles.
  int (*at)(const std::vector<cycle_summary>& all);
};

class CoreStopThreads : public testing::TestWithParam<stop_case> {};

struct stopped_run {
  core_result out;
  std::string text;
  int asked = 0;
};

// The questions a cycle of `iterations` asks: one before it, one before
// every iteration after the first.
int questions(const cycle_summary& c) { return c.iterations; }

// Where two texts first differ ("" when they are the same), with a little of each.
std::string apart(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "at byte " + std::to_string(at) + ": '" + a.substr(at, 40) + "' / '" + b.substr(at, 40) + "'";
}

void stop_run(int threads, int stop_at, stopped_run& r) {
  core_request in = small_request();
  in.s.ncycle = 3;
  in.threads = threads;
  struct stop_state {
    int asked = 0, at = 0;
  } st{0, stop_at};
  in.stop_requested = [](void* d) {
    auto& q = *static_cast<stop_state*>(d);
    return ++q.asked == q.at;
  };
  in.stop_data = &st;
  console_set_sink([](void* d, const char* t, std::size_t n) { static_cast<std::string*>(d)->append(t, n); }, &r.text);
  analyse_curves(in, r.out);
  console_set_sink(nullptr);
  r.asked = st.asked;
}

TEST_P(CoreStopThreads, StopsWhereOneThreadStops) {
  stopped_run whole;
  stop_run(1, 0, whole);
  ASSERT_EQ(whole.out.status, core_status::done);
  ASSERT_EQ(whole.out.rec.all.size(), 3u);
  for (const cycle_summary& c : whole.out.rec.all) ASSERT_GT(c.iterations, 3) << c.cycle;
  const int at = GetParam().at(whole.out.rec.all);
  stopped_run one, four;
  stop_run(1, at, one);
  stop_run(4, at, four);
  EXPECT_EQ(four.out.status, one.out.status);
  EXPECT_EQ(four.asked, one.asked);
  EXPECT_EQ(apart(one.text, four.text), "");
  ASSERT_EQ(four.out.rec.all.size(), one.out.rec.all.size());
  for (std::size_t k = 0; k < one.out.rec.all.size(); ++k) {
    const cycle_summary &a = one.out.rec.all[k], &b = four.out.rec.all[k];
    EXPECT_TRUE(a.cycle == b.cycle && a.stored == b.stored && a.iterations == b.iterations && a.chisq == b.chisq &&
                a.sum == b.sum && a.ent == b.ent)
        << "cycle " << a.cycle;
  }
  ASSERT_EQ(four.out.rec.stored, one.out.rec.stored);
  for (int c = 1; c <= one.out.rec.stored; ++c)
    for (int i = 1; i <= one.out.s.ma; ++i) EXPECT_EQ(four.out.rec.cyc_amp[c][i], one.out.rec.cyc_amp[c][i]) << c;
  EXPECT_EQ(four.out.s.cpar, one.out.s.cpar);
  for (int f = 1; f <= one.out.p.ntot; ++f) {
    EXPECT_EQ(four.out.p.calc[f], one.out.p.calc[f]) << f;
    EXPECT_EQ(four.out.p.res[f], one.out.p.res[f]) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoreStopThreads,
    testing::Values(
        stop_case{"never", [](const std::vector<cycle_summary>&) { return 0; }},
        stop_case{"before_the_first_cycle", [](const std::vector<cycle_summary>&) { return 1; }},
        stop_case{"in_the_first_cycle", [](const std::vector<cycle_summary>&) { return 3; }},
        stop_case{"after_the_first_cycle", [](const std::vector<cycle_summary>& all) { return questions(all[0]) + 1; }},
        stop_case{"in_the_second_cycle",
                  [](const std::vector<cycle_summary>& all) { return questions(all[0]) + 3; }},
        stop_case{"before_the_last_cycle",
                  [](const std::vector<cycle_summary>& all) { return questions(all[0]) + questions(all[1]) + 1; }},
        stop_case{"at_the_last_iteration", [](const std::vector<cycle_summary>& all) {
                    return questions(all[0]) + questions(all[1]) + questions(all[2]);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

struct refusal_case {
  const char* name;
  void (*change)(core_request&);
  const char* message;
};

class CoreRefusal : public testing::TestWithParam<refusal_case> {};

TEST_P(CoreRefusal, SaysTheProgramsWordsAndRunsNothing) {
  core_request in = small_request();
  GetParam().change(in);
  core_result out;
  analyse_curves(in, out);
  EXPECT_EQ(out.status, core_status::refused);
  EXPECT_EQ(out.refusal, GetParam().message);
  EXPECT_EQ(out.rec.stored, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoreRefusal,
    testing::Values(
        refusal_case{"too_many_grid_points", [](core_request& r) { r.s.ma = 154; }, "154: Too many parameters..."},
        refusal_case{"bad_drf", [](core_request& r) { r.s.drf = 5; },
                     "ERROR. DRF=5  Data reduction factor is 1,2,3 or 4."},
        refusal_case{"log_grid_below_zero", [](core_request& r) { r.s.taumin = -1; },
                     "field taumin: the logarithmic grid needs taumin > 0, found -1.000000"},
        refusal_case{"one_grid_point", [](core_request& r) { r.s.ma = 1; },
                     "field ma: the grid needs at least 2 points, found 1"},
        refusal_case{"window_past_the_points", [](core_request& r) { r.s.last[1] = 169; },
                     "fields first and last of set 1: expected 1 <= first <= last <= np = 168, found first 1, last 169"},
        // A value set in code is shown as it is (from a file: its token as written).
        refusal_case{"amptot_zero",
                     [](core_request& r) {
                       r.s.read_at.clear();
                       r.s.amptot = 0;
                     },
                     "field amptot: expected a number greater than 0, at least 1.2e-38 (the smallest normal float), "
                     "found 0"},
        refusal_case{"restart", [](core_request& r) { r.s.restart = 1; },
                     "field restart: expected 0 (the grid from ma, taumin and taumax), found 1"},
        refusal_case{"g_not_finite", [](core_request& r) { r.rvalue[1][3] = std::nanf(""); },
                     "set 1, point 3: expected the G (a finite number), found 'nan'"},
        refusal_case{"lag_infinite", [](core_request& r) { r.rtime[1][7] = INFINITY; },
                     "set 1, point 7: expected the lag time (a finite number), found 'inf'"},
        refusal_case{"sd_without_weight", [](core_request& r) { r.rsd[1][2] = 0; },
                     "set 1, point 2: standard deviation 0 is too small (its weight 1/SD^2 is beyond the float range); "
                     "expected at least 5.5e-20"},
        refusal_case{"typed_sd_zero", [](core_request& r) { r.s.noise = 0; },
                     "the SD of the FCS noise must be a positive number of at least 5.5e-20, found 0"},
        refusal_case{"matrices_too_small", [](core_request& r) { r.rsd = matrix(1, 1, 1, 100); },
                     "expected 1 sets of np = 168 lags, G and SD"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
