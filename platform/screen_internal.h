// What the screen's parts share: the one framebuffer of the run, its font,
// and the picture bookkeeping behind gfx::begin_picture / end_picture.
#pragma once

#include "platform/font.h"
#include "platform/framebuffer.h"
#include "graphics/graphics.h"

framebuffer& screen_fb();

// Whether anything shows the framebuffer: the PNG screens or an open window
// (or the test seam). When nothing does, the graphics operations and the
// console's text layer leave it alone; what reaches standard output does
// not depend on it.
bool screen_seen();

// The console font, read at the first need; null when it cannot be read
// (said once on standard error).
const font* screen_font();

// First switch to graphics: the window opens (when it may).
void screen_graphics_started();

void screen_begin_picture(gfx::picture what, int set);
void screen_end_picture();
