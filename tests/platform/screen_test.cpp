/*
 * Drives the screen through the calls a run makes (console text, graphics calls, key waits) and
 * checks what reaches the framebuffer, the screens folder, standard output and standard error.
 * Graphics calls and console text draw into one framebuffer, and a key wait in graphics mode is
 * the moment its picture is kept as a PNG. The screen's state is shared by the whole process, so
 * each test calls start() before it draws, and TearDown resets it. Tests that need other settings
 * change them after start().
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "graphics/graphics.h"
#include "png_decode.h"
#include "test_font.h"

namespace fs = std::filesystem;

namespace {

// Sorted because a directory iterator gives no fixed order. A missing folder gives an empty list,
// so a comparison fails instead of throwing.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    console_set_tty_path("");  // no terminal: a key wait returns at once
    font_path = test_temp("korvel_screen_font.psf");
    write_file(font_path, test_psf1(false));
    // Two levels, neither present at the start of a test, so the screen has to create the parent
    // as well. Cleaning up removes the parent and with it both.
    dir = fs::path(test_temp("korvel_screens")) / "nested";
    fs::remove_all(dir.parent_path());
  }
  void TearDown() override {
    screen_reset();
    // Puts default options in place of the test's batch run and its folder, which is about to be
    // removed.
    screen_start(display_options{});
    fs::remove_all(dir.parent_path());
  }
  // A batch run's screen; `unseen`: drawn all the same, to be read back.
  void start(const std::string& screens, bool unseen = true) {
    display_options o;
    o.batch = true;
    o.screens_dir = screens;
    screen_reset();
    screen_start(o);
    screen_set_draw_unseen(unseen);
    // Set on every start, so a test that wants a missing font has to name it after this call.
    screen_set_font_path(font_path);
  }

  std::string font_path;
  fs::path dir;
};

TEST_F(Screen, ConsoleTextShowsWhileGraphicsModeIsOn) {
  start("");
  ::testing::internal::CaptureStdout();
  console_printf("in text mode");
  EXPECT_EQ(cell_glyph(screen_framebuffer(), 1, 1), -1);
  gfx::_setvideomode(gfx::mode_graphics);
  gfx::_settextposition(3, 5);
  gfx::_outtext("o");
  console_printf("k\n%d", 7);
  gfx::_setvideomode(gfx::mode_text);
  console_printf("gone");
  // Console text goes to standard output in both modes. The "o" is absent because _outtext draws
  // only.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "in text modek\n7gone");
  const framebuffer& fb = screen_framebuffer();
  EXPECT_EQ(cell_glyph(fb, 3, 5), 'o');
  EXPECT_EQ(cell_glyph(fb, 3, 6), 'k');  // console text goes on at the shared position
  EXPECT_EQ(cell_glyph(fb, 4, 1), '7');
  // "gone" would have followed the 7 here; in text mode it leaves the kept picture alone.
  EXPECT_EQ(cell_glyph(fb, 4, 2), -1);
}

TEST_F(Screen, MissingFontIsSaidOnceAndCellsStayBlank) {
  start("");
  screen_set_font_path(test_temp("korvel-no-such-font.psf.gz"));
  gfx::_setvideomode(gfx::mode_graphics);
  gfx::_setcolor(gfx::light_red);
  // A coloured ground tells blanked cells from untouched ones: cell_glyph gives -1 for a blank
  // cell but -2 for a red one.
  gfx::_rectangle(3, 0, 0, 639, 479);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  console_printf("one");
  gfx::_outtext("two");
  console_printf("three");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(err, "korvel: console font '"), 1) << err;
  EXPECT_EQ(count(err, "text on the screen stays blank\n"), 1) << err;
  EXPECT_EQ(cell_glyph(screen_framebuffer(), 1, 1), -1);
  EXPECT_EQ(cell_glyph(screen_framebuffer(), 1, 11), -1);
  // The three texts take 3 + 3 + 5 = 11 columns, so x = 88 is the first pixel past them and must
  // still be red.
  EXPECT_EQ(fb_pixel(screen_framebuffer(), 8 * 11, 0), gfx::light_red);  // after the text
}

TEST_F(Screen, ScreensAreKeptInTheOrderShown) {
  start(dir.string(), false);  // the screens alone make the drawing happen
  EXPECT_TRUE(fs::is_directory(dir));  // created, parents too
  console_wait_key();                  // text mode: nothing kept
  gfx::begin_picture(gfx::picture::preview, 1);
  gfx::_setvideomode(gfx::mode_graphics);
  gfx::_setpixel(1, 1);
  console_wait_key();
  console_wait_key();  // nothing drawn since: not kept again
  gfx::begin_picture(gfx::picture::preview, 2);
  // Without the clear, pixel (1, 1) of the first preview would still be set in the second file,
  // which is checked below.
  gfx::_clearscreen(0);
  gfx::_setpixel(2, 2);
  console_wait_key();
  gfx::_setvideomode(gfx::mode_text);
  // Set once, the cycle number names both the distribution and the fit screen.
  screen_set_cycle(4);
  gfx::begin_picture(gfx::picture::distribution, 0);
  gfx::_setvideomode(gfx::mode_graphics);
  ::testing::internal::CaptureStdout();
  console_printf("\n emm problem");  // a message of the analysis over the distribution
  ::testing::internal::GetCapturedStdout();
  console_wait_key();
  gfx::begin_picture(gfx::picture::fit, 0);
  gfx::_setvideomode(gfx::mode_graphics);
  gfx::_setcolor(gfx::light_red);
  gfx::_rectangle(gfx::border, 10, 20, 300, 319);
  console_wait_key();
  // All six waits count, also the one in text mode and the one with nothing new. File numbers
  // count kept screens only, so they run to 004.
  EXPECT_EQ(screen_key_waits(), 6);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"001-preview-set1.png", "002-preview-set2.png",
                                                     "003-distribution-cycle4.png", "004-fit-cycle4.png"}));

  decoded_png png;
  ASSERT_EQ(png_decode((dir / "004-fit-cycle4.png").string(), png), "");
  const framebuffer& fb = screen_framebuffer();
  // Nothing was drawn after the last wait, so the framebuffer still equals the last file.
  EXPECT_TRUE(std::equal(png.px.begin(), png.px.end(), fb.px.begin()));
  ASSERT_EQ(png_decode((dir / "002-preview-set2.png").string(), png), "");
  EXPECT_EQ(png.px[2 * 640 + 2], 15);
  EXPECT_EQ(png.px[1 * 640 + 1], 0);
}

TEST_F(Screen, AScreenBeforeAnyPlotIsNamedScreen) {
  start(dir.string());
  // The mode switch alone counts as something new to keep: no pixel is drawn before the wait.
  gfx::_setvideomode(gfx::mode_graphics);
  console_wait_key();
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"001-screen.png"}));
}

// Two screens with a pixel each: a fault met on the first must not be said
// again on the second.
void draw_two_screens() {
  gfx::_setvideomode(gfx::mode_graphics);
  gfx::_setpixel(0, 0);
  console_wait_key();
  // The second wait needs a change to the picture, or it would not try to keep a screen and could
  // not repeat the message.
  gfx::_setpixel(1, 0);
  console_wait_key();
}

TEST_F(Screen, AFolderThatCannotBeMadeIsSaidOnce) {
  const fs::path file = fs::path(test_temp("korvel_screens_file"));
  // An ordinary file stands where the parent folder would be, so "sub" cannot be created below it.
  std::ofstream(file) << "x";
  ::testing::internal::CaptureStderr();
  start((file / "sub").string());
  draw_two_screens();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, "korvel: screens folder '"), 1) << err;
  // No other message either: the two screens that follow must not complain about the same fault in
  // other words.
  EXPECT_EQ(count(err, "korvel:"), 1) << err;
  fs::remove(file);
}

TEST_F(Screen, AScreenThatCannotBeWrittenIsSaidOnce) {
  start(dir.string());
  fs::remove_all(dir);  // the folder goes away after the start
  ::testing::internal::CaptureStderr();
  draw_two_screens();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, "korvel: screen '"), 1) << err;
  // The one message names the first screen, so it came from the first failed attempt.
  EXPECT_EQ(count(err, "001-screen.png' cannot be written"), 1) << err;
}

// A batch run without screens: nothing shows the framebuffer, so nothing is
// drawn (not even the console's text layer, whose font is then never read),
// while standard output and the key waits stay as they are.
TEST_F(Screen, UnseenDrawingLeavesTheFramebufferAlone) {
  start("", false);
  // Acts as a tripwire: reading this font would put a message on standard error, which has to stay
  // empty.
  screen_set_font_path(test_temp("korvel-no-such-font.psf.gz"));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  gfx::begin_picture(gfx::picture::distribution, 0);
  gfx::_setvideomode(gfx::mode_graphics);
  gfx::_setcolor(gfx::light_red);
  gfx::_rectangle(3, 0, 0, 639, 479);
  gfx::_settextposition(2, 3);
  gfx::_outtext("plot");
  console_printf("\tline %d\n\r x\n", 1);
  // More lines than the 30 text rows, so drawn text would have scrolled the picture.
  for (int i = 0; i < 40; ++i) console_printf("\n scroll %d", i);
  gfx::end_picture();
  console_wait_key();
  gfx::_setvideomode(gfx::mode_text);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "");
  // rfind from position 0 tests for a prefix. Tabs and carriage returns pass through unchanged,
  // and "plot" does not come first, as _outtext prints nothing.
  EXPECT_EQ(out.rfind("\tline 1\n\r x\n\n scroll 0", 0), 0u);
  EXPECT_EQ(count(out, "\n scroll "), 40);
  EXPECT_EQ(screen_key_waits(), 1);
  const framebuffer& fb = screen_framebuffer();
  EXPECT_FALSE(fb.graphics);
  // Version and mode count still at zero show that even the switch to graphics never reached the
  // framebuffer, which blank pixels alone would not prove.
  EXPECT_EQ(fb.version, 0u);
  EXPECT_EQ(fb.mode_sets, 0);
  EXPECT_TRUE(std::all_of(fb.px.begin(), fb.px.end(), [](std::uint8_t p) { return p == 0; }));
}

TEST_F(Screen, HeadlessWithoutADisplayOrInBatch) {
  start("");
  gfx::_setvideomode(gfx::mode_graphics);  // no window is tried in batch mode
  gfx::end_picture();
  console_wait_key();  // no window, no terminal: returns at once
  // The wait is counted although there was nothing to wait for.
  EXPECT_EQ(screen_key_waits(), 1);
}

}  // namespace
