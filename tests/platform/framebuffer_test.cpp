#include "platform/framebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using pixel = std::pair<int, int>;

// Every pixel of colour c, in row-major order.
std::vector<pixel> lit(const framebuffer& fb, int c = 15) {
  std::vector<pixel> out;
  for (int y = 0; y < fb_height; ++y)
    for (int x = 0; x < fb_width; ++x)
      if (fb_pixel(fb, x, y) == c) out.emplace_back(x, y);
  return out;
}

framebuffer graphics() {
  framebuffer fb;
  fb_set_video_mode(fb, fb_mode_graphics);
  return fb;
}

struct line_case {
  const char* name;
  int x0, y0, x1, y1;
};

// One line per octant from the screen's middle, the four axis directions,
// the diagonals and a single point.
// Named in test output by the row name, not by its bytes.
void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }

const line_case line_cases[] = {
    {"octant_ene", 320, 240, 337, 245}, {"octant_nne", 320, 240, 325, 223},
    {"octant_nnw", 320, 240, 313, 221}, {"octant_wnw", 320, 240, 299, 233},
    {"octant_wsw", 320, 240, 301, 247}, {"octant_ssw", 320, 240, 316, 259},
    {"octant_sse", 320, 240, 323, 263}, {"octant_ese", 320, 240, 341, 251},
    {"right", 320, 240, 330, 240},      {"up", 320, 240, 320, 229},
    {"diagonal_down_left", 320, 240, 310, 250}, {"diagonal_up_right", 320, 240, 333, 227},
    {"point", 320, 240, 320, 240},
};

class FramebufferLine : public ::testing::TestWithParam<line_case> {};

// A Bresenham line: both end points, one pixel per step along the major axis,
// 8-connected, and every pixel within half a pixel of the true line.
TEST_P(FramebufferLine, IsBresenhamWithBothEnds) {
  const line_case& c = GetParam();
  framebuffer fb = graphics();
  fb_move_to(fb, c.x0, c.y0);
  fb_line_to(fb, c.x1, c.y1);
  const std::vector<pixel> p = lit(fb);
  const int dx = c.x1 - c.x0, dy = c.y1 - c.y0;
  const int major = std::max(std::abs(dx), std::abs(dy));
  ASSERT_EQ(static_cast<int>(p.size()), major + 1);
  EXPECT_EQ(fb_pixel(fb, c.x0, c.y0), 15);
  EXPECT_EQ(fb_pixel(fb, c.x1, c.y1), 15);
  const bool x_major = std::abs(dx) >= std::abs(dy);
  std::vector<int> along;
  for (const pixel& q : p) {
    // Distance from the true line, measured along the minor axis, <= 1/2.
    const long cross = static_cast<long>(q.first - c.x0) * dy - static_cast<long>(q.second - c.y0) * dx;
    EXPECT_LE(2 * std::labs(cross), major) << q.first << "," << q.second;
    along.push_back(x_major ? q.first : q.second);
  }
  std::sort(along.begin(), along.end());
  for (std::size_t i = 1; i < along.size(); ++i) EXPECT_EQ(along[i], along[i - 1] + 1);
  EXPECT_EQ(fb.cx, c.x1);
  EXPECT_EQ(fb.cy, c.y1);
}

