// The window of window.h, as the program sees it: the presenter lives in the
// module korvel-window.so (window_sdl.cpp), loaded at the first window open,
// so that SDL2, X11 and the libraries they pull in (some sixty, about 10 ms
// of start-up) are mapped only by a run that opens a window.
#include "platform/window.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window_module.h"

#ifndef KORVEL_WINDOW_MODULE_DIR
#define KORVEL_WINDOW_MODULE_DIR "../lib/korvel"
#endif

namespace {

bool tried = false;
const window_module* mod = nullptr;
std::string module_path;  // test seam; empty: look beside the program

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// The folder of the running program ("" when it cannot be told).
std::string program_dir() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "";
  const std::string exe(buf.data(), static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// The module from the first place that holds one: beside the program (the
// build tree), then the installed place relative to it. Null, with the
// reason in `why`, when there is none or it cannot be used.
const window_module* load(std::string& why) {
  std::vector<std::string> places;
  if (!module_path.empty()) {
    places.push_back(module_path);
  } else {
    const std::string dir = program_dir();
    places.push_back(dir + "/" + window_module_file);
    places.push_back(dir + "/" KORVEL_WINDOW_MODULE_DIR "/" + window_module_file);
  }
  for (const std::string& path : places) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* e = dlerror();
      why = e != nullptr ? e : path + " cannot be loaded";
      return nullptr;
    }
    // The module stays loaded for the rest of the run, as SDL does.
    using entry_fn = const window_module* (*)();
    const auto entry = reinterpret_cast<entry_fn>(dlsym(handle, window_module_entry));
    const window_module* m = entry != nullptr ? entry() : nullptr;
    if (m == nullptr || m->abi != window_module_abi) {
      why = "'" + path + "' is not the window module of this build";
      return nullptr;
    }
    return m;
  }
  why = module_path.empty() ? std::string(window_module_file) + " is neither beside the program nor in " +
                                  KORVEL_WINDOW_MODULE_DIR + " from it"
                            : "'" + module_path + "' is missing";
  return nullptr;
}

}  // namespace

bool window_open() {
  if (tried) return window_status() == window_state::open;
  tried = true;
  // Without a display nothing is loaded and nothing is said.
  if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) return false;
  std::string why;
  mod = load(why);
  if (mod == nullptr) {
    std::fprintf(stderr, "korvel: no window (window module: %s); the run goes on without one\n", why.c_str());
    return false;
  }
  return mod->open();
}

window_state window_status() { return mod != nullptr ? mod->status() : window_state::none; }

void window_show(const framebuffer& fb) {
  if (mod != nullptr) mod->show(fb, fb_palette(fb));
}

void window_pump() {
  if (mod != nullptr) mod->pump();
}

void window_drop_keys() {
  if (mod != nullptr) mod->drop_keys();
}

int window_poll_key(int timeout_ms) { return mod != nullptr ? mod->poll_key(timeout_ms) : -1; }

void window_set_module_path(const std::string& path) { module_path = path; }
