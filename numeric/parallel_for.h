// parallel_for: the independent items first..last of a computation on a
// fixed number of threads, for the parts of a run that have them (the
// cycles, the nodes of the alpha average, the fits' starts, the chains and
// draws of the peak confidence). Each item must write only its own outputs;
// the caller combines them afterwards in item order, so the numbers never
// depend on the thread count or on which thread took which item.
//
// The thread count of the analysis running on the calling thread is its own
// (analysis_threads): 1 unless a front end set more for the length of a
// run (threads_scope). The threads parallel_for starts run their items with
// a count of 1, so nothing nested in an item starts threads of its own.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "numeric/numeric_fatal.h"

// The thread count of the analysis on the calling thread (at least 1).
int analysis_threads();

// For the length of a run: the calling thread's count set to n (< 1: the
// cores this process may run on, available_cores), the earlier one back at the
// end of the scope.
class threads_scope {
 public:
  explicit threads_scope(int n);
  ~threads_scope();
  threads_scope(const threads_scope&) = delete;
  threads_scope& operator=(const threads_scope&) = delete;

 private:
  int before_;
};

// The processors this process may run on (its affinity mask, which taskset
// and the batch systems narrow), at least 1.
int available_cores();

namespace parallel_detail {
// Sets the calling thread's count (what threads_scope does, without the scope).
void set_thread_count(int n);
}  // namespace parallel_detail

// body(i) for i = first..last, on min(analysis_threads(), items) threads
// (the calling one among them), the items handed out in increasing order.
// One thread: a plain loop on the calling thread. When items fail (an
// exception, or numeric_fatal, deferred on these threads), the items after
// the first failing one that have not started are skipped, and once every
// thread has ended the failure of the lowest item is taken up here, as one
// thread would have met it: its exception rethrown, or numeric_fatal called.
template <class Body>
void parallel_for(int first, int last, Body&& body) {
  const int items = last - first + 1;
  if (items <= 0) return;
  int threads = analysis_threads();
  if (threads > items) threads = items;
  if (threads <= 1) {
    const threads_scope one(1);  // one item of several threads' worth: nothing nested either
    for (int i = first; i <= last; ++i) body(i);
    return;
  }
  std::atomic<int> next{first};
  std::atomic<int> lowest_failed{last + 1};
  std::exception_ptr error;
  std::mutex error_lock;
  const auto work = [&] {
    set_numeric_fatal_deferral(true);
    for (;;) {
      const int i = next.fetch_add(1);
      if (i > last || i > lowest_failed.load()) break;
      try {
        body(i);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(error_lock);
        if (i < lowest_failed.load()) {
          error = std::current_exception();
          lowest_failed = i;
        }
      }
    }
    set_numeric_fatal_deferral(false);
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads - 1));
  for (int t = 1; t < threads; ++t)
    pool.emplace_back([&] {
      parallel_detail::set_thread_count(1);
      work();
    });
  {
    threads_scope one(1);  // the calling thread's items start no threads either
    work();
  }
  for (std::thread& t : pool) t.join();
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const numeric_fatal_deferred& f) {
    numeric_fatal(f.message.c_str());
  }
}
