// The screen: attaches the display to the console for the whole run (window
// when a display is available and not in batch mode, PNG screens with
// --screens DIR). Called once by the program's entry before anything is shown.
#pragma once

#include "platform/options.h"

void screen_start(const run_options& options);

// The number of the cycle now running, for the names of its screens
// ("003-fit-cycle1.png"). Called by the cycle control at the start of each.
void screen_set_cycle(int cycle);
