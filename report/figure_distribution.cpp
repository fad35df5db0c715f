// The distribution figure: amplitude over the diffusion-time grid, with the
// classic solution, the peaks' centroids and the grid ends.
#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "report/report_figures.h"
#include "report/report_peaks.h"
#include "report/report_tables.h"
#include "report/report_text.h"
#include "report/time_axis.h"

namespace {

constexpr double end_margin = 0.03;  // share of the axis beyond each grid end
constexpr double row_pitch = 1.5;   // of the label rows above the curves, in text heights

void curve(const report_data& d, const dvec& a, std::vector<double>& x, std::vector<double>& y) {
  for (int i = 1; i <= d.ma; ++i)
    if (d.tau[i] > 0) {
      x.push_back(std::log10(d.tau[i]));
      y.push_back(a[i]);
    }
}

}  // namespace

std::string distribution_title(const report_data& d) {
  return rprintf("%s: distribution of diffusion times, reported: %s", d.data_file.c_str(),
                 reported_cycle_name(d).c_str());
}

namespace {

// The curves and the axes that hold them.
struct distribution_layout {
  std::vector<double> x, y, xc, yc;  // reported and classic, in log10 tau; amplitudes in units of 10^aexp
  int aexp = 0;
  double amax = 1;  // highest amplitude
  double ymax = 1;  // top of the amplitude axis
  double tlo = 0, thi = 1;  // grid ends in log10 tau
  double xa = 0, xb = 1;  // the axis
};

// A label above the curves: its text and its span on the tau axis (with the
// centroid's sd bar), and the row it was given (0 the highest).
struct top_label {
  std::string text;
  double at = 0;     // where the text starts
  double from = 0, to = 0;
  double mark = NAN;  // the centroid's line, in log10 tau
  int row = 0;
};

// Each label in the highest row where it clears the labels already there.
int stack_labels(std::vector<top_label>& labels, double pad) {
  std::vector<double> from, to, mark;
  for (const top_label& t : labels) from.push_back(t.from), to.push_back(t.to), mark.push_back(t.mark);
  std::vector<int> row;
  const int rows = stack_spans(from, to, mark, pad, row);
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i].row = row[i];
  return rows;
}

distribution_layout lay_out_distribution(const report_data& d) {
  distribution_layout l;
  curve(d, d.amp, l.x, l.y);
  if (d.has_classic) curve(d, d.classic, l.xc, l.yc);
  double amax = 0;
  for (const double v : l.y) amax = std::max(amax, v);
  for (const double v : l.yc) amax = std::max(amax, v);
  if (!(amax > 0)) amax = 1;
  l.aexp = axis_exponent(0, amax);
  const double f = std::pow(10.0, -l.aexp);
  for (double& v : l.y) v *= f;
  for (double& v : l.yc) v *= f;
  l.amax = amax * f;
  l.ymax = 1.05 * l.amax;
  double tlo = INFINITY, thi = -INFINITY;
  for (const double v : l.x) tlo = std::min(tlo, v), thi = std::max(thi, v);
  if (!(tlo <= thi)) tlo = 0, thi = 1;
  l.tlo = tlo;
  l.thi = thi;
  // A little room beyond the grid ends, so that their markers stand clear of the frame.
  l.xa = tlo - end_margin * std::max(thi - tlo, 1.0);
  l.xb = thi + end_margin * std::max(thi - tlo, 1.0);
  return l;
}

// The frame's box in normalised page coordinates (after begin_figure).
struct frame_box {
  double left, right, bottom, top;
};

