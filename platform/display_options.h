// The system's switches of the command line: how the console and the screen
// reach the user. run/run_options.h parses them with the rest.
#pragma once

#include <string>

struct display_options {
  bool batch = false;       // --batch: no key waits, no window
  std::string screens_dir;  // --screens DIR: keep every finished screen as PNG
};
