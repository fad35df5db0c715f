// The window presenter of window.h through SDL2, built as the module
// korvel-window.so (window_module.h); the program's window.cpp loads it.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window.h"
#include "platform/window_module.h"
#include "platform/window_x11.h"

namespace {

constexpr const char* window_title = "korvel";
// The first window is the largest whole multiple of 640 x 480 that fits in
// this share of the desktop's usable area (at least 1).
constexpr double desktop_share = 0.9;

bool tried = false;
window_state state = window_state::none;
SDL_Window* win = nullptr;
SDL_Renderer* ren = nullptr;
SDL_Texture* tex = nullptr;
std::vector<std::uint32_t> shown(static_cast<std::size_t>(fb_width) * fb_height, 0xFF000000u);

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

void sdl_pump();

// Headless from now on, saying why (once: only the first failure gets here).
void give_up(const char* what) {
  std::fprintf(stderr, "korvel: no window (%s: %s); the run goes on without one\n", what,
               SDL_GetError());
  if (tex != nullptr) SDL_DestroyTexture(tex);
  if (ren != nullptr) SDL_DestroyRenderer(ren);
  if (win != nullptr) SDL_DestroyWindow(win);
  tex = nullptr;
  ren = nullptr;
  win = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  state = window_state::none;
}

// Whole-pixel scaling is sharp; below 1 a nearest-pixel scale would drop
// one-pixel lines, so the picture is then smoothed instead.
void choose_scale_mode() {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(ren, &w, &h) != 0) return;
  const bool shrinking = w < fb_width || h < fb_height;
  SDL_SetTextureScaleMode(tex, shrinking ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void redraw() {
  SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
  SDL_RenderClear(ren);
  SDL_RenderCopy(ren, tex, nullptr, nullptr);
  SDL_RenderPresent(ren);
}

// The display is gone: SDL is not called again (its connection is dead).
bool check_lost() {
  if (state == window_state::open && window_x11_lost()) {
    state = window_state::lost;
    win = nullptr;
    ren = nullptr;
    tex = nullptr;
    std::fprintf(stderr, "korvel: the display went away; the run goes on without a window\n");
  }
  return state != window_state::open;
}

void close_window() {
  SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(ren);
  SDL_DestroyWindow(win);
  tex = nullptr;
  ren = nullptr;
  win = nullptr;
  state = window_state::closed;
}

// One event; returns 1 for a key press.
int handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      close_window();
      return 0;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        close_window();
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        choose_scale_mode();
        redraw();
      }
      return 0;
    case SDL_KEYDOWN:
      return e.key.repeat == 0 ? 1 : 0;
    default:
      return 0;
  }
}

// The program has found DISPLAY or WAYLAND_DISPLAY set.
bool sdl_open() {
  if (tried) return state == window_state::open;
  tried = true;
  const bool x11 = env_set("DISPLAY"), wayland = env_set("WAYLAND_DISPLAY");
  // Only the kind of display the desktop names is tried (SDL_VIDEODRIVER in
  // the environment still chooses another), so a display that is set but
  // gone is said as such, not hidden behind another driver's failure.
  if (!wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  else if (!x11) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  // The program keeps the usual effect of Ctrl-C and the terminal's other
  // signals; SDL would turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A 640 x 480 picture of 16 colours needs no graphics card: the software
  // renderer works everywhere (remote X included) and loads no GL driver.
  // SDL_RENDER_DRIVER in the environment still chooses another.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    give_up("video");
    return false;
  }
  // SDL is not shut down at exit: the system takes the window away, and
  // unloading SDL's X libraries would only hide what they still hold.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "dummy") == 0 ||
      std::strcmp(driver, "offscreen") == 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // invisible: headless, nothing to say
    return false;
  }

  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    const double k = std::min(usable.w * desktop_share / fb_width, usable.h * desktop_share / fb_height);
    scale = std::max(1, static_cast<int>(k));
  }
  win = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         fb_width * scale, fb_height * scale, SDL_WINDOW_RESIZABLE);
  if (win == nullptr) {
    give_up("window");
    return false;
  }
  SDL_SetWindowMinimumSize(win, fb_width / 4, fb_height / 4);
  ren = SDL_CreateRenderer(win, -1, 0);
  if (ren == nullptr) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  if (ren == nullptr) {
    give_up("renderer");
    return false;
  }
  SDL_RenderSetLogicalSize(ren, fb_width, fb_height);  // aspect kept, black bars
  tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, fb_width,
                          fb_height);
  if (tex == nullptr) {
    give_up("texture");
    return false;
  }
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(win, &wm) == SDL_TRUE && wm.subsystem == SDL_SYSWM_X11)
    window_x11_guard(wm.info.x11.display);
  state = window_state::open;
  choose_scale_mode();
  SDL_UpdateTexture(tex, nullptr, shown.data(), fb_width * 4);
  redraw();
  return true;
}

window_state sdl_status() {
  check_lost();
  return state;
}

void sdl_show(const framebuffer& fb, const std::array<fb_rgb, fb_colours>& pal) {
  if (check_lost()) return;
  std::uint32_t argb[fb_colours];
  for (int i = 0; i < fb_colours; ++i) {
    const fb_rgb& c = pal[static_cast<std::size_t>(i)];
    argb[i] = 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
  }
  for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = argb[fb.px[i]];
  SDL_UpdateTexture(tex, nullptr, shown.data(), fb_width * 4);
  redraw();
  sdl_pump();
}

void sdl_pump() {
  if (check_lost()) return;
  SDL_Event e;
  while (state == window_state::open && SDL_PollEvent(&e)) {
    handle(e);  // a key outside a wait is dropped
    check_lost();
  }
}

void sdl_drop_keys() {
  if (check_lost()) return;
  SDL_PumpEvents();
  if (check_lost()) return;
  SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
}

int sdl_poll_key(int timeout_ms) {
  if (check_lost()) return -1;
  const Uint64 until = SDL_GetTicks64() + static_cast<Uint64>(std::max(timeout_ms, 0));
  for (;;) {
    SDL_Event e;
    const Uint64 now = SDL_GetTicks64();
    const int left = now < until ? static_cast<int>(until - now) : 0;
    const int got = left > 0 ? SDL_WaitEventTimeout(&e, left) : SDL_PollEvent(&e);
    if (check_lost()) return -1;
    if (got == 0) return 0;
    if (handle(e) == 1) return 1;
    if (check_lost()) return -1;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const window_module* korvel_window_module() {
  static const window_module m = {window_module_abi, sdl_open,      sdl_status,  sdl_show,
                                  sdl_pump,          sdl_drop_keys, sdl_poll_key};
  return &m;
}
