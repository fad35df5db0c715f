// numeric_fatal: the single exit of the numeric code for a dead end.
// Writes the three-line report below to standard error and ends the program
// with exit status 3, a status of its own (a complete run ends with 1, bad
// input with 2); it never returns. Nothing is released first, and files
// already written stay as they are.
//   "\nNumerical Recipes run-time error...\n"
//   "<message>\n"
//   "...now exiting to system...\n"
#pragma once

#include <string>

inline constexpr int numeric_fatal_status = 3;

[[noreturn]] void numeric_fatal(const char* message);

// For a front end that runs the analysis in its own process (the Python
// module): the handler is called with the message first, in place of the
// report, and may throw; when it returns, the report and the exit follow.
// nullptr (the default): the report and the exit alone.
using numeric_fatal_handler = void (*)(const char* message);
void set_numeric_fatal_handler(numeric_fatal_handler handler);

// On a thread that computes ahead of the run's order (parallel_for, the
// cycles computed at once): with deferral on, numeric_fatal throws
// numeric_fatal_deferred in place of the handler, the report and the exit,
// and the thread that puts the results in order calls numeric_fatal with
// its message where one thread would have met it. Off by default; the
// thread's own.
struct numeric_fatal_deferred {
  std::string message;
};
void set_numeric_fatal_deferral(bool on);
