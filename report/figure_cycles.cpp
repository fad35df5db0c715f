// The cycles figure: chi-square per point and entropy per cycle, in two
// panels over the cycle number.
#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "report/report_figures.h"
#include "report/report_tables.h"
#include "report/report_text.h"

namespace {

constexpr double ratio_for_log = 10.0;  // a chi-square range wider than this is shown on a log axis

struct series {
  std::vector<double> x, y, xs, ys, xn, yn, xr, yr;  // all, stored, not stored, reported
};

// The x of row i: its number in the run; where the files do not give every
// number, its place among the stored cycles (the axis says which).
double x_of(const report_data& d, std::size_t i) {
  return d.cycle_numbers_known ? d.cycles[i].cycle : static_cast<double>(i + 1);
}

series series_of(const report_data& d, bool chi2, bool logy) {
  series s;
  const int rep = reported_row(d);
  for (std::size_t i = 0; i < d.cycles.size(); ++i) {
    const report_cycle& c = d.cycles[i];
    double v = chi2 ? c.chi2_per_point : c.entropy;
    if (logy) v = v > 0 ? std::log10(v) : NAN;
    if (!std::isfinite(v)) continue;
    const double x = x_of(d, i);
    s.x.push_back(x);
    s.y.push_back(v);
    (c.stored ? s.xs : s.xn).push_back(x);
    (c.stored ? s.ys : s.yn).push_back(v);
    if (static_cast<int>(i) == rep) {
      s.xr.push_back(x);
      s.yr.push_back(v);
    }
  }
  return s;
}

void panel(const report_data& d, const series& s, double bottom, double top, const char* ylabel, bool logy,
           bool xlabels) {
  const double left = chars_x(frame_left_chars), right = 1 - chars_x(frame_right_chars);
  double lo = INFINITY, hi = -INFINITY;
  for (const double v : s.y) lo = std::min(lo, v), hi = std::max(hi, v);
  if (!(lo <= hi)) lo = 0, hi = 1;
  const double pad = hi > lo ? 0.12 * (hi - lo) : std::max(0.05 * std::fabs(hi), 0.05);
  const int ncycles = d.cycles.empty() ? 1 : static_cast<int>(x_of(d, d.cycles.size() - 1));
  plvpor(left, right, bottom, top);
  set_window(0.5, ncycles + 0.5, lo - pad, hi + pad);
  plcol0(pen_black);
  const double xtick = ncycles <= 20 ? 1 : 0;
  plbox(xlabels ? "bcnst" : "bcst", xtick, 0, logy ? "bclnstv" : "bcnstv", 0, 0);
  plmtex("l", 4.4, 0.5, 0.5, ylabel);
  plcol0(pen_grey);
  if (s.x.size() > 1) plline(static_cast<int>(s.x.size()), s.x.data(), s.y.data());
  if (!s.xn.empty()) draw_markers(static_cast<int>(s.xn.size()), s.xn.data(), s.yn.data(), false, 1.0);
  plcol0(pen_blue);
  if (!s.xs.empty()) draw_markers(static_cast<int>(s.xs.size()), s.xs.data(), s.ys.data(), true, 1.0);
  plcol0(pen_vermillion);
  line_width(1.0);
  if (!s.xr.empty()) draw_markers(static_cast<int>(s.xr.size()), s.xr.data(), s.yr.data(), false, 1.7);
  line_width(0.6);
}

}  // namespace

std::string cycles_title(const report_data& d) {
  int stored = 0;
  for (const report_cycle& c : d.cycles) stored += c.stored;
  if (!d.cycle_numbers_known)
    return rprintf("%s: %d stored cycle%s; reported: %s", d.data_file.c_str(), stored, stored == 1 ? "" : "s",
                   reported_cycle_name(d).c_str());
  return rprintf("%s: %d cycle%s, %d stored; reported: %s", d.data_file.c_str(),
                 static_cast<int>(d.cycles.size()), d.cycles.size() == 1 ? "" : "s", stored,
                 reported_cycle_name(d).c_str());
}

void draw_cycles_figure(const report_data& d, const std::string& stem, const figure_size& size) {
  double lo = INFINITY, hi = 0;
  for (const report_cycle& c : d.cycles)
    if (c.chi2_per_point > 0) lo = std::min(lo, c.chi2_per_point), hi = std::max(hi, c.chi2_per_point);
  const bool logy = lo > 0 && hi / lo > ratio_for_log;

  begin_figure(size);
  const double top = 1 - draw_title(cycles_title(d)) - chars_y(0.5), bottom = chars_y(frame_bottom_chars), gap = chars_y(0.6);
  const double middle = (top + bottom) / 2;
  const series chi2 = series_of(d, true, logy);
  panel(d, chi2, middle + gap / 2, top, "\xcf\x87\xc2\xb2 per point", logy, false);
  plcol0(pen_black);

  // Legend in the upper panel.
  const char* text[] = {"stored cycle", "cycle not stored", "reported cycle"};
  const char* symbols[] = {"\xe2\x97\x8f", "\xe2\x97\x8b", "\xe2\x97\x8b"};
  PLINT opt[] = {PL_LEGEND_SYMBOL, PL_LEGEND_SYMBOL, PL_LEGEND_SYMBOL};
  PLINT colours[] = {pen_blue, pen_grey, pen_vermillion}, ink[] = {pen_black, pen_black, pen_black};
  PLINT nsym[] = {1, 1, 1};
  PLFLT scales[] = {1.0, 1.0, 1.6};
  PLFLT lw = 0, lh = 0;
  pllegend(&lw, &lh, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
           PL_POSITION_TOP | PL_POSITION_RIGHT | PL_POSITION_INSIDE, 0.02, 0.03, 0.04, pen_white, pen_grey, 1, 0, 0,
           3, opt, 0.6, 1.0, 1.5, 0.0, ink, text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           colours, scales, nsym, symbols);

  const series ent = series_of(d, false, false);
  panel(d, ent, bottom, middle - gap / 2, "entropy", false, true);
  plcol0(pen_black);
  // Where the files do not number the cycles, the axis says so, in short
  // where the long form is wider than the frame.
  const std::string unnumbered = "stored cycles in order (the files do not give their numbers in the run)";
  const char* xlabel = d.cycle_numbers_known                                                     ? "cycle"
                       : text_width_page(unnumbered) <= 1 - chars_x(frame_left_chars) - chars_x(frame_right_chars) ? unnumbered.c_str()
                                                                                          : "stored cycles in order";
  plmtex("b", 2.8, 0.5, 0.5, xlabel);
  end_figure(stem);
}
