// mem_step (on the kernel table) against the step as first written
// (mem_step_reference): runs of steps from a flat start must agree in every
// bit of amp, chisq and calc after every step, and in every console text,
// in both forms of the vector loops.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "console_capture.h"
#include "mem/mem_step.h"
#include "mem/mem_step_reference.h"
#include "simd_forms.h"
#include "synthetic.h"
#include "table_engine.h"

namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

struct run_case {
  const char* name;
  int ma, np, jx;
  float trip, tautrip;
  int sflag, stype;
  float cpar;
  int steps;
  bool noise;    // pseudo-noise on the data (else the model's own values)
  int fitstart;  // of every set
};

const run_case run_cases[] = {
    {"two_species_noisy", 30, 60, 1, 0.0f, 1.0f, 1, 1, 0.12f, 60, true, 1},
    {"noise_free_cpar_1", 30, 60, 1, 0.0f, 1.0f, 1, 1, 1.0f, 60, false, 1},
    {"triplet", 24, 48, 1, 0.2f, 3e-6f, 1, 1, 0.12f, 40, true, 1},
    {"three_sets_fitstart_4", 40, 50, 3, 0.0f, 1.0f, 1, 1, 0.12f, 30, true, 4},
    {"sflag_2_entropy_form_2", 26, 40, 1, 0.0f, 1.0f, 2, 2, 0.3f, 40, true, 1},
    {"sflag_3_entropy_form_3", 26, 40, 2, 0.0f, 1.0f, 3, 3, 0.3f, 40, true, 2},
    {"negatives_kept", 20, 40, 1, 0.0f, 1.0f, 0, 1, 0.5f, 40, true, 0},
    {"grid_153", 153, 80, 1, 0.0f, 1.0f, 1, 1, 0.12f, 8, true, 1},
};

void set_up(fcs_case& c, const run_case& r) {
  c = make_case({{1e-4, 0.4}, {1e-3, 0.6}}, r.ma, r.np, r.jx, 1e-6, 1.0, 1e-6, 1.0, 2e-3f);
  c.model = fcs_constants{0.2f, r.trip, r.tautrip};
  for (int i = 1; i <= r.jx; ++i) c.fitstart[i] = static_cast<std::int16_t>(r.fitstart);
  if (r.noise)
    for (int f = 1; f <= c.ntot; ++f) {
      c.expt[f] = static_cast<float>(c.expt[f] + 4e-3 * std::sin(12.9898 * f) * std::cos(78.233 * f));
      c.sigma[f] = static_cast<float>(2e-3 * (1.2 + std::sin(0.21 * f)));
    }
}

class MemStepTable : public ::testing::TestWithParam<std::tuple<run_case, simd_form>> {};

TEST_P(MemStepTable, RunsAsTheStepAsFirstWritten) {
  const run_case& r = std::get<0>(GetParam());
  const scoped_form form(std::get<1>(GetParam()).portable);
  fcs_case a, b;  // a: mem_step, b: mem_step_reference
  set_up(a, r);
  set_up(b, r);
  table_engine engine(a);
  console_capture console;
  for (int iter = 1; iter <= r.steps; ++iter) {
    SCOPED_TRACE("iteration " + std::to_string(iter));
    float ca = -1.0f, cb = -2.0f;
    console.clear();
    engine.step(a, ca, 0, r.sflag, r.cpar, iter, r.stype);
    const std::string said = console.text();
    console.clear();
    mem_step_reference(b.time, b.expt, b.calc, b.jx, b.ntot, b.ma, b.npts, b.fitstart, b.amp, cb, b.tau, 0, r.sflag,
                       r.cpar, b.sigma, iter, r.stype, b.model);
    ASSERT_EQ(said, console.text());
    ASSERT_EQ(bits(ca), bits(cb)) << ca << " " << cb;
    for (int k = 1; k <= a.ma; ++k) ASSERT_EQ(bits(a.amp[k]), bits(b.amp[k])) << "amp " << k;
    for (int f = 1; f <= a.ntot; ++f) ASSERT_EQ(bits(a.calc[f]), bits(b.calc[f])) << "calc " << f;
  }
  // The runs went somewhere: the chi-square fell.
  float first = 0.0f, last = 0.0f;
  set_up(b, r);
  mem_step_reference(b.time, b.expt, b.calc, b.jx, b.ntot, b.ma, b.npts, b.fitstart, b.amp, first, b.tau, 1, r.sflag,
                     r.cpar, b.sigma, 1, r.stype, b.model);
  engine.step(a, last, 1, r.sflag, r.cpar, 1, r.stype);
  EXPECT_LT(last, first);
}

INSTANTIATE_TEST_SUITE_P(Table, MemStepTable,
                         ::testing::Combine(::testing::ValuesIn(run_cases), ::testing::ValuesIn(simd_forms)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Whatever an earlier call left in the working arrays, a step gives the
// same: poison every working array between calls.
TEST(MemStepTable, NoResultDependsOnWhatAnEarlierCallLeft) {
  const run_case r = run_cases[0];
  fcs_case a, b;
  set_up(a, r);
  set_up(b, r);
  table_engine clean(a), dirty(b);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto poison = [&](step_work& w) {
    // Everything a call writes; the padding of resp past ma (never written,
    // 0 since the table was built) is left alone.
    for (int j = 1; j <= w.npos; ++j)
      for (int k = 1; k <= a.ma; ++k) w.resp[resp_index(w, j, k)] = nan;
    for (int i = w.model.lo(); i <= w.model.hi(); ++i) w.model[i] = nan;
    for (int i = w.a2.lo(); i <= w.a2.hi(); ++i) w.a2[i] = nan;
    for (int i = 1; i <= a.ntot; ++i) w.negd[i] = w.wt[i] = nan;
    for (int k = 1; k <= a.ma; ++k) {
      w.gradc[k] = w.grads[k] = w.amp_start[k] = nan;
      for (int l = 1; l <= a.ma; ++l) w.curv[k][l] = nan;
    }
    for (int m = 1; m <= 3; ++m) w.xcoef[m] = nan;
  };
  console_capture console;
  for (int iter = 1; iter <= 30; ++iter) {
    float ca = 0.0f, cb = 0.0f;
    poison(dirty.w);
    clean.step(a, ca, 0, r.sflag, r.cpar, iter, r.stype);
    dirty.step(b, cb, 0, r.sflag, r.cpar, iter, r.stype);
    ASSERT_EQ(bits(ca), bits(cb)) << "iteration " << iter;
    for (int k = 1; k <= a.ma; ++k) ASSERT_EQ(bits(a.amp[k]), bits(b.amp[k])) << "iteration " << iter << ", amp " << k;
  }
}

}  // namespace
