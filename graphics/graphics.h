// graphics.h: the only door from plot/ to a screen: 640 x 480 pixels, 16
// colours, origin top left, y downwards, text cells 8 x 16 (80 columns, 30
// rows, 1-based). Coordinates are 16-bit. Declared here, below both sides:
// plot/ draws through it and platform/ implements it (the framebuffer of the
// screen, shown in a window and kept as PNG screens); neither includes the
// other for it.
//
// The operations carry the names and arguments of the classic PC graphics
// library the plots were laid out for; each has exact integer semantics:
// drawing is clipped to the viewport, lines are Bresenham lines with both end
// points drawn, rectangle corners are inclusive, and coordinates of drawing
// operations are relative to the view origin. Console output printed while
// graphics mode is on appears on the screen at the shared text position.
// In text mode the drawing operations have no effect.
#pragma once

#include <cstdint>

namespace gfx {

using coord = std::int16_t;

constexpr coord mode_graphics = 18;  // 640 x 480 x 16
constexpr coord mode_text = -1;      // the text mode found at program start
constexpr coord clear_whole = 0;     // _clearscreen: the whole screen
constexpr coord border = 2;          // _rectangle: outline only
constexpr coord black = 0;
constexpr coord light_red = 12;
constexpr coord white = 15;

void _setvideomode(coord mode);  // 18: graphics, screen cleared, state reset; -1: text
void _clearscreen(coord area);   // 0: whole screen to black, text position to the window's top left
void _setviewport(coord x1, coord y1, coord x2, coord y2);  // clip rectangle; view origin (x1, y1)
void _setbkcolor(long colour);   // colour shown for pixel value 0
void _setcolor(coord colour);    // drawing colour index
// Text window rows r1..r2, columns c1..c2 (clamped to the screen); the text
// position moves to its top left.
void _settextwindow(coord r1, coord c1, coord r2, coord c2);
void _settextposition(coord row, coord col);  // 1-based, within the text window
void _outtext(const char* s);    // at the text position, default text colour
void _setvieworg(coord x, coord y);  // later coordinates relative to screen point (x, y)
void _moveto(coord x, coord y);  // current position, nothing drawn
void _lineto(coord x, coord y);  // line to (x, y), which becomes current
void _setpixel(coord x, coord y);  // one pixel; current position unchanged
void _rectangle(coord control, coord x1, coord y1, coord x2, coord y2);  // 2: outline

// What the picture being drawn shows; it names the screens kept as PNG.
enum class picture { distribution, fit, preview };
// A plot starts a picture: `what` it is, `set` the data set for a preview
// (1..jx), else 0.
void begin_picture(picture what, int set);
// The picture is complete: the window may show it now (rate-limited).
void end_picture();

}  // namespace gfx
