#include "batch/pixel_maps.h"

#include <plplot.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "batch/batch_summary.h"
#include "batch/map_pixels.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "report/figure_style.h"
#include "report/time_unit.h"

namespace {

// Page layout, in parts of the page: the map inside the box left..right x
// bottom..top (square cells, centred), the colour bar to its right.
constexpr double box_left = 0.13, box_right = 0.70, box_bottom = 0.12, box_top = 0.84;
constexpr double bar_left = 0.76, bar_right = 0.80;
constexpr double text_pt = 8;
constexpr int bar_steps = 128;
constexpr int failed_colour = 15;  // the cmap0 slot that holds map_failed_rgb
constexpr int no_peak_colour = 14; // the cmap0 slot that holds map_no_peak_rgb
constexpr int ink_colour = 1;      // axes and labels, black

// no_peak: a finished run without a species peak (edge mass only).
enum class cell_state { empty, failed, no_peak, value };

struct cell {
  cell_state state = cell_state::empty;
  double value = 0;
};

struct map_kind {
  const char* file;    // map-tau, ...
  const char* title;
  const char* bar;   // the colour bar's label (a time's: its unit)
  bool log_scale;
  const char* grey;  // what grey means on it (a finished run without the figure), or nullptr
  bool is_time;      // shown in map_time_unit
  int whole_to = -1; // a whole number 0 .. whole_to: a fixed bar with a band for each
};

// The map's viewport on the page, in parts of it (x0, x1, y0, y1).
void map_viewport(int w, int h, double v[4]) {
  const double bw = (box_right - box_left) * map_png_width, bh = (box_top - box_bottom) * map_png_height;
  const double s = std::min(bw / w, bh / h);  // cell side in picture pixels
  const double cx = (box_left + box_right) / 2, cy = (box_bottom + box_top) / 2;
  v[0] = cx - s * w / 2 / map_png_width;
  v[1] = cx + s * w / 2 / map_png_width;
  v[2] = cy - s * h / 2 / map_png_height;
  v[3] = cy + s * h / 2 / map_png_height;
}

void fill_rect(double x0, double x1, double y0, double y1) {
  const PLFLT x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1};
  plfill(4, x, y);
}

struct pixel {
  int x, y;
  std::size_t row;  // 0: no summary row (no directory, or not in this batch)
};

// PLplot ends the program on an error of its own, by default with status 1;
// the maps were not drawn, so the batch says so and ends with its failure
// status instead.
int stopped_by_plplot(const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "korvel-batch: --map: PLplot stopped: %s\n", message != nullptr ? message : "");
  return 3;
}

// The value a cell is coloured by (log10 on a log scale); not finite for a
// value PLplot cannot place, which is drawn as a failed run.
double shown_value(const cell& c, const map_kind& kind) { return kind.log_scale ? std::log10(c.value) : c.value; }

