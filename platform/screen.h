// The screen: attaches the display to the console for the whole run (window
// when a display is available and not in batch mode, PNG screens with
// --screens DIR). Called once by the program's entry before anything is shown.
#pragma once

#include "platform/options.h"

void screen_start(const run_options& options);
