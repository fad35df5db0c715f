// A step allocates nothing: every array it writes is in the workspace that
// run control builds once per run. This binary replaces the global
// operator new (its own executable, so that no other test pays for the
// counter) and counts the allocations made during mem_step calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "mem/mem_step.h"
#include "platform/console.h"
#include "simd_forms.h"
#include "synthetic.h"
#include "table_engine.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// The replacements pair malloc with free, as they must; GCC cannot see that
// every pointer they free came from the operator new below.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n > 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct allocation_case {
  const char* name;
  int jx, ma, np;
  float cpar;         // 0: every step falls back (no trial accepted)
  int sflag, stype;
  step_outcome expected;  // of the first step (the noise-free data may be
                          // fitted exactly later: no usable direction)
};

// Accepted steps of one and several sets, a grid that is not a multiple of
// the tile widths, and the fallback, whose searches run to their end.
const allocation_case allocation_cases[] = {
    {"one_set_accepted", 1, 20, 40, 1.0f, 1, 1, step_outcome::accepted},
    {"three_sets_odd_grid_accepted", 3, 37, 29, 1.0f, 2, 2, step_outcome::accepted},
    {"fallback_runs_every_trial", 1, 20, 40, 0.0f, 1, 3, step_outcome::fallback},
};

class StepAllocation : public ::testing::TestWithParam<std::tuple<allocation_case, simd_form>> {};

TEST_P(StepAllocation, AStepAllocatesNothing) {
  const allocation_case& a = std::get<0>(GetParam());
  const scoped_form form(std::get<1>(GetParam()).portable);
  fcs_case c = make_case({{1e-4, 0.4}, {1e-3, 0.6}}, a.ma, a.np, a.jx);
  table_engine engine(c);
  console_set_quiet(true);  // the fallback's message: its text is tested elsewhere
  float chisq = 0.0f;
  for (int iter = 1; iter <= 8; ++iter) {
    SCOPED_TRACE("iteration " + std::to_string(iter));
    const long before = allocations.load();
    const step_outcome got = engine.step(c, chisq, 0, a.sflag, a.cpar, iter, a.stype);
    const long made = allocations.load() - before;
    EXPECT_EQ(made, 0);
    if (iter <= 2) {
      EXPECT_EQ(static_cast<int>(got), static_cast<int>(iter == 1 ? step_outcome::evaluated : a.expected));
    }
  }
  console_set_quiet(false);
}

INSTANTIATE_TEST_SUITE_P(Table, StepAllocation,
                         ::testing::Combine(::testing::ValuesIn(allocation_cases), ::testing::ValuesIn(simd_forms)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