// cells[k] is the cell of pixels[k]; a later pixel at the same place is
// drawn over an earlier. Draws into `out`, a stream PLplot closes at its end.
void draw_map(const std::string& device, std::FILE* out, int w, int h, const std::vector<pixel>& pixels,
              const std::vector<cell>& cells, const map_kind& kind, const std::string& unit_label) {
  // PNG at 300 dpi; SVG in points. The cairo devices count every device
  // unit a point: printed lengths scale by the units per point.
  const bool png = device == "pngcairo";
  const double per_pt = png ? map_png_dpi / 72 : 1.0;
  const PLINT page_w = png ? map_png_width : static_cast<PLINT>(std::lround(72 * map_width_in));
  const PLINT page_h = png ? map_png_height : static_cast<PLINT>(std::lround(72 * map_height_in));
  plsexit(stopped_by_plplot);
  PLINT stream = 0;
  plmkstrm(&stream);
  plsdev(device.c_str());
  plsfile(out);
  plspage(0, 0, page_w, page_h, 0, 0);
  plscolbg(255, 255, 255);
  plscol0(ink_colour, 0, 0, 0);
  plscol0(failed_colour, map_failed_rgb[0], map_failed_rgb[1], map_failed_rgb[2]);
  plscol0(no_peak_colour, map_no_peak_rgb[0], map_no_peak_rgb[1], map_no_peak_rgb[2]);
  // Blue through green to yellow; red, the failure colour, and grey are not on it.
  const PLFLT at[3] = {0.0, 0.5, 1.0}, r[3] = {0.27, 0.13, 0.99}, g[3] = {0.0, 0.57, 0.91},
              b[3] = {0.33, 0.55, 0.14};
  plscmap1n(256);
  plscmap1l(1, 3, at, r, g, b, nullptr);
  plinit();
  pladv(0);
  plschr(text_height_mm(text_pt, per_pt), 1.0);
  plwidth(0.6 * per_pt);
  plsmaj(2.0 * 25.4 / 72 * per_pt, 1.0);
  plsmin(1.1 * 25.4 / 72 * per_pt, 1.0);

  double lo = 0, hi = 0;
  bool any = false;
  for (const cell& c : cells)
    if (c.state == cell_state::value && std::isfinite(shown_value(c, kind))) {
      const double v = shown_value(c, kind);
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  if (!any) lo = 0, hi = 1;
  if (!std::isfinite(hi - lo)) lo = 0, hi = 1;  // finite ends too far apart for PLplot's axis
  if (hi - lo < 1e-12 * std::max(1.0, std::fabs(hi))) lo -= 0.5, hi += 0.5;
  if (kind.whole_to >= 0) lo = -0.5, hi = kind.whole_to + 0.5;  // the same bar on every map of the kind

  double vp[4];
  map_viewport(w, h, vp);
  plvpor(vp[0], vp[1], vp[2], vp[3]);
  plwind(-0.5, w - 0.5, h - 0.5, -0.5);  // cell centres on the integers, y down as the camera counts rows
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    const cell& c = cells[k];
    if (c.state == cell_state::empty) continue;
    if (c.state == cell_state::failed || (c.state == cell_state::value && !std::isfinite(shown_value(c, kind)))) {
      plcol0(failed_colour);
    } else if (c.state == cell_state::no_peak) {
      plcol0(no_peak_colour);
    } else {
      plcol1(std::clamp((shown_value(c, kind) - lo) / (hi - lo), 0.0, 1.0));
    }
    const double x = pixels[k].x, y = pixels[k].y;
    fill_rect(x - 0.5, x + 0.5, y - 0.5, y + 0.5);
  }
  plcol0(ink_colour);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  plmtex("b", 2.8, 0.5, 0.5, "x (pixel)");
  plmtex("l", 3.4, 0.5, 0.5, "y (pixel)");
  // Title and note over the whole width of the page.
  plvpor(0, 1, 0, 1);
  plwind(0, 1, 0, 1);
  plmtex("t", -1.6, 0.5, 0.5, kind.title);
  const std::string note = kind.grey != nullptr
                               ? std::string("red: run failed or not run; grey: ") + kind.grey + "; white: no curve"
                               : "red: run failed or not run; white: no curve";
  plschr(text_height_mm(7, per_pt), 1.0);
  plmtex("t", -3.4, 0.5, 0.5, note.c_str());
  plschr(text_height_mm(text_pt, per_pt), 1.0);

  // The colour bar: the scale in bar_steps bands, ticks inside it on the
  // right, labelled beside it.
  plvpor(bar_left, bar_right, vp[2], vp[3]);
  plwind(0, 1, lo, hi);
  const int steps = kind.whole_to >= 0 ? kind.whole_to + 1 : bar_steps;  // a band of its own for each whole number
  for (int k = 0; k < steps; ++k) {
    plcol1((k + 0.5) / steps);
    fill_rect(0, 1, lo + (hi - lo) * k / steps, lo + (hi - lo) * (k + 1) / steps);
  }
  plcol0(ink_colour);
  plbox("bc", 0, 0, "bc", 0, 0);
  std::vector<double> ticks;
  if (kind.whole_to >= 0)
    for (int k = 0; k <= kind.whole_to; ++k) ticks.push_back(k);  // mid-band: the colour of k
  else
    ticks = axis_ticks(lo, hi, kind.log_scale, map_bar_ticks);
  const double step = !kind.log_scale && ticks.size() > 1 ? ticks[1] - ticks[0] : 0.0;
  for (const double t : ticks) {
    const double tx[2] = {0.65, 1.0}, ty[2] = {t, t};
    plline(2, tx, ty);
    const std::string label = tick_label(kind.log_scale ? std::pow(10.0, t) : t, step);
    plmtex("rv", 0.6, (t - lo) / (hi - lo), 0.0, label.c_str());
  }
  plmtex("r", 5.2, 0.5, 0.5, unit_label.c_str());
  plend1();
}

