// The screen: one framebuffer for the whole run (640 x 480, 16 colours, 8 x 16
// text cells), drawn by the plots through graphics/graphics.h, and its presenters:
//  - a window, opened at the first switch to graphics when a display is
//    available (DISPLAY or WAYLAND_DISPLAY) and the run is not in batch mode;
//    it shows every complete picture (at most 25 a second) and the screen at
//    every key wait, handles its events while the analysis computes, ends a
//    key wait with a key press, and keeps its last picture in text mode.
//    Closing it, or losing the display, makes the rest of the run headless.
//  - PNG screens (--screens DIR): every screen shown at a key wait while
//    graphics mode is on is written into DIR (created when missing) as
//    NNN-<what>.png, NNN counting from 001 in the order shown, <what> being
//    preview-set<i>, fit-cycle<c> or distribution-cycle<c> (a wait while the
//    distribution is shown: a message of the analysis), or "screen" when no
//    plot has drawn. A screen is not written again while nothing was drawn
//    since. A folder or file that cannot be written is said once on standard
//    error; the run goes on.
// Console text printed while graphics mode is on is drawn on the screen too.
// All drawing happens only while a presenter shows the framebuffer (PNG
// screens kept, or the window open); otherwise it stays as it is.
#pragma once

#include <string>

#include "platform/framebuffer.h"
#include "platform/display_options.h"

// Called once by the program's entry, before anything is shown: installs the
// console hooks, keeps the options, creates the screens folder.
void screen_start(const display_options& options);

// The analysis cycle now running (1, 2, ...), for the names of fit screens.
// Run control calls it at the start of every cycle.
void screen_set_cycle(int cycle);

// Test seams.
// The console font to read (default font_default_path), before the first text.
void screen_set_font_path(const std::string& path);
// Draw into the framebuffer even when nothing shows it (off at the start and
// after screen_reset).
void screen_set_draw_unseen(bool on);
// The framebuffer as drawn so far.
const framebuffer& screen_framebuffer();
// Number of key waits the screen has seen since the start (or reset).
int screen_key_waits();
// Back to the state at program start (text mode, black, counters 0, font
// unread), keeping the options, hooks and window.
void screen_reset();
