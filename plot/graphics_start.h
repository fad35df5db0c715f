// The program's graphics start and the flag the plots keep beside it: what
// the plots add to the drawing operations of graphics/graphics.h.
#pragma once

#include "graphics/graphics.h"

// Set by the distribution plot after it started graphics; cleared by every
// return to text mode by a plot. Off at program start.
extern bool graphics_on;

// Video mode 18 (graphics, screen cleared).
void start_graphics();
