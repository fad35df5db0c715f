// window: one desktop window that shows the framebuffer, scaled to the
// window with its aspect kept (black bars), through SDL2. Resizable; at most
// one for the whole run. Every failure makes the run headless, never stops it.
// SDL2 and X11 are in a module of their own, korvel-window.so, loaded when
// the window opens: from beside the program (the build tree), else from the
// installed place relative to it (bin/../lib/korvel, as the install says).
#pragma once

#include <string>

#include "platform/framebuffer.h"

enum class window_state {
  none,    // never opened, or could not be
  open,
  closed,  // closed by the user: the run goes on headless
  lost,    // the display went away: the run goes on headless
};

// Opens the window when a display is there (DISPLAY or WAYLAND_DISPLAY set)
// and SDL offers a visible video driver (not dummy or offscreen). Without a
// display it stays silent and loads nothing; a display that is set but cannot
// be used, or a window module that is missing or cannot be loaded, is said
// once on standard error. Called again after a success or a failure it does
// nothing. Returns true when the window is open.
bool window_open();

window_state window_status();

// Shows the picture `fb` (copied; shown again whenever the window is exposed
// or resized) and handles pending events.
void window_show(const framebuffer& fb);

// Handles pending events (resize, expose, close); key presses outside a key
// wait are dropped, so a key pressed while the analysis computes does not
// end a later wait.
void window_pump();

// Key presses pending from before a wait are dropped.
void window_drop_keys();

// Waits at most timeout_ms (0: only what is pending) for a key press in the
// window, handling the other events meanwhile. Returns 1 for a key press, 0
// for none, -1 when there is no window (never opened, closed or lost).
int window_poll_key(int timeout_ms);

// Test seam: the window module to load instead of the one beside the program.
void window_set_module_path(const std::string& path);