// The two tables are read through the input door: a FIFO or device in
// place of either is refused at once, with its reason in `why`.
bool read_text(const std::string& path, std::string& text, std::string& why) {
  constexpr std::size_t limit = std::size_t{1} << 30;  // far above 10^6 curves
  const input_file f = read_input_file(path, limit);
  if (f.status != input_status::ok || f.cut) {
    why = f.cut ? "longer than " + std::to_string(limit) + " bytes" : input_file_reason(f);
    return false;
  }
  text = f.text;
  return true;
}

// One map drawn into a fresh temporary beside `file` and renamed over it:
// PLplot is handed a stream on that temporary, never a name, so a link or
// FIFO planted under the map's name is not followed (and is refused), and a
// '%' in the folder's name is not taken for one of PLplot's patterns.
bool draw_map_file(const std::string& device, const std::string& file, int w, int h, const std::vector<pixel>& pixels,
                   const std::vector<cell>& cells, const map_kind& kind, const std::string& unit_label,
                   std::string& why) {
  if (!output_name_usable(file, why)) return false;
  output_replacement r;
  if (!begin_replacement(file, r, why)) return false;
  const int copy = dup(r.fd);  // PLplot closes its stream; the replacement keeps r.fd
  std::FILE* out = copy >= 0 ? fdopen(copy, "wb") : nullptr;
  if (out == nullptr) {
    why = std::strerror(errno);
    if (copy >= 0) close(copy);
    abandon_replacement(r);
    return false;
  }
  draw_map(device, out, w, h, pixels, cells, kind, unit_label);
  if (lseek(r.fd, 0, SEEK_END) <= 0) {
    why = "the plotting library wrote nothing";
    abandon_replacement(r);
    return false;
  }
  return finish_replacement(r, why);
}

int index_of(const std::vector<std::string>& header, const std::string& name) {
  const auto it = std::find(header.begin(), header.end(), name);
  return it == header.end() ? -1 : static_cast<int>(it - header.begin());
}

// The two tables the maps are drawn from, and the columns of the summary they use.
struct map_tables {
  std::vector<map_pixel> curves;                    // the positions in curves.csv of the import
  std::vector<std::vector<std::string>> rows;       // the batch summary
  int sd = -1, ss = -1, st = -1, sf = -1, sc = -1;  // summary: dir, status, tau, fraction, chi-square
  // The answer's columns, -1 without them (a batch that made no answer):
  // its count and whether that is decided, each population's tau and fraction.
  int acount = -1, adecided = -1;
  int atau[answer_populations_shown] = {}, afraction[answer_populations_shown] = {};
  int widest = 0;  // the last column used: a shorter row is no row
  bool answered() const { return acount >= 0; }
};

