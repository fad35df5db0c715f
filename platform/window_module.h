// window_module: what the window presenter, built as a module of its own
// (korvel-window.so, linked with SDL2 and X11), offers the program. The
// program loads it with dlopen at the first window it opens, so that a run
// without one never maps the desktop's libraries. Module and program come
// from the same build: `abi` guards against a module of another one.
#pragma once

#include <array>

#include "platform/framebuffer.h"
#include "platform/window.h"

constexpr int window_module_abi = 1;
constexpr const char* window_module_file = "korvel-window.so";
constexpr const char* window_module_entry = "korvel_window_module";

// The operations of window.h (same contracts), without the display check of
// window_open, which the program makes before it loads the module. `show`
// takes the framebuffer and the palette its pixels are shown with.
struct window_module {
  int abi;
  bool (*open)();
  window_state (*status)();
  void (*show)(const framebuffer& fb, const std::array<fb_rgb, fb_colours>& palette);
  void (*pump)();
  void (*drop_keys)();
  int (*poll_key)(int timeout_ms);
};

// The module's one exported symbol (named window_module_entry).
extern "C" const window_module* korvel_window_module();
