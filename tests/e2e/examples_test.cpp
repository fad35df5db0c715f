// The bundled examples run to the end as they are shipped, and the
// distribution their result file reports has its largest peaks where the
// curves were made (scripts/make_examples.py: one species at 5e4 ns; two
// species at 3e4 and 3e5 ns, a decade apart), each within a factor of 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run/restart_reader.h"
#include "run_case.h"

namespace fs = std::filesystem;

namespace {

struct peak {
  double tau, amp;
};

// The local maxima of the reported distribution, largest first.
std::vector<peak> reported_peaks(const std::string& result_file) {
  fvec tau = vector(1, 153), amp = vector(1, 153);
  std::int16_t ma = 0;
  long count = 0;
  EXPECT_EQ(parse_restart(read_file(result_file), ma, count, tau, amp), restart_status::ok) << result_file;
  std::vector<peak> peaks;
  for (int i = 1; i <= ma; ++i) {
    const bool left = i == 1 || amp[i] >= amp[i - 1];
    const bool right = i == ma || amp[i] > amp[i + 1];
    if (left && right && amp[i] > 0.0f) peaks.push_back({tau[i], amp[i]});
  }
  std::sort(peaks.begin(), peaks.end(), [](const peak& a, const peak& b) { return a.amp > b.amp; });
  return peaks;
}

bool within_factor_2(double got, double want) { return got > want / 2 && got < want * 2; }

case_result run_example(const std::string& name) {
  return run_case(KORVEL_BIN, (fs::path(KORVEL_EXAMPLES) / name).string(),
                  (fs::path(KORVEL_SCRATCH) / "examples").string());
}

TEST(Examples, TwoSpeciesPeaksLieAtTheirDiffusionTimes) {
  const case_result r = run_example("two-species");
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<peak> p = reported_peaks(r.dir + "/TWO.DAT.RES");
  ASSERT_GE(p.size(), 2u);
  const double fast = std::min(p[0].tau, p[1].tau), slow = std::max(p[0].tau, p[1].tau);
  EXPECT_TRUE(within_factor_2(fast, 3e4)) << "faster of the two largest peaks at " << fast;
  EXPECT_TRUE(within_factor_2(slow, 3e5)) << "slower of the two largest peaks at " << slow;
}

TEST(Examples, OneSpeciesPeakLiesAtItsDiffusionTime) {
  const case_result r = run_example("one-species");
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<peak> p = reported_peaks(r.dir + "/ONE.DAT.RES");
  ASSERT_GE(p.size(), 1u);
  EXPECT_TRUE(within_factor_2(p[0].tau, 5e4)) << "largest peak at " << p[0].tau;
}

}  // namespace
