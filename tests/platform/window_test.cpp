// The window under a virtual X server that the test starts itself (Xvfb on a
// free display): the picture in the window is the framebuffer (screenshot by
// xwd), scaled with its aspect kept; a key sent with xdotool ends a key wait;
// closing the window or losing the display leaves a headless run. Without
// Xvfb, xwd or xdotool these tests fail: they are never skipped. Each test
// needs a process of its own (the window opens once per run), as ctest runs
// them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "graphics/graphics.h"
#include "test_font.h"
#include "xvfb.h"

namespace {

constexpr int start_timeout_s = 15;
constexpr int wait_timeout_s = 30;

// The window opens once per process, as in a run: ctest runs every test in a
// process of its own (by hand: one --gtest_filter at a time).
// The window module is the one of this build (the tests do not lie beside
// the program).
bool first_test_in_process() {
  static int tests_in_process = 0;
  window_set_module_path(KORVEL_WINDOW_MODULE);
  return ++tests_in_process == 1;
}

class ScreenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(first_test_in_process()) << "one window test per process";
    const std::string why = xvfb_start(start_timeout_s, display, server);
    ASSERT_EQ(why, "");
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    console_set_tty_path("");
    const std::string font = test_temp("korvel_window_font.psf");
    write_file(font, test_psf1(false));
    screen_set_font_path(font);
    display_options o;  // not batch: the window opens at the first switch to graphics
    screen_start(o);
  }
  void TearDown() override { stop_process(server); }

  // A picture with every colour, lines and text.
  static void draw() {
    gfx::_setvideomode(gfx::mode_graphics);
    for (int c = 0; c < 16; ++c) {
      gfx::_setcolor(static_cast<gfx::coord>(c));
      gfx::_rectangle(3, static_cast<gfx::coord>(40 * c), 300, static_cast<gfx::coord>(40 * c + 37), 479);
    }
    gfx::_setcolor(gfx::light_red);
    gfx::_moveto(0, 0);
    gfx::_lineto(639, 299);
    gfx::_setcolor(gfx::white);
    gfx::_rectangle(gfx::border, 0, 0, 639, 479);
    gfx::_settextposition(2, 3);
    gfx::_outtext("korvel window");
    gfx::end_picture();
  }

  std::string window_id() {
    bool ok = false;
    std::string id = run_output("xdotool search --sync --name '^korvel$'", 10, ok);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (id.find('\n') != std::string::npos) id = id.substr(0, id.find('\n'));
    EXPECT_TRUE(ok) << "xdotool found no window (xdotool installed?)";
    return id;
  }

  // The screenshot shows the framebuffer at `scale`, offset (ox, oy), and
  // black outside it. Retried while the server catches up (bounded).
  void expect_picture(const std::string& id, int scale, int ox, int oy, int w, int h) {
    const framebuffer& fb = screen_framebuffer();
    const std::array<fb_rgb, fb_colours> pal = fb_palette(fb);
    std::string last;
    for (int attempt = 0; attempt < 50; ++attempt) {
      window_pump();
      screenshot shot;
      last = grab_window(id, shot);
      if (last.empty() && (shot.width != w || shot.height != h)) {
        last = "window is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
      } else if (last.empty()) {
        for (int y = 0; y < h && last.empty(); ++y)
          for (int x = 0; x < w; ++x) {
            const int fx = (x - ox) / scale, fy = (y - oy) / scale;
            const bool in = x >= ox && y >= oy && fx < fb_width && fy < fb_height;
            const fb_rgb want = in ? pal[static_cast<std::size_t>(fb_pixel(fb, fx, fy))] : fb_rgb{0, 0, 0};
            const auto& got = shot.rgb[static_cast<std::size_t>(y * w + x)];
            if (got[0] != want.r || got[1] != want.g || got[2] != want.b) {
              last = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
              break;
            }
          }
        if (last.empty()) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << last;
  }

  std::string display;
  pid_t server = -1;
};

TEST_F(ScreenWindow, ShowsTheFramebufferScaledWithItsAspectKept) {
  draw();
  ASSERT_EQ(window_status(), window_state::open);
  const std::string id = window_id();
  ASSERT_FALSE(id.empty());
  // The first window is the largest whole multiple of 640 x 480 within 90%
  // of the 1600 x 1200 screen.
  expect_picture(id, 2, 0, 0, 1280, 960);

  bool ok = false;
  run_output("xdotool windowsize " + id + " 640 480", 10, ok);
  ASSERT_TRUE(ok);
  expect_picture(id, 1, 0, 0, 640, 480);
  run_output("xdotool windowsize " + id + " 1280 480", 10, ok);
  ASSERT_TRUE(ok);
  expect_picture(id, 1, 320, 0, 1280, 480);  // black bars left and right

  // Text mode keeps the last picture; the window does not close.
  gfx::_setvideomode(gfx::mode_text);
  console_printf("text mode\n");
  EXPECT_EQ(window_status(), window_state::open);
  expect_picture(id, 1, 320, 0, 1280, 480);
}

TEST_F(ScreenWindow, AKeyInTheWindowEndsAKeyWait) {
  draw();
  const std::string id = window_id();
  ASSERT_FALSE(id.empty());
  // Keys keep coming until the wait has seen one (a key before the wait
  // starts is dropped on purpose).
  const pid_t keys = start_group("for i in $(seq 300); do xdotool key --window " + id +
                                 " space; sleep 0.1; done");
  {
    watchdog guard(wait_timeout_s, "the key wait's end");
    console_wait_key();
  }
  stop_group(keys);
  EXPECT_EQ(screen_key_waits(), 1);
  EXPECT_EQ(window_status(), window_state::open);
}

TEST_F(ScreenWindow, ClosingTheWindowLeavesAHeadlessRun) {
  draw();
  const std::string id = window_id();
  ASSERT_FALSE(id.empty());
  {
    // The request goes again every half second: on a loaded machine the
    // first can come before the window is ready for it and be lost.
    watchdog guard(wait_timeout_s, "the window's close");
    for (int i = 0; window_status() == window_state::open; ++i) {
      if (i % 25 == 0) {
        ASSERT_EQ(send_close_request(display, id), "");
      }
      window_pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_EQ(window_status(), window_state::closed);
  {
    watchdog guard(wait_timeout_s, "a key wait without a window");
    console_wait_key();  // no window, no terminal: at once
  }
  draw();  // the run goes on; no second window
  EXPECT_EQ(window_status(), window_state::closed);
  // Nothing shows the framebuffer any more: it is no longer drawn.
  EXPECT_EQ(screen_framebuffer().mode_sets, 1);
}

TEST_F(ScreenWindow, ALostDisplayLeavesAHeadlessRun) {
  draw();
  ASSERT_EQ(window_status(), window_state::open);
  ::testing::internal::CaptureStderr();
  kill(server, SIGKILL);
  stop_process(server);
  server = -1;
  {
    watchdog guard(wait_timeout_s, "the run after the display went away");
    for (int i = 0; i < 20 && window_status() == window_state::open; ++i) {
      draw();
      console_printf("iteration %d\n", i);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      window_pump();
    }
    console_wait_key();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(window_status(), window_state::lost);
  EXPECT_NE(err.find("korvel: the display went away; the run goes on without a window\n"), std::string::npos)
      << err;
  const std::uint64_t version = screen_framebuffer().version;
  draw();  // the run goes on, drawing nothing that no one sees
  EXPECT_EQ(screen_framebuffer().version, version);
}

// Runs a switch to graphics and a key wait with the environment as set;
// returns what the screen said on standard error.
std::string headless_run() {
  console_set_tty_path("");
  display_options o;
  screen_start(o);
  ::testing::internal::CaptureStderr();
  gfx::_setvideomode(gfx::mode_graphics);
  gfx::end_picture();
  {
    watchdog guard(wait_timeout_s, "a key wait without a window");
    console_wait_key();
  }
  gfx::_setvideomode(gfx::mode_graphics);
  return ::testing::internal::GetCapturedStderr();
}

TEST(HeadlessScreen, WithoutADisplayNothingIsSaid) {
  ASSERT_TRUE(first_test_in_process()) << "one window test per process";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(headless_run(), "");
  EXPECT_EQ(window_status(), window_state::none);
  // Nor is the window module loaded.
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_NE(mapped.find("libc"), std::string::npos);
  EXPECT_EQ(mapped.find("korvel-window"), std::string::npos);
}

TEST(HeadlessScreen, AnInvisibleDriverIsHeadlessWithoutAWord) {
  ASSERT_TRUE(first_test_in_process()) << "one window test per process";
  setenv("DISPLAY", ":4242", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  EXPECT_EQ(headless_run(), "");
  EXPECT_EQ(window_status(), window_state::none);
}

// Without its module the program cannot open a window on any display (it
// does not get as far as asking one): it says so once and runs headless.
TEST(HeadlessScreen, AMissingWindowModuleIsSaidOnce) {
  ASSERT_TRUE(first_test_in_process()) << "one window test per process";
  setenv("DISPLAY", ":4242", 1);
  unsetenv("WAYLAND_DISPLAY");
  const std::string missing = test_temp("korvel-no-such-window.so");
  window_set_module_path(missing);
  const std::string err = headless_run();
  EXPECT_EQ(err, "korvel: no window (window module: '" + missing + "' is missing); the run goes on without one\n");
  EXPECT_EQ(window_status(), window_state::none);
  EXPECT_EQ(window_poll_key(0), -1);
}

TEST(HeadlessScreen, ADisplayThatCannotBeUsedIsSaidOnce) {
  ASSERT_TRUE(first_test_in_process()) << "one window test per process";
  std::string display;
  pid_t server = -1;
  ASSERT_EQ(xvfb_start(start_timeout_s, display, server), "");
  stop_process(server);  // a display number that was just given up: no server there
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  const std::string err = headless_run();
  EXPECT_EQ(err.rfind("korvel: no window (video: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(window_status(), window_state::none);
}

}  // namespace
