#include "report/figure_style.h"

#include <fcntl.h>
#include <plplot/plplot.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "report/cairo_library.h"
#include "text/printable.h"

namespace {

struct rgb {
  int r, g, b;
};
// Colour map 0, in pen order.
constexpr rgb palette[] = {
    {255, 255, 255},  // white background
    {0, 0, 0},        // black: axes, text
    {230, 159, 0},    // orange
    {86, 180, 233},   // sky blue
    {0, 158, 115},    // bluish green
    {240, 228, 66},   // yellow
    {0, 114, 178},    // blue
    {213, 94, 0},     // vermillion
    {204, 121, 167},  // reddish purple
    {110, 110, 110},  // grey: reference lines
    {200, 200, 200},  // light grey: points outside the fit
};
constexpr double marker_radius_pt = 2.0;  // at scale 1
constexpr double points_per_inch = 72;
// pangocairo lays out text at 96 units per inch, the cairo devices count 72:
// a PLplot character height of h mm prints as h * 72/25.4 * 96/72 points.
constexpr double text_pt_per_mm = 96 / 25.4;
constexpr int set_pens[] = {pen_blue, pen_vermillion, pen_green, pen_orange, pen_purple, pen_sky_blue};

// The figure being drawn: PLplot's extcairo device draws through `context`
// into the recording `page`, a page of page_width x page_height points.
const cairo_entries* cairo = nullptr;  // cairo_library(), from the first figure on

struct recorded_figure {
  cairo_surface_t* page = nullptr;
  cairo_t* context = nullptr;
  figure_size size{};
} figure;

// The recording is in points: a device unit is a printed point.
constexpr double device_per_pt = 1;
int page_width = 1, page_height = 1;

// Rows of the PNG rasterised at a time: the whole 300 dpi page in 32-bit
// pixels would be 11 MB, a band of this many rows 1 MB at the 7 in width.
constexpr int png_band_rows = 120;

// An open file of the figure, written through the output door (never
// through a link); nullptr when it cannot be opened.
std::FILE* open_figure_file(const std::string& path) {
  std::string why;
  const int fd = open_output_file(path, O_TRUNC, why);  // files/output_file.h
  std::FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (out == nullptr && fd >= 0) close(fd);
  return out;
}

cairo_status_t write_to_file(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                   : CAIRO_STATUS_WRITE_ERROR;
}

// The recording replayed into a vector surface made by `create` (SVG or
// PDF, a page in points): the same paths and text the cairo devices wrote.
using vector_surface = cairo_surface_t* (*)(cairo_write_func_t, void*, double, double);
bool write_vector(const std::string& path, vector_surface create) {
  std::FILE* out = open_figure_file(path);
  if (out == nullptr) return false;
  cairo_surface_t* target = create(write_to_file, out, page_width, page_height);
  cairo_t* c = cairo->create(target);
  cairo->set_source_surface(c, figure.page, 0, 0);
  cairo->paint(c);
  bool ok = cairo->status(c) == CAIRO_STATUS_SUCCESS;
  cairo->destroy(c);
  cairo->surface_finish(target);
  ok = ok && cairo->surface_status(target) == CAIRO_STATUS_SUCCESS;
  cairo->surface_destroy(target);
  return std::fclose(out) == 0 && ok;
}

// The recording at figure_png_dpi as an 8-bit RGB PNG of width x height
// pixels, rasterised a band of rows at a time and encoded at zlib's fastest
// level without row filters: the cairo device's own writer (level 6, every
// filter tried on every row) took a third of a run with --report.
bool write_png(const std::string& path, int width, int height) {
  std::FILE* out = open_figure_file(path);
  if (out == nullptr) return false;
  const int band_rows = std::min(png_band_rows, height);
  cairo_surface_t* band = cairo->image_surface_create(CAIRO_FORMAT_RGB24, width, band_rows);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * 3);  // one row as the PNG holds it
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  volatile bool ok = info != nullptr && cairo->surface_status(band) == CAIRO_STATUS_SUCCESS;  // read after a longjmp
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const double scale = figure_png_dpi / points_per_inch;
    for (int y0 = 0; y0 < height; y0 += band_rows) {
      cairo_t* c = cairo->create(band);
      cairo->set_source_rgb(c, 1, 1, 1);
      cairo->paint(c);
      cairo->translate(c, 0, -y0);
      cairo->scale(c, scale, scale);
      cairo->set_source_surface(c, figure.page, 0, 0);
      cairo->paint(c);
      cairo->destroy(c);
      cairo->surface_flush(band);
      const unsigned char* rows = cairo->image_surface_get_data(band);
      const int stride = cairo->image_surface_get_stride(band);
      for (int y = 0; y < band_rows && y0 + y < height; ++y) {
        // cairo's RGB24 pixel is a 32-bit 0xXXRRGGBB in the machine's byte
        // order (libpng's own filler and BGR transforms cost five times this).
        const auto* px = reinterpret_cast<const std::uint32_t*>(rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
        for (int x = 0; x < width; ++x) {
          const std::uint32_t v = px[x];
          rgb[3 * static_cast<std::size_t>(x)] = static_cast<unsigned char>(v >> 16);
          rgb[3 * static_cast<std::size_t>(x) + 1] = static_cast<unsigned char>(v >> 8);
          rgb[3 * static_cast<std::size_t>(x) + 2] = static_cast<unsigned char>(v);
        }
        png_write_row(png, rgb.data());
      }
    }
    png_write_end(png, info);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
  cairo->surface_destroy(band);
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int set_pen(int g) {
  const int n = static_cast<int>(sizeof set_pens / sizeof set_pens[0]);
  return set_pens[(g - 1) % n];
}

bool figure_device_available(const char* device) {
  constexpr int most = 128;
  const char* menu_store[most];
  const char* name_store[most];
  const char** menu = menu_store;
  const char** names = name_store;
  int n = most;
  plgDevs(&menu, &names, &n);
  for (int i = 0; i < n; ++i)
    if (std::string(names[i]) == device) return true;
  return false;
}

std::string unit_label(const std::string& unit) { return unit == "us" ? "\xc2\xb5s" : unit; }

namespace {

// PLplot ends the program on an error of its own, with the status this
// returns: never korvel's "complete run" 1 (its default), since no report
// was written. The report's temporary folder is left for the next report
// to remove.
int stopped_by_plplot(const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "korvel: cannot draw the report's figures: PLplot stopped: %s; no report written\n",
               message != nullptr ? message : "");
  return 2;
}

}  // namespace

namespace {

int page_units(double inches, const figure_format& f) {
  return static_cast<int>(std::lround(inches * (f.pixels ? figure_png_dpi : points_per_inch)));
}

}  // namespace

int figure_page_width(const figure_size& s, const figure_format& f) { return page_units(s.width_in, f); }
int figure_page_height(const figure_size& s, const figure_format& f) { return page_units(s.height_in, f); }

void begin_figure(const figure_size& s) {
  constexpr figure_format points{".svg", false};
  plsexit(stopped_by_plplot);
  plsdev(figure_device);
  cairo = cairo_library();
  if (cairo == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "korvel: cannot draw the report's figures: libcairo.so.2 cannot be loaded; no report written\n");
    std::exit(2);
  }
  page_width = figure_page_width(s, points);
  page_height = figure_page_height(s, points);
  const cairo_rectangle_t extents{0, 0, static_cast<double>(page_width), static_cast<double>(page_height)};
  figure.size = s;
  figure.page = cairo->recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  figure.context = cairo->create(figure.page);
  const std::string geometry = std::to_string(page_width) + "x" + std::to_string(page_height);
  plsetopt("geometry", geometry.c_str());
  plsetopt("drvopt", "set_background=1");  // the white page, as the file devices paint it
  const int n = static_cast<int>(sizeof palette / sizeof palette[0]);
  plscmap0n(n);
  for (int i = 0; i < n; ++i) plscol0(i, palette[i].r, palette[i].g, palette[i].b);
  plinit();
  pl_cmd(PLESC_DEVINIT, figure.context);
  pladv(0);
  text_size(figure_text_pt);
  line_width(0.6);
  plsmaj(2.0 * plplot_mm_per_pt(), 1.0);
  plsmin(1.1 * plplot_mm_per_pt(), 1.0);
}

