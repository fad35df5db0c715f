#include "run/restart_reader.h"

#include <gtest/gtest.h>

#include "console_capture.h"
#include "scratch_file.h"

namespace {

// The layout the result file has around its table: statistics rows before
// the marker, a blank line before the pairs, more tables after them.
const char* const result_text =
    "1 3 5 20 2\n1 5 1\nSAMPLE\n0.000000 0.200000 0.000000 1.000000\n"
    "0.333333 1 1000\n0\n1\n1\n0.120000\n\n"
    "initial flat: \t0.333333\niter: \t\t12\nchi-square: \t0.5\nsum:\t \t1.000000\nEntropy: \t0.100000"
    "\n\ttau\tamp  $\n3\n\n1\t0.100000\n31.6228\t0.000000\n1000\t0.400000"
    "\n\nFluorescence Intensity:time (column 1), expt (column 2) + calc (rest)\n\n0\t1\t1";

TEST(ReadRestart, ReadsGridAndDistributionAfterTheMarker) {
  console_capture cap;
  const std::string path = scratch_file("restart.RES", result_text);
  std::int16_t ma = 40;
  fvec tau = vector(0, 153), amp = vector(1, 153);
  read_restart(path, ma, tau, amp);
  EXPECT_EQ(ma, 3);
  EXPECT_FLOAT_EQ(tau[2], 31.6228f);
  EXPECT_EQ(amp[2], 0.0f);
  EXPECT_FLOAT_EQ(amp[3], 0.4f);
  EXPECT_EQ(cap.text(), "");
}

// A run with sflag 0, 2 or 3 keeps negative amplitudes and writes them (the
// bundled two-species example with sflag 0 ends with 13 of them): a restart
// starts from them as they are.
TEST(ReadRestart, NegativeAmplitudesAreTheEarlierRunsOwn) {
  std::int16_t ma = 40;
  long count = 0;
  fvec tau = vector(0, 153), amp = vector(1, 153);
  ASSERT_EQ(parse_restart("x $\n2\n\n1\t-0.000078\n2\t0.2\n", ma, count, tau, amp), restart_status::ok);
  EXPECT_EQ(ma, 2);
  EXPECT_EQ(amp[1], -0.000078f);
}

struct stop_case {
  const char* name;
  const char* text;  // nullptr: no file
  int status;
  const char* message;
};

const stop_case stop_cases[] = {
    {"no_file", nullptr, 2, "\nCheck data file '.*'. Quitting."},
    {"no_marker", "1 3 5 20 2\nno table\n", 2, "\nCheck data file '.*'. Quitting."},
    {"count_zero", "x $\n0\n", 2, "\nCheck data file '.*'. Quitting."},
    {"one_point", "x $\n1\n\n1\t0.1\n", 2, "\nCheck data file '.*'. Quitting."},
    {"short_table", "x $\n3\n\n1\t0.1\n2\t0.2\n", 2, "\nCheck data file '.*'. Quitting."},
    {"nan_amplitude", "x $\n2\n\n1\tnan\n2\t0.2\n", 2, "\nCheck data file '.*'. Quitting."},
    {"infinite_tau", "x $\n2\n\n1\t0.1\ninf\t0.2\n", 2, "\nCheck data file '.*'. Quitting."},
    {"overflowing_amplitude", "x $\n2\n\n1\t1e39\n2\t0.2\n", 2, "\nCheck data file '.*'. Quitting."},
    {"too_many", "x $\n154\n1 1\n", 0, "  154: Too many parameters...\n"},
};

class ReadRestartDeathTest : public ::testing::TestWithParam<stop_case> {};

TEST_P(ReadRestartDeathTest, StopsWithTheRestartMessages) {
  const stop_case& c = GetParam();
  const std::string path =
      c.text ? scratch_file(std::string(c.name) + ".RES", c.text) : std::string("no/such/file.RES");
  std::int16_t ma = 3;
  fvec tau = vector(0, 153), amp = vector(1, 153);
  // The messages go to standard output; the death test reads standard error,
  // so route the console there for the child.
  EXPECT_EXIT(
      {
        console_hooks h;
        h.text = [](const char* s, std::size_t n) { fwrite(s, 1, n, stderr); };
        console_set_hooks(h);
        read_restart(path, ma, tau, amp);
      },
      ::testing::ExitedWithCode(c.status), c.message);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadRestartDeathTest, ::testing::ValuesIn(stop_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