bool read_tables(const std::string& curves_csv, const std::string& summary, const std::string& unit,
                 map_tables& t, std::string& problem) {
  std::string text, why;
  if (!read_text(curves_csv, text, why)) {
    problem = "cannot read " + curves_csv + " (written by korvel-import --each): " + why;
    return false;
  }
  if (!parse_map_pixels(text, curves_csv, t.curves, problem)) return false;
  if (!read_text(summary, text, why)) {
    problem = "cannot read " + summary + ": " + why;
    return false;
  }
  for (csv_record& r : csv_records(text)) t.rows.push_back(std::move(r.fields));
  if (t.rows.empty()) {
    problem = "cannot read " + summary;
    return false;
  }
  const std::string tau_column = "peak1_tau_" + unit;
  t.sd = index_of(t.rows[0], "dir"), t.ss = index_of(t.rows[0], "status"), t.st = index_of(t.rows[0], tau_column),
  t.sf = index_of(t.rows[0], "peak1_fraction"), t.sc = index_of(t.rows[0], "chi2_per_point");
  t.widest = std::max({t.sd, t.ss, t.st, t.sf, t.sc});
  t.acount = index_of(t.rows[0], "answer_count"), t.adecided = index_of(t.rows[0], "answer_count_decided");
  bool all = t.acount >= 0 && t.adecided >= 0;
  for (int k = 0; k < answer_populations_shown; ++k) {
    const std::string a = "answer" + std::to_string(k + 1);
    t.atau[k] = index_of(t.rows[0], a + "_tau_" + unit), t.afraction[k] = index_of(t.rows[0], a + "_fraction");
    all = all && t.atau[k] >= 0 && t.afraction[k] >= 0;
    t.widest = std::max({t.widest, t.atau[k], t.afraction[k]});
  }
  if (!all) t.acount = -1;  // partly there: not a summary of this korvel-batch, drawn without the answer
  t.widest = std::max({t.widest, t.acount, t.adecided});
  if (t.sd < 0 || t.ss < 0 || t.st < 0 || t.sf < 0 || t.sc < 0) {
    problem = summary + ": not a batch summary with the column " + tau_column;
    return false;
  }
  return true;
}

// Every curve with a position, tied to its directory's summary row; w x h
// holds them all.
std::vector<pixel> place_pixels(const map_tables& t, const std::string& base, int& w, int& h) {
  std::map<std::string, std::size_t> by_dir;
  for (std::size_t r = 1; r < t.rows.size(); ++r)
    if (static_cast<int>(t.rows[r].size()) > t.widest)
      by_dir[t.rows[r][static_cast<std::size_t>(t.sd)]] = r;
  std::vector<pixel> pixels;
  w = 0, h = 0;
  for (const map_pixel& c : t.curves) {
    pixel p{c.x, c.y, 0};
    const std::string& d = c.dir;
    if (!d.empty()) {
      auto it = by_dir.find(base + "/" + d);
      if (it != by_dir.end()) p.row = it->second;
    }
    w = std::max(w, p.x + 1);
    h = std::max(h, p.y + 1);
    pixels.push_back(p);
  }
  return pixels;
}

// The figure a map shows, from the summary row of a finished run: false
// when the row has none.
using row_value = std::function<bool(const std::vector<std::string>& row, double& v)>;

// One map's cells: failed unless the run finished with a value; grey
// (no_peak) where it finished, its figures read, without one, on a map
// that says what grey means.
std::vector<cell> cells_of(const map_tables& t, const std::vector<pixel>& pixels, const row_value& value_of,
                           const map_kind& kind) {
  std::vector<cell> cells(pixels.size());
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    const pixel& p = pixels[k];
    cell& c = cells[k];
    c.state = cell_state::failed;
    if (p.row == 0) continue;
    const std::vector<std::string>& row = t.rows[p.row];
    if (row[static_cast<std::size_t>(t.ss)] != "finished") continue;
    double v = 0;
    if (!value_of(row, v)) {
      const bool read = !row[static_cast<std::size_t>(t.sc)].empty();
      if (read && kind.grey != nullptr) c.state = cell_state::no_peak;
      continue;
    }
    c.value = v;
    if (kind.log_scale && !(c.value > 0)) continue;
    c.state = cell_state::value;
  }
  return cells;
}

row_value column_value(int column) {
  return [column](const std::vector<std::string>& row, double& v) {
    const std::string& f = row[static_cast<std::size_t>(column)];
    if (f.empty()) return false;
    v = std::atof(f.c_str());
    return true;
  };
}

