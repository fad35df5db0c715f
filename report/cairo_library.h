// cairo_library: the cairo calls the figures make, taken from libcairo.so.2
// at the first figure. PLplot's cairo driver, a module PLplot loads when a
// figure starts, brings that library in anyway; linked into the programs
// instead, it would load cairo and its X11 libraries at every start of
// korvel, the runs without --report included.
#pragma once

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

struct cairo_entries {
  decltype(&cairo_recording_surface_create) recording_surface_create;
  decltype(&cairo_image_surface_create) image_surface_create;
  decltype(&cairo_image_surface_get_data) image_surface_get_data;
  decltype(&cairo_image_surface_get_stride) image_surface_get_stride;
  decltype(&cairo_svg_surface_create_for_stream) svg_surface_create_for_stream;
  decltype(&cairo_pdf_surface_create_for_stream) pdf_surface_create_for_stream;
  decltype(&cairo_surface_flush) surface_flush;
  decltype(&cairo_surface_finish) surface_finish;
  decltype(&cairo_surface_status) surface_status;
  decltype(&cairo_surface_destroy) surface_destroy;
  decltype(&cairo_create) create;
  decltype(&cairo_destroy) destroy;
  decltype(&cairo_status) status;
  decltype(&cairo_set_source_surface) set_source_surface;
  decltype(&cairo_set_source_rgb) set_source_rgb;
  decltype(&cairo_translate) translate;
  decltype(&cairo_scale) scale;
  decltype(&cairo_paint) paint;
};

// The entries, loaded at the first call; nullptr when libcairo.so.2 or one
// of them is missing (PLplot's cairo driver is then missing too).
const cairo_entries* cairo_library();
