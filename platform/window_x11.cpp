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

int on_io_error(Display* dpy) {
  lost = true;
  XSetIOErrorExitHandler(dpy, on_io_error_exit, nullptr);
  return 0;
}
#endif
}  // namespace

void window_x11_guard() {
#ifdef KORVEL_HAVE_X11
  XSetIOErrorHandler(on_io_error);
#endif
}

bool window_x11_lost() { return lost; }
