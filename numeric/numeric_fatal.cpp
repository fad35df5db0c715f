#include "numeric/numeric_fatal.h"

#include <cstdio>
#include <cstdlib>

namespace {
numeric_fatal_handler handler = nullptr;
thread_local bool deferred = false;
}  // namespace

void set_numeric_fatal_handler(numeric_fatal_handler h) { handler = h; }

void set_numeric_fatal_deferral(bool on) { deferred = on; }

void numeric_fatal(const char* message) {
  if (deferred) throw numeric_fatal_deferred{message};
  if (handler != nullptr) handler(message);
  std::fflush(stdout);  // keep the console transcript ahead of the report
  std::fprintf(stderr, "\nNumerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message);
  std::fprintf(stderr, "...now exiting to system...\n");
  std::exit(numeric_fatal_status);
}
