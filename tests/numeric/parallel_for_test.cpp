// parallel_for: every item exactly once whatever the counts of items and
// threads; nothing nested starts threads; the failure one thread would meet
// first (the lowest failing item) is the one taken up, a numeric_fatal in an
// item included; the thread count is the scope's and comes back after it.
#include "numeric/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "numeric/numeric_fatal.h"

namespace {

struct count_case {
  int first, last, threads;
};

class ParallelForCounts : public testing::TestWithParam<count_case> {};

TEST_P(ParallelForCounts, TakesEveryItemOnceAndNothingNestedStartsThreads) {
  const count_case c = GetParam();
  const threads_scope scope(c.threads);
  const int n = c.last >= c.first ? c.last - c.first + 1 : 0;
  std::vector<std::atomic<int>> seen(static_cast<std::size_t>(n > 0 ? n : 1));
  std::atomic<int> nested_threads{0};
  parallel_for(c.first, c.last, [&](int i) {
    ++seen[static_cast<std::size_t>(i - c.first)];
    if (analysis_threads() != 1) ++nested_threads;
  });
  for (int k = 0; k < n; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(k)].load(), 1) << c.first + k;
  EXPECT_EQ(nested_threads.load(), 0);
  EXPECT_EQ(analysis_threads(), c.threads) << "the caller's count is kept";
}

INSTANTIATE_TEST_SUITE_P(Table, ParallelForCounts,
                         testing::Values(count_case{1, 0, 4},     // no item
                                         count_case{5, 5, 4},     // one item: the calling thread alone
                                         count_case{1, 3, 8},     // fewer items than threads
                                         count_case{0, 99, 3},    // from 0
                                         count_case{-4, 60, 7},   // negative indices
                                         count_case{1, 10, 1}));  // one thread: a plain loop

TEST(ParallelFor, TakesUpTheFailureOfTheLowestItem) {
  const threads_scope scope(4);
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> done_below{0};
    try {
      parallel_for(1, 40, [&](int i) {
        if (i == 31) throw std::runtime_error("31");
        if (i == 7) throw std::runtime_error("7");
        if (i < 7) ++done_below;
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "7");
    }
    EXPECT_EQ(done_below.load(), 6) << "the items before the failure all ran";
  }
}

TEST(ParallelForDeathTest, ANumericDeadEndInAnItemEndsTheProgramFromTheCaller) {
  EXPECT_EXIT(
      {
        const threads_scope scope(4);
        parallel_for(1, 16, [](int i) {
          if (i >= 9) numeric_fatal(i == 9 ? "the first" : "a later one");
        });
      },
      testing::ExitedWithCode(numeric_fatal_status), "Numerical Recipes run-time error...\nthe first\n");
}

TEST(ThreadsScope, ZeroMeansTheCoresAndTheCountComesBack) {
  const int before = analysis_threads();
  {
    const threads_scope scope(0);
    EXPECT_EQ(analysis_threads(), available_cores());
    {
      const threads_scope inner(3);
      EXPECT_EQ(analysis_threads(), 3);
    }
    EXPECT_EQ(analysis_threads(), available_cores());
  }
  EXPECT_EQ(analysis_threads(), before);
  EXPECT_GE(available_cores(), 1);
}

}  // namespace
