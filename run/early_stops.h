// The run's own early stops: the program's texts (run_messages.h) on the
// console and exit status 0, taken in place of any bad-input stop that would
// come before them (input_checks.h). Each returns when its value is usable.
#pragma once

// More grid points than max_grid_points (limits.h): the fresh start's ma, or
// the count of a restart's table.
void stop_if_too_many_points(long ma);

// A data reduction factor outside 1..4.
void stop_if_bad_drf(int drf);
