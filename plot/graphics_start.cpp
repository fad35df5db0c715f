/*
 * Switching the mode leaves graphics_on untouched; callers keep it in step.
 */
#include "plot/graphics_start.h"

bool graphics_on = false;

void start_graphics() { gfx::_setvideomode(gfx::mode_graphics); }
