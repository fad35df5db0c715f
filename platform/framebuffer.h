// framebuffer: the in-memory screen, 640 x 480 pixels of 16 palette colours,
// origin top left, y downwards, and the drawing state of the graphics
// operations (viewport, view origin, colour, current position, text window,
// text position). Every operation has exact integer semantics so that tests
// can assert pixels; the text cells are drawn by framebuffer_text.
//
// Coordinates: the caller's coordinates are view coordinates (relative to the
// view origin); the framebuffer adds the origin in int arithmetic, so a view
// coordinate anywhere in the 16-bit range is drawn or clipped, never wrapped.
// Drawing is clipped to the viewport (inclusive corners, itself clipped to
// the screen). Text rows and columns are 1-based cells of 8 x 16 pixels.
//
// Modes: the framebuffer starts in text mode. Only in graphics mode do the
// drawing operations change pixels; in text mode there is no graphics screen
// to draw on and they have no effect (the pixels of the last graphics screen
// stay, which is what the window keeps showing).
#pragma once

#include <array>
#include <cstdint>

constexpr int fb_width = 640;
constexpr int fb_height = 480;
constexpr int fb_cell_w = 8;
constexpr int fb_cell_h = 16;
constexpr int fb_cols = fb_width / fb_cell_w;   // 80
constexpr int fb_rows = fb_height / fb_cell_h;  // 30
constexpr int fb_colours = 16;

constexpr int fb_mode_graphics = 18;  // 640 x 480 x 16 colours
constexpr int fb_mode_text = -1;      // the text mode found at program start
constexpr int fb_text_colour = 15;    // default text colour (white on pixel value 0)

struct fb_rgb {
  std::uint8_t r, g, b;
};

// The standard 16-colour palette: 0 black, 1 blue, ..., 12 light red, 15 white.
extern const std::array<fb_rgb, fb_colours> fb_standard_palette;

struct framebuffer {
  // Colour index of pixel (x, y) at y * fb_width + x.
  std::array<std::uint8_t, fb_width * fb_height> px{};
  bool graphics = false;
  // Viewport (clip rectangle), screen pixels, inclusive; view origin.
  int vx1 = 0, vy1 = 0, vx2 = fb_width - 1, vy2 = fb_height - 1;
  int ox = 0, oy = 0;
  int colour = 15;
  int bkcolour = 0;     // standard colour shown for pixel value 0
  int cx = 0, cy = 0;   // current position, view coordinates
  // Text window, screen cells, inclusive, 1-based.
  int tr1 = 1, tc1 = 1, tr2 = fb_rows, tc2 = fb_cols;
  // Shared text position, screen cells, 1-based; tcol = last column + 1
  // means "wrap before the next character".
  int trow = 1, tcol = 1;
  // Counts every operation that may have changed pixels (for "drawn since").
  std::uint64_t version = 0;
  // Counts every switch of video mode (graphics or text).
  int mode_sets = 0;
};

// The palette the pixels are shown with: the standard palette, entry 0
// replaced by the background colour.
std::array<fb_rgb, fb_colours> fb_palette(const framebuffer& fb);

// 18: graphics mode, screen cleared to pixel value 0, every state reset
// (viewport the whole screen, origin (0, 0), colour 15, background 0, text
// window the whole screen, text and current position at their start).
// -1: back to text mode; pixels and state kept. Any other mode is not
// offered and changes nothing.
void fb_set_video_mode(framebuffer& fb, int mode);

// Whole screen to pixel value 0, whatever the viewport; text position to the
// top left of the text window. `area` 0 (whole screen) is the only one offered.
void fb_clear_screen(framebuffer& fb, int area);

// Viewport (x1, y1)-(x2, y2) in screen pixels, corners in either order,
// clipped to the screen; the view origin moves to its top left.
void fb_set_viewport(framebuffer& fb, int x1, int y1, int x2, int y2);

// View origin at screen pixel (x, y); the viewport is unchanged.
void fb_set_view_origin(framebuffer& fb, int x, int y);

// Drawing colour; the index is taken modulo 16 (as the 4-bit pixel stores it).
void fb_set_colour(framebuffer& fb, int colour);

// Background: pixel value 0 shows standard colour `colour` (modulo 16).
void fb_set_background(framebuffer& fb, long colour);

// Text window rows r1..r2, columns c1..c2 (1-based cells; 0 or values past
// the screen are clamped to it); the text position moves to its top left.
void fb_set_text_window(framebuffer& fb, int r1, int c1, int r2, int c2);

// Text position at row, column of the text window (1-based), clamped to it.
void fb_set_text_position(framebuffer& fb, int row, int col);

// Current position (view coordinates); nothing drawn.
void fb_move_to(framebuffer& fb, int x, int y);

// Bresenham line from the current position to (x, y), both end points drawn,
// clipped pixel by pixel (the pixels drawn are exactly those of the unclipped
// line that lie in the viewport); (x, y) becomes the current position.
void fb_line_to(framebuffer& fb, int x, int y);

// One pixel in the drawing colour, if inside the viewport; the current
// position is unchanged.
void fb_set_pixel(framebuffer& fb, int x, int y);

// Rectangle with corners (x1, y1), (x2, y2) in either order, inclusive:
// control 2 outline only, 3 filled; other controls draw nothing. The current
// position is unchanged.
void fb_rectangle(framebuffer& fb, int control, int x1, int y1, int x2, int y2);

// Pixel value at screen pixel (x, y), 0 <= x < 640, 0 <= y < 480 (asserted).
int fb_pixel(const framebuffer& fb, int x, int y);