double plplot_mm_per_pt() { return 25.4 / points_per_inch * device_per_pt; }

double text_height_mm(double pt, double units_per_pt) { return pt / text_pt_per_mm * units_per_pt; }

void text_size(double pt) { plschr(text_height_mm(pt, device_per_pt), 1.0); }

double device_width(double pt) { return pt * device_per_pt; }

void line_width(double pt) { plwidth(device_width(pt)); }

double chars_x(double n) {
  PLFLT def = 0, ht = 0;
  plgchr(&def, &ht);
  return n * ht * points_per_inch / 25.4 / page_width;
}

double chars_y(double n) {
  PLFLT def = 0, ht = 0;
  plgchr(&def, &ht);
  return n * ht * points_per_inch / 25.4 / page_height;
}

namespace {

// Advance width of a character of the sans font the cairo devices use
// (DejaVu Sans, which fontconfig gives for "sans"), in ems, a little on the
// wide side: PLplot 5.15 does not export its own string length.
double advance_em(unsigned char c) {
  if (c >= '0' && c <= '9') return 0.64;
  if (std::strchr(" .,:;'|!", c) != nullptr) return 0.34;
  if (std::strchr("ijl", c) != nullptr) return 0.29;
  if (std::strchr("frt()[]-", c) != nullptr) return 0.42;
  if (c == 'm' || c == 'w' || c == 'M' || c == 'W') return 0.98;
  if (c >= 'A' && c <= 'Z') return 0.74;
  return 0.63;  // the other lower case letters; any other character
}

}  // namespace

