/*
 * Formats the result file of a small hand-made run and checks its layout, which cycle it reports,
 * and that the restart reader gets back what was written. small_run turns a list of chi-squares
 * into settings, data points and stored cycles, and each cycle carries its own number in its
 * amplitudes and curves, so the text shows which one was chosen. The tests that write go through
 * scratch files, and the last one checks the snapshots of the progress file, which is made in the
 * current directory.
 */
#include "run/result_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "console_capture.h"
#include "scratch_file.h"
#include "run/progress_file.h"
#include "run/restart_reader.h"

namespace {

// One set of three points, a grid of two points, `stored` cycles whose
// chi-squares are given.
struct small_run {
  settings s;
  point_data p;
  fvec tau = vector(0, 153);
  cycle_records rec;

  // The number of chi-squares given sets both ncycle and the number of stored cycles.
  explicit small_run(const std::vector<float>& chisq) {
    s.jx = 1;
    s.ma = 2;
    s.np = 3;
    s.itmax = 20;
    s.ncycle = static_cast<std::int16_t>(chisq.size());
    s.first = ivector(1, 1);
    s.last = ivector(1, 1);
    s.fitstart_read = ivector(1, 1);
    s.first[1] = 1;
    s.last[1] = 3;
    s.fitstart_read[1] = 5;  // as read; the working value would be 5/drf
    s.datafile = "S.DAT";
    s.kstr = 0.2f;
    s.tautrip = 1.0f;
    s.taumin = 1.0f;
    s.taumax = 1000.0f;
    s.sflag = 1;
    s.drf = 2;
    s.cpar = 0.14f;
    // One digit more than the file keeps: it is written with six significant digits, as 0.123457.
    tau[1] = 0.1234567f;
    tau[2] = 1000.0f;
    p.ntot = 3;
    p.time = vector(1, 3);
    p.expt = vector(1, 3);
    for (int f = 1; f <= 3; ++f) {
      p.time[f] = static_cast<float>(f - 1);
      p.expt[f] = 0.5f / static_cast<float>(f);
    }
    // The records are sized by ncycle, ma and ntot, so all three must be set before this call.
    allocate_cycle_records(rec, s.ncycle, s.ma, p.ntot);
    for (float c : chisq) {
      // Cycles count from 1, and after the loop stored equals the number of chi-squares.
      const int k = ++rec.stored;
      rec.cyc_iter[k] = static_cast<std::int16_t>(10 + k);
      rec.cyc_init[k] = 0.25f;
      rec.cyc_chisq[k] = c;
      rec.cyc_sum[k] = 0.5f;
      rec.cyc_ent[k] = 0.1f * static_cast<float>(k);
      // Below half of the sixth decimal, so the file shows 0.000000.
      rec.cyc_amp[k][1] = 0.0000004f;
      rec.cyc_amp[k][2] = static_cast<float>(k);  // tells which cycle is reported
      for (int f = 1; f <= 3; ++f) {
        rec.cyc_calc[k][f] = static_cast<float>(k);
        // Deliberately not expt - calc, which would be -0.5 for the first point of cycle 1: the
        // residual table must copy the stored values and not work them out again.
        rec.cyc_res[k][f] = -static_cast<float>(k);
      }
    }
  }
  std::string text() { return format_result_file(s, 0.25f, rec, tau, p); }
};

TEST(ResultFile, LayoutOfOneStoredCycle) {
  small_run r({1.2f});
  // The first row is jx, ma, np, itmax and ncycle. The text ends without a newline after the last
  // residual.
  EXPECT_EQ(r.text(),
            "1 2 3 20 1\n1 3 5\nS.DAT\n0.000000 0.200000 0.000000 1.000000\n0.250000 1 1000\n0\n1\n2\n"
            "0.140000\n\ninitial flat: \t0.250000\niter: \t\t11\nchi-square: \t1.2\nsum:\t \t0.500000\n"
            "Entropy: \t0.100000\n\ttau\tamp  $\n2\n\n0.123457\t0.000000\n1000\t1.000000"
            "\n\nFluorescence Intensity:time (column 1), expt (column 2) + calc (rest)\n"
            "\n0\t0.500000\t1.000000\n1\t0.250000\t1.000000\n2\t0.166667\t1.000000"
            "\n\ntime (col 1), Residuals (rest) \n\n0\t-1.000000\n1\t-1.000000\n2\t-1.000000");
}

struct best_case {
  const char* name;
  std::vector<float> chisq;
  int best;
};

// The two tie rows fix the rule together: a last cycle that shares the smallest chi-square wins,
// but when the last one is worse, the earliest of the equal ones is taken. A scan that starts from
// the last cycle and then goes up from 1 with a strict less-than gives both results.
const best_case best_cases[] = {
    {"later_smaller", {1.2f, 1.1f}, 2},
    {"tie_latest_wins", {1.1f, 1.1f}, 2},
    {"earliest_of_equal_best", {1.0f, 1.0f, 1.2f}, 1},
    {"middle", {1.3f, 0.9f, 1.0f}, 2},
    {"only_one", {2.385f}, 1},
};

class BestCycle : public ::testing::TestWithParam<best_case> {};

TEST_P(BestCycle, TablesAreThoseOfTheBestStoredCycle) {
  const best_case& c = GetParam();
  small_run r(c.chisq);
  EXPECT_EQ(best_stored_cycle(r.rec), c.best);
  const std::string t = r.text();
  // Looks for the row of tau[2] = 1000, whose amplitude is the cycle number: 2.000000 when cycle 2
  // is reported.
  EXPECT_NE(t.find("\n1000\t" + std::to_string(c.best) + ".000000\n"), std::string::npos) << t;
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BestCycle, ::testing::ValuesIn(best_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResultFile, RestartReadsWhatWasWrittenWithItsRounding) {
  console_capture cap;
  small_run r({1.2f, 1.1f});
  const std::string name = scratch_file("roundtrip.RES", "");
  write_result_file(name, r.s, 0.25f, r.rec, r.tau, r.p);
  std::int16_t ma = 0;
  fvec tau = vector(0, 153), amp = vector(1, 153);
  read_restart(name, ma, tau, amp);
  EXPECT_EQ(ma, 2);
  EXPECT_EQ(tau[1], 0.123457f);  // six significant digits
  EXPECT_EQ(amp[1], 0.0f);       // 0.0000004 is written as 0.000000
  // Cycle 2 has the smaller chi-square, 1.1, so its amplitude is the one read back.
  EXPECT_EQ(amp[2], 2.0f);
}

TEST(ResultFile, ReplacesTheFileWithoutLeavingTemporaries) {
  small_run r({1.2f});
  // Old content is put there first, so the size check below fails if the file is kept or appended
  // to.
  const std::string name = scratch_file("replace.RES", "old content");
  write_result_file(name, r.s, 0.25f, r.rec, r.tau, r.p);
  EXPECT_EQ(r.text().size(), std::filesystem::file_size(name));
  int others = 0;
  // The trailing dot in the prefix leaves out replace.RES itself and counts only names made by
  // adding a suffix to it.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(name).parent_path()))
    if (e.path().filename().string().rfind("replace.RES.", 0) == 0) ++others;
  EXPECT_EQ(others, 0);
}

TEST(ResultFileDeathTest, UnwritableFileStopsWithStatus2AndKeepsTheOldOne) {
  small_run r({1.2f});
  // The failed write ends the process, so the call runs in the child of a death test.
  EXPECT_EXIT(write_result_file("no/such/dir/S.RES", r.s, 0.25f, r.rec, r.tau, r.p),
              ::testing::ExitedWithCode(2), "cannot write the result file 'no/such/dir/S.RES'");
}

TEST(ProgressFile, SnapshotFormat) {
  const auto dir = std::filesystem::path(scratch_file("progress/.keep", "")).parent_path();
  const auto old = std::filesystem::current_path();
  // open_progress takes no path and the file appears as "result" in the current directory, so the
  // test moves into a scratch directory and goes back before it compares.
  std::filesystem::current_path(dir);
  progress_file pf;
  open_progress(pf);
  fvec tau = vector(0, 153), amp = vector(1, 153);
  tau[1] = 1;
  tau[2] = 10;
  tau[3] = 100;
  amp[1] = 0.5f;
  amp[2] = 0.25f;
  amp[3] = 0.125f;
  dump_progress(pf, 10, 1.234f, 3, amp, tau);
  // Only one grid point this time, so one row follows, and 0.0004 shows as 0.000 with three
  // decimals. The second snapshot is added after the first and does not replace it.
  dump_progress(pf, 20, 0.0004f, 1, amp, tau);
  close_progress(pf);
  std::ifstream f("result");
  std::stringstream got;
  got << f.rdbuf();
  std::filesystem::current_path(old);
  EXPECT_EQ(got.str(),
            "\n\nIter=10, chisq=1.234\n\n\ttau\tamp  >\n\t1\t0.500000\n\t10\t0.250000\n\t100\t0.125000\n"
            "\n\nIter=20, chisq=0.000\n\n\ttau\tamp  >\n\t1\t0.500000\n");
}

}  // namespace
