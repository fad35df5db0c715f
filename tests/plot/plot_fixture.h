// What the plot tests share: a started screen in batch mode (no window, key
// waits return at once) that draws all the same, the tests' own font so that text cells can be read
// back, graphics_on off, and standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "numeric/arrays.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "plot/graphics_start.h"
#include "test_font.h"

class PlotTest : public ::testing::Test {
 public:
  void SetUp() override {
    console_set_tty_path("");
    screen_reset();
    display_options o;
    o.batch = true;
    o.screens_dir = screens_dir();
    screen_start(o);
    screen_set_draw_unseen(true);  // the tests read the framebuffer back
    const std::string font = test_temp("korvel_plot_font.psf");
    write_file(font, test_psf1(false));
    screen_set_font_path(font);
    graphics_on = false;
    ::testing::internal::CaptureStdout();
    capturing = true;
  }
  void TearDown() override {
    // A failure's report went to the captured output: show it.
    if (!capturing) return;
    const std::string s = ::testing::internal::GetCapturedStdout();
    if (HasFailure()) std::fputs(s.c_str(), stderr);
  }
  virtual std::string screens_dir() const { return ""; }

  // Standard output so far; ends the capture.
  std::string out() {
    capturing = false;
    return ::testing::internal::GetCapturedStdout();
  }
  // Drops what was captured and captures afresh.
  void recapture() {
    if (capturing) ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    capturing = true;
  }
  static int px(int x, int y) { return fb_pixel(screen_framebuffer(), x, y); }
  static int cell(int row, int col) { return cell_glyph(screen_framebuffer(), row, col); }
  // Text of cells row, col.. as the test font shows it.
  static std::string cells(int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      const int g = cell(row, col + i);
      s += g >= 0 ? static_cast<char>(g) : '#';
    }
    return s;
  }
  static fvec make(std::initializer_list<float> v) {
    fvec r = vector(1, static_cast<int>(v.size()));
    int i = 1;
    for (float x : v) r[i++] = x;
    return r;
  }
  // Lit pixels (any colour but 0) in the screen rectangle, inclusive.
  static int lit(int x1, int y1, int x2, int y2, int colour = -1) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        const int c = px(x, y);
        if (colour < 0 ? c != 0 : c == colour) ++n;
      }
    return n;
  }

  bool capturing = false;
};
