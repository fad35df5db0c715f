/*
 * Prints the refused value on the console and ends the process with status 0; a usable value just
 * returns.
 */
#include "run/early_stops.h"

#include <cstdlib>

#include "platform/console.h"
#include "run/limits.h"
#include "run/run_messages.h"

void stop_if_too_many_points(long ma) {
  if (ma <= max_grid_points) return;
  console_printf(run_msg::too_many_points, ma);
  std::exit(0);
}

void stop_if_bad_drf(int drf) {
  if (drf >= 1 && drf <= 4) return;
  console_printf(run_msg::bad_drf, drf);
  std::exit(0);
}
