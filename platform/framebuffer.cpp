#include "platform/framebuffer.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <utility>

const std::array<fb_rgb, fb_colours> fb_standard_palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

namespace {

// A colour index as the 4-bit pixel keeps it.
int colour_index(long c) { return static_cast<int>(((c % fb_colours) + fb_colours) % fb_colours); }

// Pixel at screen coordinates, if inside the viewport.
void plot(framebuffer& fb, int sx, int sy) {
  if (sx < fb.vx1 || sx > fb.vx2 || sy < fb.vy1 || sy > fb.vy2) return;
  fb.px[static_cast<std::size_t>(sy) * fb_width + static_cast<std::size_t>(sx)] =
      static_cast<std::uint8_t>(fb.colour);
}

// Horizontal run x1..x2 (x1 <= x2) on screen row sy, clipped to the viewport.
void span(framebuffer& fb, int x1, int x2, int sy) {
  if (sy < fb.vy1 || sy > fb.vy2) return;
  x1 = std::max(x1, fb.vx1);
  x2 = std::min(x2, fb.vx2);
  for (int x = x1; x <= x2; ++x) plot(fb, x, sy);
}

}  // namespace

std::array<fb_rgb, fb_colours> fb_palette(const framebuffer& fb) {
  std::array<fb_rgb, fb_colours> p = fb_standard_palette;
  p[0] = fb_standard_palette[static_cast<std::size_t>(fb.bkcolour)];
  return p;
}

void fb_set_video_mode(framebuffer& fb, int mode) {
  if (mode == fb_mode_text) {
    fb.graphics = false;
    ++fb.mode_sets;
    return;
  }
  if (mode != fb_mode_graphics) return;
  const std::uint64_t version = fb.version;
  const int mode_sets = fb.mode_sets;
  fb = framebuffer{};
  fb.graphics = true;
  fb.version = version + 1;
  fb.mode_sets = mode_sets + 1;
}

void fb_clear_screen(framebuffer& fb, int area) {
  if (!fb.graphics || area != 0) return;
  fb.px.fill(0);
  fb.trow = fb.tr1;
  fb.tcol = fb.tc1;
  ++fb.version;
}

void fb_set_viewport(framebuffer& fb, int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  fb.ox = x1;
  fb.oy = y1;
  // An empty intersection with the screen leaves vx1 > vx2: nothing is drawn.
  fb.vx1 = std::max(x1, 0);
  fb.vy1 = std::max(y1, 0);
  fb.vx2 = std::min(x2, fb_width - 1);
  fb.vy2 = std::min(y2, fb_height - 1);
}

void fb_set_view_origin(framebuffer& fb, int x, int y) {
  fb.ox = x;
  fb.oy = y;
}

void fb_set_colour(framebuffer& fb, int colour) { fb.colour = colour_index(colour); }

void fb_set_background(framebuffer& fb, long colour) {
  fb.bkcolour = colour_index(colour);
  ++fb.version;  // what pixel value 0 shows has changed
}

void fb_set_text_window(framebuffer& fb, int r1, int c1, int r2, int c2) {
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  fb.tr1 = std::clamp(r1, 1, fb_rows);
  fb.tr2 = std::clamp(r2, 1, fb_rows);
  fb.tc1 = std::clamp(c1, 1, fb_cols);
  fb.tc2 = std::clamp(c2, 1, fb_cols);
  fb.trow = fb.tr1;
  fb.tcol = fb.tc1;
}

void fb_set_text_position(framebuffer& fb, int row, int col) {
  fb.trow = std::clamp(fb.tr1 + row - 1, fb.tr1, fb.tr2);
  fb.tcol = std::clamp(fb.tc1 + col - 1, fb.tc1, fb.tc2);
}

void fb_move_to(framebuffer& fb, int x, int y) {
  fb.cx = x;
  fb.cy = y;
}

void fb_line_to(framebuffer& fb, int x, int y) {
  if (fb.graphics) {
    // Integer Bresenham over all octants: one pixel per step of the major
    // axis, error term e = dx + dy kept exact (dy <= 0).
    int x0 = fb.cx + fb.ox, y0 = fb.cy + fb.oy;
    const int x1 = x + fb.ox, y1 = y + fb.oy;
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int e = dx + dy;
    for (;;) {
      plot(fb, x0, y0);
      if (x0 == x1 && y0 == y1) break;
      // Coordinates only move toward the end point: once past the viewport
      // on that side the rest of the line stays outside (keeps clamped far
      // end points cheap).
      if ((sx > 0 ? x0 > fb.vx2 : x0 < fb.vx1) || (sy > 0 ? y0 > fb.vy2 : y0 < fb.vy1)) break;
      const int e2 = 2 * e;
      if (e2 >= dy) {
        e += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        e += dx;
        y0 += sy;
      }
    }
    ++fb.version;
  }
  fb.cx = x;
  fb.cy = y;
}

void fb_set_pixel(framebuffer& fb, int x, int y) {
  if (!fb.graphics) return;
  plot(fb, x + fb.ox, y + fb.oy);
  ++fb.version;
}

void fb_rectangle(framebuffer& fb, int control, int x1, int y1, int x2, int y2) {
  if (!fb.graphics || (control != 2 && control != 3)) return;
  x1 += fb.ox;
  x2 += fb.ox;
  y1 += fb.oy;
  y2 += fb.oy;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (control == 3) {
    for (int y = std::max(y1, fb.vy1); y <= std::min(y2, fb.vy2); ++y) span(fb, x1, x2, y);
  } else {
    span(fb, x1, x2, y1);
    span(fb, x1, x2, y2);
    for (int y = std::max(y1 + 1, fb.vy1); y <= std::min(y2 - 1, fb.vy2); ++y) {
      plot(fb, x1, y);
      plot(fb, x2, y);
    }
  }
  ++fb.version;
}

int fb_pixel(const framebuffer& fb, int x, int y) {
  assert(x >= 0 && x < fb_width && y >= 0 && y < fb_height);
  return fb.px[static_cast<std::size_t>(y) * fb_width + static_cast<std::size_t>(x)];
}
