#include "numeric/parallel_for.h"

#include <sched.h>
#include <unistd.h>

namespace {
thread_local int thread_count = 1;
}  // namespace

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n >= 1) return n;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n >= 1 ? static_cast<int>(n) : 1;
}

int analysis_threads() { return thread_count; }

void parallel_detail::set_thread_count(int n) { thread_count = n >= 1 ? n : available_cores(); }

threads_scope::threads_scope(int n) : before_(thread_count) { parallel_detail::set_thread_count(n); }

threads_scope::~threads_scope() { thread_count = before_; }
