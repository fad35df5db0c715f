#include "platform/screen.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/console.h"
#include "platform/framebuffer_text.h"
#include "platform/png_writer.h"
#include "platform/screen_internal.h"
#include "platform/window.h"

namespace {

// The window shows at most one complete picture per present_interval, so a
// fast sequence of plots costs the analysis little; events are handled at
// least every pump_interval while console text flows.
constexpr std::chrono::milliseconds present_interval{40};
constexpr std::chrono::milliseconds pump_interval{20};
constexpr std::uint64_t never_written = std::numeric_limits<std::uint64_t>::max();

using clock_type = std::chrono::steady_clock;

display_options opts;
bool started = false;
framebuffer fb;

std::string font_path = font_default_path;
bool font_tried = false;
bool font_ok = false;
font fnt;

int cycle = 0;
bool tagged = false;
gfx::picture tag_what = gfx::picture::distribution;
int tag_set = 0;

int screens_written = 0;
std::uint64_t last_written = never_written;
bool png_said = false;

int waits = 0;
framebuffer pending;  // a complete picture the window has not shown yet
bool have_pending = false;
clock_type::time_point last_present{};
clock_type::time_point last_pump{};

bool draw_unseen = false;

bool window_up() { return window_status() == window_state::open; }

void present(const framebuffer& pic) {
  window_show(pic);
  last_present = clock_type::now();
  have_pending = false;
}

void pump_if_due() {
  if (!window_up()) return;
  const clock_type::time_point now = clock_type::now();
  if (now - last_pump < pump_interval) return;
  last_pump = now;
  if (have_pending && now - last_present >= present_interval) present(pending);
  window_pump();
}

std::string picture_name() {
  char name[64];
  if (!tagged) return "screen";
  switch (tag_what) {
    case gfx::picture::preview:
      std::snprintf(name, sizeof name, "preview-set%d", tag_set);
      break;
    case gfx::picture::fit:
      std::snprintf(name, sizeof name, "fit-cycle%d", cycle);
      break;
    case gfx::picture::distribution:
      std::snprintf(name, sizeof name, "distribution-cycle%d", cycle);
      break;
  }
  return name;
}

void keep_png() {
  if (opts.screens_dir.empty() || !fb.graphics || fb.version == last_written) return;
  last_written = fb.version;
  ++screens_written;
  char number[16];
  std::snprintf(number, sizeof number, "%03d-", screens_written);
  const std::string path = opts.screens_dir + "/" + number + picture_name() + ".png";
  std::string why;
  if (!png_write_screen(path, fb, why) && !png_said) {
    png_said = true;
    std::fprintf(stderr, "korvel: screen '%s' cannot be written (%s); screens are not kept\n",
                 path.c_str(), why.c_str());
  }
}

// Console hooks.
void on_text(const char* s, std::size_t n) {
  if (fb.graphics && screen_seen()) fb_console_text(fb, screen_font(), s, n);
  pump_if_due();
}

void on_wait() {
  ++waits;
  keep_png();
  if (!window_up()) return;
  if (fb.graphics) present(fb);
  else if (have_pending) present(pending);
  window_drop_keys();  // a key typed ahead does not skip the screen
}

int on_poll_key(int timeout_ms) { return window_poll_key(timeout_ms); }

}  // namespace

void screen_start(const display_options& options) {
  opts = options;
  started = true;
  console_hooks h;
  h.text = on_text;
  h.before_wait = on_wait;
  h.poll_key = on_poll_key;
  console_set_hooks(h);
  if (!opts.screens_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opts.screens_dir, ec);
    if (ec) {
      png_said = true;
      std::fprintf(stderr, "korvel: screens folder '%s' cannot be created (%s); screens are not kept\n",
                   opts.screens_dir.c_str(), ec.message().c_str());
    }
  }
}

void screen_set_cycle(int c) { cycle = c; }

void screen_set_font_path(const std::string& path) {
  font_path = path;
  font_tried = false;
  font_ok = false;
}

void screen_set_draw_unseen(bool on) { draw_unseen = on; }
const framebuffer& screen_framebuffer() { return fb; }
int screen_key_waits() { return waits; }

void screen_reset() {
  fb = framebuffer{};
  font_tried = false;
  font_ok = false;
  cycle = 0;
  tagged = false;
  screens_written = 0;
  last_written = never_written;
  png_said = false;
  waits = 0;
  have_pending = false;
  draw_unseen = false;
}

framebuffer& screen_fb() { return fb; }

// The PNG screens are written from the framebuffer at every key wait, so
// with them every operation counts; an open window shows it. Without either,
// nothing ever reads the framebuffer again: a window opens only at the
// first switch to graphics, and one closed or lost stays so.
bool screen_seen() { return draw_unseen || !opts.screens_dir.empty() || window_up(); }

const font* screen_font() {
  if (!font_tried) {
    font_tried = true;
    std::string why;
    font_ok = font_load(font_path, fnt, why);
    if (!font_ok)
      std::fprintf(stderr, "korvel: console font '%s' cannot be read (%s); text on the screen stays blank\n",
                   font_path.c_str(), why.c_str());
  }
  return font_ok ? &fnt : nullptr;
}

void screen_graphics_started() {
  if (started && !opts.batch) window_open();
}

void screen_begin_picture(gfx::picture what, int set) {
  tagged = true;
  tag_what = what;
  tag_set = set;
}

void screen_end_picture() {
  if (!window_up()) return;
  if (clock_type::now() - last_present >= present_interval) {
    present(fb);
  } else {
    pending = fb;
    have_pending = true;
    window_pump();
  }
}
