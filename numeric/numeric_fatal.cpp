#include "numeric/numeric_fatal.h"

#include <cstdio>
#include <cstdlib>

void numeric_fatal(const char* message) {
  std::fflush(stdout);  // keep the console transcript ahead of the report
  std::fprintf(stderr, "\nNumerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message);
  std::fprintf(stderr, "...now exiting to system...\n");
  std::exit(numeric_fatal_status);
}