double text_width_page(const std::string& text) {
  double em = 0, scale = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '#' && i + 1 < text.size()) {  // a PLplot escape: ## a '#', #u / #d a raised or lowered part
      const char e = text[++i];
      if (e == 'u' || e == 'd') scale = scale < 1 ? 1 : 0.75;
      if (e == '#') em += scale * advance_em('#');
      continue;
    }
    if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
    em += scale * advance_em(c);
  }
  PLFLT def = 0, ht = 0;
  plgchr(&def, &ht);
  const double em_units = ht * text_pt_per_mm;  // the font size in device units
  return em * em_units / page_width;
}

double page_x(double pt) { return pt * device_per_pt / page_width; }
double page_y(double pt) { return pt * device_per_pt / page_height; }

namespace {

// `text` in lines no wider than `width` (page units), cut after ", " or
// after the first ": " (the one that follows a file name).
std::vector<std::string> wrap_text(const std::string& text, double width) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  bool colon_seen = false;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if ((text[i] == ',' || (text[i] == ':' && !colon_seen)) && text[i + 1] == ' ') {
      colon_seen = colon_seen || text[i] == ':';
      parts.push_back(text.substr(from, i + 1 - from));
      from = i + 2;
    }
  parts.push_back(text.substr(from));
  std::vector<std::string> lines;
  for (const std::string& p : parts) {
    if (!lines.empty() && text_width_page(lines.back() + " " + p) <= width)
      lines.back() += " " + p;
    else
      lines.push_back(p);
  }
  return lines;
}

}  // namespace

double draw_title(const std::string& title) {
  // PLplot's character height is 3/4 of the font's size (figure_text_pt):
  // lines 1.5 heights apart just clear each other.
  constexpr double spacing = 1.5, first = 1.6;
  const std::vector<std::string> lines = wrap_text(pl_text(title), 1.0 - page_x(8));
  plvpor(0, 1, 0, 1);
  plwind(0, 1, 0, 1);
  plcol0(pen_black);
  for (std::size_t k = 0; k < lines.size(); ++k)
    plmtex("t", -(first + spacing * static_cast<double>(k)), 0.5, 0.5, lines[k].c_str());
  return (first + spacing * static_cast<double>(lines.size() - 1) + 0.5) * text_height_page();
}

double text_height_page() { return chars_y(1); }

