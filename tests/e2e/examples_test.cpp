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

struct example_case {
  const char* name;                   // the folder under examples/
  const char* result;                 // its result file
  std::vector<double> diffusion_times;  // of its species, fastest first (ns)
};

const example_case example_cases[] = {
    {"one-species", "ONE.DAT.RES", {5e4}},
    {"two-species", "TWO.DAT.RES", {3e4, 3e5}},
};

void PrintTo(const example_case& c, std::ostream* os) { *os << c.name; }

class Examples : public ::testing::TestWithParam<example_case> {};

// The largest peaks, as many as the example has species, in the order of
// their diffusion times.
TEST_P(Examples, PeaksLieAtTheirDiffusionTimes) {
  const example_case& c = GetParam();
  const case_result r = run_case(KORVEL_BIN, (fs::path(KORVEL_EXAMPLES) / c.name).string(),
                                 (fs::path(KORVEL_SCRATCH) / "examples").string());
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<peak> p = reported_peaks(r.dir + "/" + c.result);
  ASSERT_GE(p.size(), c.diffusion_times.size());
  std::vector<double> taus;
  for (std::size_t k = 0; k < c.diffusion_times.size(); ++k) taus.push_back(p[k].tau);
  std::sort(taus.begin(), taus.end());
  for (std::size_t k = 0; k < taus.size(); ++k)
    EXPECT_TRUE(within_factor_2(taus[k], c.diffusion_times[k]))
        << "peak " << k + 1 << " of the " << taus.size() << " largest (by tau) at " << taus[k];
}

INSTANTIATE_TEST_SUITE_P(Table, Examples, ::testing::ValuesIn(example_cases), [](const auto& info) {
  std::string n = info.param.name;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});

}  // namespace