// The peaks' labels ("peak 1", "classic 2", ...: the legend tells the
// sources apart) and the grid ends', each beside its place on the tau axis.
std::vector<top_label> labels_of(const report_data& d, const distribution_layout& l, const frame_box& b) {
  const double world_per_page = (l.xb - l.xa) / (b.right - b.left), pad = chars_x(0.4) * world_per_page;
  std::vector<top_label> out;
  for (const report_peak& p : d.peaks) {
    if (!(p.centroid > 0)) continue;
    const bool classic = p.source == "classic";
    const double c = std::log10(p.centroid);
    const double sd = p.has_sd && std::isfinite(p.centroid_sd_log10) ? p.centroid_sd_log10 : 0.0;
    top_label t;
    t.text = p.kind == "edge" ? (classic ? "classic " : "") + peak_label(p)
                              : (classic ? "classic " : "peak ") + peak_label(p);
    t.at = c + sd + pad;
    t.from = c - sd;
    t.to = t.at + text_width_page(pl_text(t.text)) * world_per_page;
    t.mark = c;
    out.push_back(t);
  }
  const double w = text_width_page("grid end") * world_per_page;
  out.push_back({"grid end", l.tlo + pad, l.tlo, l.tlo + pad + w, NAN, 0});
  out.push_back({"grid end", l.thi - pad - w, l.thi - pad - w, l.thi, NAN, 0});
  return out;
}

// The y of label row r (the middle of its text), in world units.
double row_y(const distribution_layout& l, const frame_box& b, int r) {
  return l.ymax * (1 - ((r + 0.5) * row_pitch + 0.2) * chars_y(1) / (b.top - b.bottom));
}

// Frame, labels, the grid ends as dashed grey verticals, then the classic
// solution (dashed orange) under the reported distribution (blue, with markers).
void draw_curves(const report_data& d, const distribution_layout& l, const frame_box& b) {
  plvpor(b.left, b.right, b.bottom, b.top);
  set_window(l.xa, l.xb, 0, l.ymax);
  plcol0(pen_black);
  time_axis_box(d.time_unit, l.xa, l.xb, b.right - b.left, "bcnstv");
  plmtex("l", 4.4, 0.5, 0.5, scaled_label("amplitude", l.aexp).c_str());
  plmtex("b", 3.1, 0.5, 0.5, pl_text("diffusion time \xcf\x84").c_str());

  plcol0(pen_grey);
  pllsty(2);
  for (const double e : {l.tlo, l.thi}) {
    const double ex[2] = {e, e}, ey[2] = {0, l.ymax};
    plline(2, ex, ey);
  }
  pllsty(1);

  if (!l.xc.empty()) {
    plcol0(pen_orange);
    line_width(1.2);
    pllsty(2);
    plline(static_cast<int>(l.xc.size()), l.xc.data(), l.yc.data());
    pllsty(1);
  }
  plcol0(pen_blue);
  line_width(1.2);
  if (!l.x.empty()) plline(static_cast<int>(l.x.size()), l.x.data(), l.y.data());
  line_width(0.6);
  if (!l.x.empty()) draw_markers(static_cast<int>(l.x.size()), l.x.data(), l.y.data(), true, 0.5);
}

// Peaks: a vertical at the centroid up to its label's row, its +-sd as a bar
// (in decades) in that row, the label after the bar; the grid ends' labels.
void draw_labels(const report_data& d, const distribution_layout& l, const frame_box& b,
                 const std::vector<top_label>& labels) {
  std::size_t k = 0;
  for (const report_peak& p : d.peaks) {
    if (!(p.centroid > 0)) continue;
    const top_label& t = labels[k++];
    const bool classic = p.source == "classic";
    const double c = std::log10(p.centroid), level = row_y(l, b, t.row);
    plcol0(classic ? pen_orange : pen_vermillion);
    pllsty(3);
    const double vx[2] = {c, c}, vy[2] = {0, level};
    plline(2, vx, vy);
    pllsty(1);
    if (p.has_sd && std::isfinite(p.centroid_sd_log10)) {
      const double lo[1] = {c - p.centroid_sd_log10}, hi[1] = {c + p.centroid_sd_log10}, by[1] = {level};
      line_width(1.0);
      plerrx(1, lo, hi, by);
      line_width(0.6);
    }
    plptex(t.at, level, 1, 0, 0, pl_text(t.text).c_str());
  }
  plcol0(pen_grey);
  for (; k < labels.size(); ++k) plptex(labels[k].at, row_y(l, b, labels[k].row), 1, 0, 0, labels[k].text.c_str());
}

