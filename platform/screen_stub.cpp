// Placeholder until the screen exists: the run is headless.
#include "platform/screen.h"

void screen_start(const run_options&) {}

void screen_set_cycle(int) {}
