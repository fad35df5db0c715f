#include "platform/framebuffer_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int tab_width = 8;

struct region {
  int r1, c1, r2, c2;  // cells, inclusive, 1-based
};

std::size_t at(int x, int y) {
  return static_cast<std::size_t>(y) * fb_width + static_cast<std::size_t>(x);
}

// Region up by one text row; its last row cleared.
void scroll(framebuffer& fb, const region& g) {
  const int x0 = (g.c1 - 1) * fb_cell_w, w = (g.c2 - g.c1 + 1) * fb_cell_w;
  const int top = (g.r1 - 1) * fb_cell_h, bottom = g.r2 * fb_cell_h;  // pixel rows [top, bottom)
  for (int y = top; y + fb_cell_h < bottom; ++y)
    std::memmove(&fb.px[at(x0, y)], &fb.px[at(x0, y + fb_cell_h)], static_cast<std::size_t>(w));
  for (int y = bottom - fb_cell_h; y < bottom; ++y)
    std::memset(&fb.px[at(x0, y)], 0, static_cast<std::size_t>(w));
}

void next_row(framebuffer& fb, const region& g) {
  fb.tcol = g.c1;
  if (fb.trow >= g.r2) {
    fb.trow = g.r2;
    scroll(fb, g);
  } else {
    ++fb.trow;
  }
}

void draw_cell(framebuffer& fb, const font* f, int row, int col, char32_t c) {
  int g = -1;
  if (f != nullptr && f->nglyphs > 0) {
    g = font_glyph(*f, c);
    if (g < 0) g = font_glyph(*f, U'?');
  }
  const int x0 = (col - 1) * fb_cell_w, y0 = (row - 1) * fb_cell_h;
  for (int r = 0; r < fb_cell_h; ++r) {
    const std::uint8_t bits = g >= 0 ? f->bits[static_cast<std::size_t>(g) * font_glyph_h + static_cast<std::size_t>(r)] : 0;
    for (int b = 0; b < fb_cell_w; ++b)
      fb.px[at(x0 + b, y0 + r)] = (bits & (0x80 >> b)) ? fb_text_colour : 0;
  }
}

// Next character of s[0..n): a UTF-8 sequence, or a single byte as Latin-1.
char32_t next_char(const unsigned char* s, std::size_t n, std::size_t& i) {
  const unsigned char b = s[i];
  int more = 0;
  char32_t c = 0;
  if ((b & 0xE0) == 0xC0) { more = 1; c = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { more = 2; c = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { more = 3; c = b & 0x07; }
  if (more > 0 && i + static_cast<std::size_t>(more) < n) {
    bool ok = true;
    for (int k = 1; k <= more; ++k) {
      if ((s[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) ok = false;
    }
    if (ok) {
      for (int k = 1; k <= more; ++k) c = c << 6 | (s[i + static_cast<std::size_t>(k)] & 0x3F);
      i += static_cast<std::size_t>(more) + 1;
      return c;
    }
  }
  ++i;
  return b;
}

void write(framebuffer& fb, const font* f, const char* text, std::size_t n, const region& g) {
  if (!fb.graphics) return;
  // The shared position may lie outside this region (text window smaller
  // than the screen): bring it inside first.
  fb.trow = std::clamp(fb.trow, g.r1, g.r2);
  fb.tcol = std::clamp(fb.tcol, g.c1, g.c2 + 1);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < n;) {
    const char32_t c = next_char(s, n, i);
    if (c == U'\n') {
      next_row(fb, g);
    } else if (c == U'\r') {
      fb.tcol = g.c1;
    } else if (c == U'\t') {
      if (fb.tcol <= g.c2)
        fb.tcol = std::min(g.c1 + ((fb.tcol - g.c1) / tab_width + 1) * tab_width, g.c2);
    } else if (c == U'\b') {
      if (fb.tcol > g.c1) --fb.tcol;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      // other control characters show nothing
    } else {
      if (fb.tcol > g.c2) next_row(fb, g);
      draw_cell(fb, f, fb.trow, fb.tcol, c);
      ++fb.tcol;
    }
  }
  ++fb.version;
}

}  // namespace

void fb_outtext(framebuffer& fb, const font* f, const char* s, std::size_t n) {
  write(fb, f, s, n, region{fb.tr1, fb.tc1, fb.tr2, fb.tc2});
}

void fb_console_text(framebuffer& fb, const font* f, const char* s, std::size_t n) {
  write(fb, f, s, n, region{1, 1, fb_rows, fb_cols});
}