void end_figure(const std::string& stem) {
  plend();
  cairo->destroy(figure.context);
  cairo->surface_flush(figure.page);
  for (const figure_format& f : figure_formats) {
    const std::string path = stem + f.ext;
    const bool ok = f.pixels ? write_png(path, figure_page_width(figure.size, f), figure_page_height(figure.size, f))
                             : write_vector(path, std::strcmp(f.ext, ".svg") == 0 ? cairo->svg_surface_create_for_stream
                                                                                 : cairo->pdf_surface_create_for_stream);
    if (!ok) std::remove(path.c_str());
  }
  // Finished before our reference goes: cairo's SVG surface keeps a
  // reference to a recording painted into it, which would keep its commands.
  cairo->surface_finish(figure.page);
  cairo->surface_destroy(figure.page);
  figure = recorded_figure{};
}

std::string pl_text(const std::string& s) {
  std::string o;
  for (const char c : valid_utf8(s)) {
    o += c;
    if (c == '#') o += '#';
  }
  return o;
}

std::string pl_file_name(const std::string& path) {
  return path.find("%n") == std::string::npos ? path : "%n" + path;
}

namespace {

void drawable(double& a, double& b) {
  if (!(std::isfinite(a) && std::isfinite(b) && a <= b && std::isfinite(b - a))) a = 0, b = 1;
  if (a == b) a -= 0.5, b += 0.5;
}

}  // namespace

void set_window(double xa, double xb, double ya, double yb) {
  drawable(xa, xb);
  drawable(ya, yb);
  plwind(xa, xb, ya, yb);
}

int axis_exponent(double lo, double hi) {
  const double m = std::max(std::fabs(lo), std::fabs(hi));
  if (!(m > 0) || !std::isfinite(m) || (m >= 0.1 && m < 1000)) return 0;
  return static_cast<int>(std::floor(std::log10(m)));
}

std::string scaled_label(const std::string& label, int e) {
  if (e == 0) return label;
  return label + " (\xc3\x97" "10#u" + std::to_string(e) + "#d)";
}

int stack_spans(const std::vector<double>& from, const std::vector<double>& to, const std::vector<double>& mark,
                double pad, std::vector<int>& row) {
  std::vector<std::size_t> order(from.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return from[a] < from[b]; });
  row.assign(from.size(), -1);
  auto covers = [&](std::size_t i, double x) { return std::isfinite(x) && x >= from[i] - pad && x <= to[i] + pad; };
  // A row is clear of the labels in it; with `lines`, also of the lines of
  // the labels above it, and its label of the lines of those below.
  auto clear = [&](std::size_t i, int r, bool lines) {
    for (std::size_t j = 0; j < from.size(); ++j) {
      if (row[j] < 0 || j == i) continue;
      if (row[j] == r) {
        if (from[i] < to[j] + pad && from[j] < to[i] + pad) return false;
      } else if (lines && (row[j] < r ? covers(i, mark[j]) : covers(j, mark[i]))) {
        return false;
      }
    }
    return true;
  };
  const int n = static_cast<int>(from.size());
  int rows = 0;
  for (const std::size_t i : order) {
    // Two labels can each stand over the other's line: then no row clears
    // both, and the lines are let through.
    int r = 0;
    while (r < n && !clear(i, r, true)) ++r;
    if (r == n)
      for (r = 0; !clear(i, r, false); ++r) {
      }
    row[i] = r;
    rows = std::max(rows, r + 1);
  }
  return rows;
}

int emptiest_corner(double w, double h, double margin, int n, const double* x, const double* y, double xa, double xb,
                    double ya, double yb, int& covered) {
  const int corners[4] = {PL_POSITION_TOP | PL_POSITION_RIGHT, PL_POSITION_BOTTOM | PL_POSITION_LEFT,
                          PL_POSITION_TOP | PL_POSITION_LEFT, PL_POSITION_BOTTOM | PL_POSITION_RIGHT};
  int best = corners[0];
  covered = n + 1;
  for (const int c : corners) {
    const double left = (c & PL_POSITION_LEFT) ? margin : 1 - margin - w;
    const double bottom = (c & PL_POSITION_BOTTOM) ? margin : 1 - margin - h;
    int inside = 0;
    for (int k = 0; k < n; ++k) {
      const double u = (x[k] - xa) / (xb - xa), v = (y[k] - ya) / (yb - ya);
      inside += u >= left && u <= left + w && v >= bottom && v <= bottom + h;
    }
    if (inside < covered) best = c, covered = inside;
  }
  return best;
}