// The legend in rows above the frame, as many entries to a row as fit its
// width; returns the share of the page height it takes.
double draw_distribution_legend(const report_data& d, const distribution_layout& l, double left, double right,
                                double top) {
  std::vector<std::string> labels = {"reported distribution"};
  std::vector<PLINT> colours = {pen_blue}, styles = {1};
  if (!l.xc.empty()) {
    labels.push_back("classic solution");
    colours.push_back(pen_orange);
    styles.push_back(2);
  }
  bool any_reported = false, any_sd = false;
  for (const report_peak& p : d.peaks) {
    any_reported = any_reported || p.source == "reported";
    any_sd = any_sd || p.has_sd;
  }
  if (any_reported) {
    labels.push_back(any_sd ? "peak centroid \xc2\xb1 sd" : "peak centroid");
    colours.push_back(pen_vermillion);
    styles.push_back(3);
  }
  const int nl = static_cast<int>(labels.size());
  std::vector<PLINT> opt(static_cast<std::size_t>(nl), PL_LEGEND_LINE), ink(static_cast<std::size_t>(nl), pen_black);
  std::vector<PLFLT> widths(static_cast<std::size_t>(nl), device_width(1.2));
  std::vector<const char*> text;
  for (const std::string& lb : labels) text.push_back(lb.c_str());
  // An entry's width: its line (plot_width of the frame), the gaps, its text.
  const double line_share = 0.07, entry_gap = chars_x(2.0);
  double widest = 0;
  for (const std::string& lb : labels) widest = std::max(widest, text_width_page(pl_text(lb)));
  const double entry = widest + line_share * (right - left) + entry_gap;
  const int columns = std::clamp(static_cast<int>((right - left) / entry), 1, nl), rows = (nl + columns - 1) / columns;
  const double share = (rows * row_pitch + 0.4) * chars_y(1);
  // A frame of the legend's own for pllegend to place it at its top.
  plvpor(left, right, top - share, top);
  PLFLT lw = 0, lh = 0;
  plcol0(pen_black);
  pllegend(&lw, &lh, PL_LEGEND_ROW_MAJOR, PL_POSITION_TOP | PL_POSITION_INSIDE, 0.0, 0.0, line_share, pen_white,
           pen_grey, 1, rows, columns, nl, opt.data(), 0.6, 1.0, row_pitch, 0.0, ink.data(), text.data(), nullptr,
           nullptr, nullptr, nullptr, colours.data(), styles.data(), widths.data(), nullptr, nullptr, nullptr, nullptr);
  return share;
}

}  // namespace

void draw_distribution_figure(const report_data& d, const std::string& stem, const figure_size& size) {
  distribution_layout l = lay_out_distribution(d);
  begin_figure(size);
  const double title = draw_title(distribution_title(d));
  frame_box b{chars_x(frame_left_chars), 1 - chars_x(frame_right_chars), chars_y(frame_bottom_chars), 0};
  const double legend = draw_distribution_legend(d, l, b.left, b.right, 1 - title - chars_y(0.5));
  b.top = 1 - title - chars_y(0.5) - legend - chars_y(0.3);
  std::vector<top_label> labels = labels_of(d, l, b);
  const int rows = stack_labels(labels, chars_x(0.8) * (l.xb - l.xa) / (b.right - b.left));
  // The label rows above the curves' highest point, at most half the frame.
  const double q = std::min(0.5, (rows * row_pitch + 0.4) * chars_y(1) / (b.top - b.bottom));
  l.ymax = 1.04 * l.amax / (1 - q);
  draw_curves(d, l, b);
  draw_labels(d, l, b, labels);
  end_figure(stem);
}