// The tau of the answer's main population: the largest fraction.
row_value answer_main_tau(const map_tables& t) {
  return [&t](const std::vector<std::string>& row, double& v) {
    double best = -1;
    for (int k = 0; k < answer_populations_shown; ++k) {
      const std::string& f = row[static_cast<std::size_t>(t.afraction[k])];
      const std::string& tau = row[static_cast<std::size_t>(t.atau[k])];
      if (f.empty() || tau.empty() || !(std::atof(f.c_str()) > best)) continue;
      best = std::atof(f.c_str());
      v = std::atof(tau.c_str());
    }
    return best >= 0;
  };
}

// The answer's number of populations, where it is decided.
row_value answer_decided_count(const map_tables& t) {
  return [&t](const std::vector<std::string>& row, double& v) {
    const std::string& n = row[static_cast<std::size_t>(t.acount)];
    if (n.empty() || row[static_cast<std::size_t>(t.adecided)] != "yes") return false;
    v = std::atof(n.c_str());
    return true;
  };
}

}  // namespace

bool write_pixel_maps(const std::string& curves_csv, const std::string& base, const std::string& summary,
                      const std::string& out_dir, const std::string& unit, std::vector<std::string>& written,
                      std::string& problem) {
  written.clear();
  map_tables t;
  if (!read_tables(curves_csv, summary, unit, t, problem)) return false;
  int w = 0, h = 0;
  const std::vector<pixel> pixels = place_pixels(t, base, w, h);
  if (pixels.empty()) {
    problem = curves_csv + " holds no pixel positions (x, y): not an imaging measurement";
    return false;
  }

  struct map_of {
    map_kind kind;
    row_value value;
  };
  std::vector<map_of> maps = {
      {{"map-tau", "tau of the largest peak", "", true, "no species peak", true}, column_value(t.st)},
      {{"map-fraction", "fraction of the largest peak", "fraction", false, "no species peak", false},
       column_value(t.sf)},
      {{"map-chi2", "chi-square per point of the best cycle", "chi-square per point", false, nullptr, false},
       column_value(t.sc)},
  };
  if (t.answered()) {
    maps.push_back({{"map-answer-tau", "tau of the answer's main population", "", true, "no answer", true},
                    answer_main_tau(t)});
    maps.push_back({{"map-answer-count", "number of populations of the answer", "populations", false,
                     "undecided or no answer", false, answer_populations_shown},
                    answer_decided_count(t)});
  }
  for (const map_of& m : maps) {
    std::vector<cell> cells = cells_of(t, pixels, m.value, m.kind);
    std::string label = m.kind.bar;
    if (m.kind.is_time) {
      double hi = 0;
      for (const cell& c : cells)
        if (c.state == cell_state::value && std::isfinite(c.value)) hi = std::max(hi, c.value);
      const std::string shown = map_time_unit(hi, unit);
      for (cell& c : cells) c.value = in_time_unit(c.value, unit, shown);
      label = "\xcf\x84 (" + unit_label(shown) + "), log scale";
    }
    for (const char* dev : {"pngcairo", "svgcairo"}) {
      const std::string file = out_dir + "/" + m.kind.file + (std::string(dev) == "pngcairo" ? ".png" : ".svg");
      std::string why;
      if (!draw_map_file(dev, file, w, h, pixels, cells, m.kind, label, why)) {
        problem = "cannot write " + file + ": " + why;
        return false;
      }
    }
    written.push_back(m.kind.file);
  }
  return true;
}

std::string map_time_unit(double hi, const std::string& unit) {
  if (!(hi > 0) || !std::isfinite(hi) || !is_time_unit(unit)) return unit;
  for (const char* u : {"ns", "us", "ms"})
    if (in_time_unit(hi, unit, u) < 1000) return u;
  return "s";
}

void map_cell_centre(int w, int h, int x, int y, double& px, double& py) {
  double vp[4];
  map_viewport(w, h, vp);
  px = (vp[0] + (vp[1] - vp[0]) * (x + 0.5) / w) * map_png_width;
  py = (1.0 - (vp[3] - (vp[3] - vp[2]) * (y + 0.5) / h)) * map_png_height;
}
