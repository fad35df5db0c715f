#include "platform/framebuffer_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_font.h"

namespace {

class FramebufferText : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = test_temp("korvel_text_font.psf");
    write_file(path, test_psf1(false));
    std::string why;
    ASSERT_TRUE(font_load(path, f, why)) << why;
    fb_set_video_mode(fb, fb_mode_graphics);
  }
  void console(const std::string& s) { fb_console_text(fb, &f, s.data(), s.size()); }
  void out(const std::string& s) { fb_outtext(fb, &f, s.data(), s.size()); }

  font f;
  framebuffer fb;
};

TEST_F(FramebufferText, ControlCharactersActAsOnAConsole) {
  console("ab\n\tc\rd");
  EXPECT_EQ(cell_glyph(fb, 1, 1), 'a');
  EXPECT_EQ(cell_glyph(fb, 1, 2), 'b');
  EXPECT_EQ(cell_glyph(fb, 2, 9), 'c');  // tab from column 1 to 9
  EXPECT_EQ(cell_glyph(fb, 2, 1), 'd');  // carriage return to column 1
  EXPECT_EQ(cell_glyph(fb, 2, 2), -1);
  EXPECT_EQ(fb.trow, 2);
  EXPECT_EQ(fb.tcol, 2);
  console("\t\t\t\t\t\tx");  // the distribution plot's six tabs
  EXPECT_EQ(cell_glyph(fb, 2, 49), 'x');
  console("\n1234567\t8\t");
  EXPECT_EQ(cell_glyph(fb, 3, 9), '8');  // column 8 to 9, the next multiple of 8
  EXPECT_EQ(fb.tcol, 17);
  console("\x01\x7f\b");  // other controls show nothing; backspace one back
  EXPECT_EQ(fb.tcol, 16);
}

TEST_F(FramebufferText, ConsoleLinesWrapAtColumn80AndScroll) {
  console(std::string(80, 'w'));
  EXPECT_EQ(fb.trow, 1);  // the wrap waits for the next character
  console("\n");
  EXPECT_EQ(fb.trow, 2);  // 80 characters and a line break make one line
  console(std::string(81, 'v'));
  EXPECT_EQ(cell_glyph(fb, 2, 80), 'v');
  EXPECT_EQ(cell_glyph(fb, 3, 1), 'v');
  EXPECT_EQ(cell_glyph(fb, 3, 2), -1);
  console("\t\t\t\t\t\t\t\t\t\t\t\tz");  // a tab stops at the last column
  EXPECT_EQ(cell_glyph(fb, 3, 80), 'z');

  fb_set_text_position(fb, 30, 1);
  console("bottom\nnext");
  EXPECT_EQ(fb.trow, 30);
  EXPECT_EQ(cell_glyph(fb, 29, 1), 'b');  // moved up one row
  EXPECT_EQ(cell_glyph(fb, 30, 1), 'n');
  EXPECT_EQ(cell_glyph(fb, 30, 5), -1);   // the new row starts blank
  EXPECT_EQ(cell_glyph(fb, 1, 1), 'v');   // row 1 is gone: row 2's text is there
}

TEST_F(FramebufferText, OuttextStaysInTheTextWindow) {
  fb_set_colour(fb, 12);
  fb_rectangle(fb, 3, 480, 0, 639, 479);  // right of column 60
  fb_set_text_window(fb, 0, 0, 60, 60);
  fb_set_text_position(fb, 1, 58);
  out("abcd");
  EXPECT_EQ(cell_glyph(fb, 1, 60), 'c');
  EXPECT_EQ(cell_glyph(fb, 2, 1), 'd');
  fb_set_text_position(fb, 30, 59);
  out("xyz");  // wraps past the bottom: the window scrolls, column 61 on stays
  EXPECT_EQ(cell_glyph(fb, 29, 59), 'x');
  EXPECT_EQ(cell_glyph(fb, 30, 1), 'z');
  EXPECT_EQ(fb_pixel(fb, 480, 0), 12);
  EXPECT_EQ(fb_pixel(fb, 639, 479), 12);
  // Console text shares the position but spans the whole screen.
  fb_set_text_position(fb, 5, 60);
  console("pq");
  EXPECT_EQ(cell_glyph(fb, 5, 61), 'q');
}

TEST_F(FramebufferText, CellsAreOpaqueAndUnaffectedByTheViewport) {
  fb_set_colour(fb, 12);
  fb_rectangle(fb, 3, 0, 0, 639, 479);
  fb_set_viewport(fb, 100, 100, 200, 200);
  fb_set_text_position(fb, 2, 3);
  console(" ");
  EXPECT_EQ(cell_glyph(fb, 2, 3), ' ');  // only 0 and 15 in the cell: its background is painted
  EXPECT_EQ(fb_pixel(fb, 24, 16), 12);  // next cell untouched
}

TEST_F(FramebufferText, Utf8LatinOneAndMissingGlyphs) {
  font mapped;
  const std::string path = test_temp("korvel_text_font_table.psf");
  write_file(path, test_psf1(true));
  std::string why;
  ASSERT_TRUE(font_load(path, mapped, why)) << why;
  const std::string s = "A\xC3\xA9\xE9\xE2\x98\xBA\xE4\xB8\x80";  // A, é (UTF-8), é (Latin-1), U+263A, U+4E00
  fb_console_text(fb, &mapped, s.data(), s.size());
  EXPECT_EQ(cell_glyph(fb, 1, 1), 'A' - 1);
  EXPECT_EQ(cell_glyph(fb, 1, 2), 0xE9 - 1);
  EXPECT_EQ(cell_glyph(fb, 1, 3), 0xE9 - 1);
  EXPECT_EQ(cell_glyph(fb, 1, 4), 200);
  EXPECT_EQ(cell_glyph(fb, 1, 5), '?' - 1);  // no glyph: a question mark
}

TEST_F(FramebufferText, WithoutAFontCellsStayBlank) {
  fb_set_colour(fb, 12);
  fb_rectangle(fb, 3, 0, 0, 639, 479);
  fb_console_text(fb, nullptr, "hi", 2);
  EXPECT_EQ(cell_glyph(fb, 1, 1), -1);
  EXPECT_EQ(cell_glyph(fb, 1, 2), -1);
  EXPECT_EQ(fb.tcol, 3);
  font empty;
  fb_outtext(fb, &empty, "x", 1);
  EXPECT_EQ(cell_glyph(fb, 1, 3), -1);
}

TEST_F(FramebufferText, TextModeLeavesEverything) {
  fb_set_video_mode(fb, fb_mode_text);
  const std::uint64_t v = fb.version;
  console("hello\n");
  out("x");
  EXPECT_EQ(cell_glyph(fb, 1, 1), -1);
  EXPECT_EQ(fb.trow, 1);
  EXPECT_EQ(fb.version, v);
}

}  // namespace
