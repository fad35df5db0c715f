// run_korvel: one whole run in the working directory, from the parameter
// file "datkorve" to the result file, with the console dialogue. Ends the
// program itself (exit status 1 after a complete run, the run's own stops
// with theirs, bad input and an unusable restart table with 2, a numeric
// dead end with 3 through numeric_fatal).
#pragma once

#include "run/run_options.h"

[[noreturn]] void run_korvel(const run_options& options);
