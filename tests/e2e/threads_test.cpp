// Whole runs on one thread and on several: the cycles computed at once must
// leave every byte as one thread does (exit status, console transcript,
// standard error, the result file, the progress file "result", the .ERR,
// .CLS and .SPC files, the screens). The cases cover what couples the
// cycles' output: cycles stored and not stored, a restart table, cycles
// that only evaluate (itmax 1) or end on chi_up, one cycle alone, the
// engine's own messages and key waits inside a step (with the screens that
// every wait keeps), and a numeric dead end met while later cycles run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_case.h"

namespace fs = std::filesystem;

namespace {

struct threads_case {
  const char* name;
  const char* from;                // the case folder: tests/data/<from>, or examples/<from>
  int ncycle;                      // > 0: the parameter file's cycle count replaced by it
  int status;                      // the run's exit status: 1 complete, 3 a numeric dead end
  std::vector<std::string> args;   // after the case's own
  std::vector<const char*> kept = {};  // folders the run must fill
};

fs::path scratch() {
  return fs::path(KORVEL_SCRATCH) / "threads" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The case's files in a folder of its own, with the cycle count asked.
std::string make_case(const threads_case& c) {
  fs::path from = fs::path(KORVEL_TEST_DATA) / c.from;
  if (!fs::exists(from)) from = fs::path(KORVEL_EXAMPLES) / c.from;
  const fs::path dir = scratch() / "case";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
  if (c.ncycle > 0) {
    // The fifth token of the parameter file (its lines may hold several fields).
    std::string text = read_file((dir / "datkorve").string());
    std::size_t at = 0;
    for (int k = 0; k < 4; ++k) {
      at = text.find_first_not_of(" \t\n", at);
      at = text.find_first_of(" \t\n", at);
    }
    at = text.find_first_not_of(" \t\n", at);
    const std::size_t end = text.find_first_of(" \t\n", at);
    text.replace(at, end - at, std::to_string(c.ncycle));
    std::ofstream(dir / "datkorve") << text;
  }
  return dir.string();
}

// Every file a run left, by its path inside the run's directory.
std::map<std::string, std::string> files_of(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read_file(e.path().string());
  return files;
}

class Threads : public testing::TestWithParam<threads_case> {};

TEST_P(Threads, LeaveEveryByteAsOneThreadDoes) {
  const threads_case& c = GetParam();
  const std::string dir = make_case(c);
  const auto run = [&](const char* n) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--threads", n});
    return run_case(KORVEL_BIN, dir, (scratch() / (std::string("j") + n)).string(), args, {}, 120);
  };
  const case_result one = run("1");
  ASSERT_FALSE(one.timed_out);
  ASSERT_EQ(one.status, c.status) << one.err;
  ASSERT_NE(one.out.find("chisq="), std::string::npos) << one.out;  // its cycles ran
  const std::map<std::string, std::string> expected = files_of(one.dir);
  for (const char* kept : c.kept) EXPECT_FALSE(fs::is_empty(fs::path(one.dir) / kept)) << kept;
  // Two threads take turns over the cycles; eight leave threads idle.
  for (const char* n : {"2", "8"}) {
    SCOPED_TRACE(std::string("--threads ") + n);
    const case_result many = run(n);
    ASSERT_FALSE(many.timed_out);
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(first_difference(one.out, many.out), "");
    EXPECT_EQ(many.err, one.err);
    const std::map<std::string, std::string> got = files_of(many.dir);
    for (const auto& [name, text] : expected) {
      const auto it = got.find(name);
      ASSERT_NE(it, got.end()) << name;
      EXPECT_TRUE(it->second == text) << name << ": " << first_difference(text, it->second);
    }
    EXPECT_EQ(got.size(), expected.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Threads,
    testing::Values(
        // cycle 2 not stored, cycle 3 stored; "Ending.." inside steps
        threads_case{"stored_and_unstored", "run_small", 0, 1, {"--batch"}},
        // every cycle from the restart table
        threads_case{"restart", "startup_restart", 3, 1, {"--batch"}},
        // cycles that only evaluate, and two-step cycles
        threads_case{"itmax1", "run_itmax1", 0, 1, {"--batch"}},
        threads_case{"itmax2", "run_itmax2", 0, 1, {"--batch"}},
        // cycles ended below chi_up, the later ones not stored
        threads_case{"chi_up", "run_chi_up", 0, 1, {"--batch"}},
        threads_case{"two_sets", "run_two_sets", 0, 1, {"--batch"}},
        // one cycle: nothing to run at once
        threads_case{"one_cycle", "run_degenerate_direction", 0, 1, {"--batch"}},
        // a stored cycle's steps after the distribution's last plot: each
        // screen a wait keeps holds that cycle's plot and text
        threads_case{"screens", "run_small", 4, 1, {"--batch", "--screens", "screens"}, {"screens"}},
        // the engine's own message in a step (a negative cmin) in every cycle
        threads_case{"messages_inside_steps", "run_degenerate_direction", 4, 1, {"--batch"}},
        // cycle 1 ends the program while cycle 2 is computed beside it
        threads_case{"numeric_dead_end", "stop_numeric_fatal", 3, 3, {"--batch"}},
        // many cycles to the last one stored, and the statistics after them
        threads_case{"classic", "two-species", 6, 1, {"--batch", "--errors", "--classic"}},
        // the classic solution alone (the average's dips drawn beside its
        // statistics), and with the noise scale (the scan without spectra)
        threads_case{"classic_alone", "two-species", 6, 1, {"--batch", "--classic"}},
        threads_case{"classic_scale", "two-species", 6, 1, {"--batch", "--classic", "--scale"}},
        threads_case{"classic_single", "classic_edge", 4, 1, {"--errors", "--classic=single"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The forms of the count: each runs as --threads 1 does; a count that is
// not a whole number 1..1024 is refused (exit 2, the usage), nothing written.
struct count_form {
  const char* name;
  std::vector<std::string> args;
  const char* refused;  // nullptr: accepted; else the argument the message names
};

class ThreadCount : public testing::TestWithParam<count_form> {};

TEST_P(ThreadCount, IsAcceptedInEveryFormOrRefusedNamingIt) {
  const count_form& f = GetParam();
  const std::string dir = make_case(threads_case{"counts", "run_small", 0, 1, {"--batch"}});
  const case_result r = run_case(KORVEL_BIN, dir, (scratch() / "run").string(), f.args, {}, 120);
  if (f.refused == nullptr) {
    const case_result one = run_case(KORVEL_BIN, dir, (scratch() / "one").string(), {"--threads", "1"}, {}, 120);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(first_difference(one.out, r.out), "");
    return;
  }
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(std::string("korvel: -j/--threads needs a whole number 1..1024: '") + f.refused + "'\nusage: korvel"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(fs::path(r.dir) / "TWO.DAT.RES"));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ThreadCount,
    testing::Values(count_form{"j_apart", {"-j", "3"}, nullptr}, count_form{"j_joined", {"-j3"}, nullptr},
                    count_form{"threads_apart", {"--threads", "1024"}, nullptr},
                    count_form{"threads_joined", {"--threads=2"}, nullptr},
                    count_form{"zero", {"-j", "0"}, "0"}, count_form{"too_many", {"--threads", "1025"}, "1025"},
                    count_form{"not_a_number", {"-j", "two"}, "two"}, count_form{"trailing_text", {"-j2x"}, "-j2x"},
                    count_form{"negative", {"--threads=-1"}, "--threads=-1"}, count_form{"missing", {"-j"}, ""},
                    count_form{"empty_joined", {"--threads="}, "--threads="}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
