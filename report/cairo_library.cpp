#include "report/cairo_library.h"

#include <dlfcn.h>

namespace {

template <typename F>
bool find(void* handle, const char* symbol, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, symbol));
  return out != nullptr;
}

bool load(cairo_entries& e) {
  // The same library the driver links: its soname, found where the system keeps it.
  void* h = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return false;
  const bool all =
      find(h, "cairo_recording_surface_create", e.recording_surface_create) &&
      find(h, "cairo_image_surface_create", e.image_surface_create) &&
      find(h, "cairo_image_surface_get_data", e.image_surface_get_data) &&
      find(h, "cairo_image_surface_get_stride", e.image_surface_get_stride) &&
      find(h, "cairo_svg_surface_create_for_stream", e.svg_surface_create_for_stream) &&
      find(h, "cairo_pdf_surface_create_for_stream", e.pdf_surface_create_for_stream) &&
      find(h, "cairo_surface_flush", e.surface_flush) && find(h, "cairo_surface_finish", e.surface_finish) &&
      find(h, "cairo_surface_status", e.surface_status) && find(h, "cairo_surface_destroy", e.surface_destroy) &&
      find(h, "cairo_create", e.create) && find(h, "cairo_destroy", e.destroy) && find(h, "cairo_status", e.status) &&
      find(h, "cairo_set_source_surface", e.set_source_surface) && find(h, "cairo_set_source_rgb", e.set_source_rgb) &&
      find(h, "cairo_translate", e.translate) && find(h, "cairo_scale", e.scale) && find(h, "cairo_paint", e.paint);
  if (!all) dlclose(h);
  return all;
}

}  // namespace

const cairo_entries* cairo_library() {
  static cairo_entries e{};
  static const bool loaded = load(e);
  return loaded ? &e : nullptr;
}