INSTANTIATE_TEST_SUITE_P(Octants, FramebufferLine, ::testing::ValuesIn(line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Framebuffer, LineTiesFollowTheErrorTerm) {
  framebuffer fb = graphics();
  fb_move_to(fb, 0, 0);
  fb_line_to(fb, 5, 2);
  const std::vector<pixel> want = {{0, 0}, {1, 0}, {2, 1}, {4, 2}, {3, 1}, {5, 2}};
  std::vector<pixel> sorted_want = want;
  std::sort(sorted_want.begin(), sorted_want.end(), [](pixel a, pixel b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  EXPECT_EQ(lit(fb), sorted_want);
}

TEST(Framebuffer, LinesAreClippedToTheViewport) {
  framebuffer fb = graphics();
  fb_set_viewport(fb, 10, 10, 20, 20);  // origin now (10, 10)
  fb_move_to(fb, -10, 5);
  fb_line_to(fb, 20, 5);  // screen row 15, from x 0 to 30
  const std::vector<pixel> p = lit(fb);
  ASSERT_EQ(p.size(), 11u);
  EXPECT_EQ(p.front(), pixel(10, 15));
  EXPECT_EQ(p.back(), pixel(20, 15));
  fb_set_pixel(fb, 11, 11);  // screen (21, 21): outside
  fb_set_pixel(fb, -1, 0);   // screen (9, 10): outside
  EXPECT_EQ(lit(fb).size(), 11u);
  fb_set_pixel(fb, 10, 10);  // screen (20, 20): the inclusive corner
  EXPECT_EQ(fb_pixel(fb, 20, 20), 15);
}

// A far end point (as a clamped coordinate gives) draws exactly the part of
// the long line that lies on the screen.
TEST(Framebuffer, LineToAFarPointDrawsItsVisiblePart) {
  framebuffer fb = graphics();
  fb_move_to(fb, 0, 0);
  fb_line_to(fb, 32767, 16383);
  std::vector<int> per_column(fb_width, 0);
  for (const pixel& q : lit(fb)) {
    ++per_column[static_cast<std::size_t>(q.first)];
    const long cross = static_cast<long>(q.first) * 16383 - static_cast<long>(q.second) * 32767;
    EXPECT_LE(2 * std::labs(cross), 32767L);
  }
  for (int x = 0; x < fb_width; ++x) EXPECT_EQ(per_column[static_cast<std::size_t>(x)], 1) << x;

  framebuffer g = graphics();
  g.cx = -32768;
  g.cy = 240;
  fb_line_to(g, 32767, 240);  // starts far left, crosses the whole screen
  EXPECT_EQ(lit(g).size(), static_cast<std::size_t>(fb_width));
}

TEST(Framebuffer, RectangleCornersAreInclusive) {
  framebuffer fb = graphics();
  fb_rectangle(fb, 2, 9, 8, 5, 5);  // corners given in reverse order
  const std::vector<pixel> p = lit(fb);
  EXPECT_EQ(p.size(), 14u);  // 2 rows of 5 + 2 columns of 2
  for (const pixel& corner : {pixel(5, 5), pixel(9, 5), pixel(5, 8), pixel(9, 8)})
    EXPECT_EQ(fb_pixel(fb, corner.first, corner.second), 15);
  EXPECT_EQ(fb_pixel(fb, 7, 6), 0);
  EXPECT_EQ(fb_pixel(fb, 10, 5), 0);

  framebuffer filled = graphics();
  fb_rectangle(filled, 3, 5, 5, 9, 8);
  EXPECT_EQ(lit(filled).size(), 20u);
  framebuffer other = graphics();
  fb_rectangle(other, 1, 5, 5, 9, 8);
  EXPECT_TRUE(lit(other).empty());
}

TEST(Framebuffer, RectangleIsClippedEdgeByEdge) {
  framebuffer fb = graphics();
  fb_set_viewport(fb, 0, 0, 599, 449);
  fb_rectangle(fb, 2, 590, 440, 700, 500);  // right and bottom edges outside
  const std::vector<pixel> p = lit(fb);
  EXPECT_EQ(p.size(), 10u + 9u);  // top row x 590..599, left column y 441..449
  EXPECT_EQ(fb_pixel(fb, 599, 440), 15);
  EXPECT_EQ(fb_pixel(fb, 590, 449), 15);
}

TEST(Framebuffer, ViewOriginShiftsDrawingButNotTheClip) {
  framebuffer fb = graphics();
  fb_set_viewport(fb, 0, 0, 599, 449);
  fb_set_view_origin(fb, 300, 20);
  fb_set_pixel(fb, 0, 0);
  fb_set_pixel(fb, 299, 429);  // screen (599, 449): last pixel inside
  fb_set_pixel(fb, 300, 0);    // screen (600, 20): clipped
  fb_set_pixel(fb, -300, -20); // screen (0, 0)
  EXPECT_EQ(lit(fb), (std::vector<pixel>{{0, 0}, {300, 20}, {599, 449}}));
  fb_move_to(fb, 0, 299);
  fb_line_to(fb, 2, 299);
  EXPECT_EQ(fb_pixel(fb, 302, 319), 15);
  EXPECT_EQ(fb.cx, 2);  // the current position is kept in view coordinates
}

TEST(Framebuffer, VideoModes) {
  framebuffer fb;
  EXPECT_FALSE(fb.graphics);
  fb_set_pixel(fb, 1, 1);  // text mode: no graphics screen to draw on
  fb_move_to(fb, 0, 0);
  fb_line_to(fb, 5, 5);
  EXPECT_TRUE(lit(fb).empty());
  EXPECT_EQ(fb.cx, 5);

  fb_set_video_mode(fb, fb_mode_graphics);
  fb_set_colour(fb, 12);
  fb_set_viewport(fb, 10, 10, 20, 20);
  fb_set_pixel(fb, 0, 0);
  fb_set_video_mode(fb, fb_mode_text);  // pixels stay (the window keeps them)
  EXPECT_EQ(fb_pixel(fb, 10, 10), 12);
  fb_set_video_mode(fb, 12);  // not offered: nothing changes
  EXPECT_FALSE(fb.graphics);
  fb_set_video_mode(fb, fb_mode_graphics);  // cleared, state reset
  EXPECT_TRUE(lit(fb, 12).empty());
  EXPECT_EQ(fb.colour, 15);
  EXPECT_EQ(fb.ox, 0);
  EXPECT_EQ(fb.vx2, fb_width - 1);
  EXPECT_EQ(fb.mode_sets, 3);
}

TEST(Framebuffer, ClearScreenIgnoresTheViewportAndHomesTheText) {
  framebuffer fb = graphics();
  fb_rectangle(fb, 3, 0, 0, 639, 479);
  fb_set_viewport(fb, 0, 0, 599, 449);
  fb_set_text_window(fb, 0, 0, 60, 60);
  fb_set_text_position(fb, 12, 7);
  fb_clear_screen(fb, 0);
  EXPECT_TRUE(lit(fb).empty());
  EXPECT_EQ(fb.trow, 1);
  EXPECT_EQ(fb.tcol, 1);
}

TEST(Framebuffer, TextWindowAndPositionAreClamped) {
  framebuffer fb = graphics();
  fb_set_text_window(fb, 0, 0, 60, 60);
  EXPECT_EQ(fb.tr1, 1);
  EXPECT_EQ(fb.tc1, 1);
  EXPECT_EQ(fb.tr2, 30);
  EXPECT_EQ(fb.tc2, 60);
  fb_set_text_position(fb, 23, 45);
  EXPECT_EQ(fb.trow, 23);
  EXPECT_EQ(fb.tcol, 45);
  fb_set_text_position(fb, 40, 75);
  EXPECT_EQ(fb.trow, 30);
  EXPECT_EQ(fb.tcol, 60);
  fb_set_text_window(fb, 5, 11, 10, 20);
  fb_set_text_position(fb, 1, 1);
  EXPECT_EQ(fb.trow, 5);
  EXPECT_EQ(fb.tcol, 11);
}

TEST(Framebuffer, ColoursAndBackground) {
  framebuffer fb = graphics();
  fb_set_colour(fb, 12 + 16);  // a 4-bit pixel keeps the low four bits
  fb_set_pixel(fb, 3, 3);
  EXPECT_EQ(fb_pixel(fb, 3, 3), 12);
  EXPECT_EQ(fb_palette(fb)[0].r, 0);
  fb_set_background(fb, 1);  // pixel value 0 now shows blue
  EXPECT_EQ(fb_palette(fb)[0].b, 0xAA);
  EXPECT_EQ(fb_palette(fb)[15].r, 0xFF);
  EXPECT_EQ(fb_palette(fb)[12].g, 0x55);
}

}  // namespace
