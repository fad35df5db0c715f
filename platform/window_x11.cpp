#include "platform/window_x11.h"

#ifdef KORVEL_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace {
volatile bool lost = false;

#ifdef KORVEL_HAVE_X11
// Called by Xlib when its I/O handler returns: returning from here, instead
// of exiting, leaves the connection marked broken and every later Xlib call
// on it returns without touching the server.
void on_io_error_exit(Display*, void*) { lost = true; }

// Quiet: the window layer says once that the display went away.
int on_io_error(Display*) {
  lost = true;
  return 0;
}
#endif
}  // namespace

void window_x11_guard([[maybe_unused]] void* display) {
#ifdef KORVEL_HAVE_X11
  XSetIOErrorHandler(on_io_error);
  // Xlib takes the exit handler from the connection itself, so it must be
  // set there before the break.
  if (display != nullptr) XSetIOErrorExitHandler(static_cast<Display*>(display), on_io_error_exit, nullptr);
#endif
}

bool window_x11_lost() { return lost; }
