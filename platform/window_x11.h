// window_x11: keeps a lost X display from ending the program. By default
// Xlib ends the process (exit status 1, the status of a complete run) when
// its connection to the X server breaks; with this guard the break only
// marks the display lost, Xlib's later calls on it return at once, and the
// run goes on headless.
#pragma once

// Installs the guard on the X connection `display` (an Xlib Display*, the
// one SDL's window uses), and Xlib's process-wide I/O error handler. Does
// nothing when the program is built without X11.
void window_x11_guard(void* display);

// True once the X connection broke.
bool window_x11_lost();