namespace {

// Multiples of `step` in [lo, hi] (a little slack at the ends for rounding).
std::vector<double> multiples(double lo, double hi, double step) {
  std::vector<double> t;
  const double slack = 1e-9 * step;
  for (double k = std::ceil((lo - slack) / step); k * step <= hi + slack && t.size() < 1000; k += 1) t.push_back(k * step);
  return t;
}

std::vector<double> linear_ticks(double lo, double hi, int fewest) {
  if (!(hi > lo) || !std::isfinite(hi - lo)) return {lo};
  std::vector<double> best;
  for (double decade = std::pow(10.0, std::ceil(std::log10(hi - lo))); best.empty() && decade > 0; decade /= 10)
    for (const double m : {5.0, 2.0, 1.0}) {
      std::vector<double> t = multiples(lo, hi, m * decade);
      if (static_cast<int>(t.size()) >= fewest) {
        best = t;
        break;
      }
      if (decade * m < (hi - lo) * 1e-9) return t;
    }
  return best;
}

}  // namespace

std::vector<double> axis_ticks(double lo, double hi, bool log_scale, int fewest) {
  if (!log_scale) return linear_ticks(lo, hi, fewest);
  std::vector<double> t;
  if (!(hi > lo) || !std::isfinite(hi - lo)) return {lo};
  for (const std::vector<double>& mantissas :
       {std::vector<double>{1}, std::vector<double>{1, 2, 5}, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
    t.clear();
    for (double e = std::floor(lo); e <= std::ceil(hi); e += 1)
      for (const double m : mantissas) {
        const double v = e + std::log10(m);
        if (v >= lo - 1e-9 && v <= hi + 1e-9) t.push_back(v);
      }
    if (static_cast<int>(t.size()) >= fewest) return t;
  }
  t.clear();
  for (const double v : linear_ticks(std::pow(10.0, lo), std::pow(10.0, hi), fewest))
    if (v > 0) t.push_back(std::log10(v));
  return t;
}

std::string tick_label(double v, double step) {
  char buf[64];
  if (v == 0) return "0";
  const double a = std::fabs(v);
  if (step > 0 && a >= 1e-3 && a < 1e5) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
  }
  if (a >= 1e-3 && a < 1e5) {
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
  }
  int e = static_cast<int>(std::floor(std::log10(a) + 1e-9));
  double m = v / std::pow(10.0, e);
  if (std::fabs(std::fabs(m) - 10) < 1e-6) m /= 10, e += 1;
  std::string out;
  if (std::fabs(std::fabs(m) - 1) < 1e-6) {
    out = m < 0 ? "-10" : "10";
  } else {
    std::snprintf(buf, sizeof buf, "%.3g", m);
    out = std::string(buf) + "\xc3\x97" "10";
  }
  return out + "#u" + std::to_string(e) + "#d";
}

void decade_range(double lo, double hi, double& a, double& b) {
  a = std::floor(std::log10(lo));
  b = std::ceil(std::log10(hi));
  if (b <= a) b = a + 1;
}

void draw_markers(int n, const double* x, const double* y, bool filled, double scale) {
  // Circles drawn as arcs in world units, so that they sit exactly on their
  // points (a glyph's centre lies off its point by a part of its height).
  PLFLT sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0, vx0 = 0, vx1 = 0, vy0 = 0, vy1 = 0, wx0 = 0, wx1 = 0, wy0 = 0, wy1 = 0;
  plgspa(&sx0, &sx1, &sy0, &sy1);  // subpage in mm
  plgvpd(&vx0, &vx1, &vy0, &vy1);  // viewport in normalised subpage units
  plgvpw(&wx0, &wx1, &wy0, &wy1);  // world window
  const double mm_x = (vx1 - vx0) * (sx1 - sx0) / (wx1 - wx0), mm_y = (vy1 - vy0) * (sy1 - sy0) / (wy1 - wy0);
  const double r = marker_radius_pt * plplot_mm_per_pt() * scale;
  for (int k = 0; k < n; ++k)
    if (std::isfinite(x[k]) && std::isfinite(y[k])) plarc(x[k], y[k], r / mm_x, r / mm_y, 0, 360, 0, filled);
}
