// The fit figure: measured G(t) with error bars and the model of every set,
// and the weighted residuals below on the same lag axis.
#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "report/report_figures.h"
#include "report/report_tables.h"
#include "report/report_text.h"
#include "report/time_axis.h"

namespace {

constexpr double residual_band = 2.0;  // +-2 sd: where ~95 % of residuals of a good fit lie
constexpr double marker_scale = 0.6;
constexpr double residual_share = 0.28;  // of the two panels' height

// One set's points, with lags > 0 only, in log10 lag.
struct set_points {
  std::vector<double> x, g, lo, hi, model, xf, rf, xo, go;  // xf/rf fitted residuals, xo/go outside the fit
};

set_points points_of_set(const report_data& d, int first, int n) {
  set_points s;
  for (int f = first; f < first + n; ++f) {
    if (!(d.time[f] > 0)) continue;
    const double x = std::log10(d.time[f]);
    const double sd = std::isfinite(d.sigma[f]) && d.sigma[f] > 0 ? d.sigma[f] : 0.0;
    s.model.push_back(d.calc[f]);
    s.x.push_back(x);
    if (d.fitted[f]) {
      s.g.push_back(d.expt[f]);
      s.lo.push_back(d.expt[f] - sd);
      s.hi.push_back(d.expt[f] + sd);
      s.xf.push_back(x);
      s.rf.push_back(d.wres[f]);
    } else {
      s.xo.push_back(x);
      s.go.push_back(d.expt[f]);
    }
  }
  return s;
}

}  // namespace

std::string fit_title(const report_data& d) {
  return rprintf("%s: fit of %d set%s, \xcf\x87\xc2\xb2 per point %.4g (reported: %s)", d.data_file.c_str(),
                 d.jx, d.jx == 1 ? "" : "s", reported_chi2(d), reported_cycle_name(d).c_str());
}

namespace {

// The sets' points and the axes that hold them all.
struct fit_layout {
  std::vector<set_points> sets;
  double xa = 0, xb = 1;  // lag axis, whole decades of log10 t
  double glo = 0, ghi = 1;  // G axis with a 5 % margin, in units of 10^gexp
  int gexp = 0;
  double rlim = 3;  // residual axis +-rlim
};

// Panel boxes in normalised page coordinates, from the text size and the
// title's share of the page (call after begin_figure).
struct fit_boxes {
  double left, right, fit_bottom, fit_top, res_bottom, res_top;
};

fit_boxes fit_panels(double title_share) {
  fit_boxes b{};
  b.left = chars_x(frame_left_chars);
  b.right = 1 - chars_x(frame_right_chars);
  b.res_bottom = chars_y(frame_bottom_chars);
  b.fit_top = 1 - title_share - chars_y(0.5);
  const double gap = chars_y(0.6), h = b.fit_top - b.res_bottom - gap;
  b.res_top = b.res_bottom + residual_share * h;
  b.fit_bottom = b.res_top + gap;
  return b;
}

void scale_all(std::vector<double>& v, double f) {
  for (double& x : v) x *= f;
}

fit_layout lay_out_fit(const report_data& d) {
  fit_layout fl;
  double tmin = INFINITY, tmax = -INFINITY, gmin = INFINITY, gmax = -INFINITY, rmax = 0;
  int first = 1;
  for (int g = 1; g <= d.jx; ++g) {
    fl.sets.push_back(points_of_set(d, first, d.npts[g]));
    first += d.npts[g];
    const set_points& s = fl.sets.back();
    for (std::size_t k = 0; k < s.x.size(); ++k) {
      tmin = std::min(tmin, s.x[k]);
      tmax = std::max(tmax, s.x[k]);
      gmin = std::min(gmin, s.model[k]);
      gmax = std::max(gmax, s.model[k]);
    }
    for (std::size_t k = 0; k < s.g.size(); ++k) {
      gmin = std::min(gmin, s.lo[k]);
      gmax = std::max(gmax, s.hi[k]);
    }
    for (const double v : s.go) {
      gmin = std::min(gmin, v);
      gmax = std::max(gmax, v);
    }
    for (const double r : s.rf)
      if (std::isfinite(r)) rmax = std::max(rmax, std::fabs(r));
  }
  if (!(tmin <= tmax)) tmin = 0, tmax = 1;
  if (!(gmin < gmax)) gmin = 0, gmax = 1;
  decade_range(std::pow(10.0, tmin), std::pow(10.0, tmax), fl.xa, fl.xb);
  const double gpad = 0.05 * (gmax - gmin);
  fl.gexp = axis_exponent(gmin - gpad, gmax + gpad);
  const double f = std::pow(10.0, -fl.gexp);
  fl.glo = (gmin - gpad) * f;
  fl.ghi = (gmax + gpad) * f;
  for (set_points& s : fl.sets) {
    scale_all(s.g, f);
    scale_all(s.lo, f);
    scale_all(s.hi, f);
    scale_all(s.model, f);
    scale_all(s.go, f);
  }
  fl.rlim = std::max(3.0, 1.15 * rmax);
  return fl;
}

// Upper panel: the points outside the fit in light grey, each set's points
// with error bars in its pen, the model as a black line.
void draw_fit_panel(const report_data& d, const fit_layout& fl, const fit_boxes& b) {
  plvpor(b.left, b.right, b.fit_bottom, b.fit_top);
  set_window(fl.xa, fl.xb, fl.glo, fl.ghi);
  pllsty(1);
  plcol0(pen_black);
  plbox("bclst", 0, 0, "bcnstv", 0, 0);
  plmtex("l", 4.4, 0.5, 0.5, scaled_label("G(t)", fl.gexp).c_str());
  for (int g = 1; g <= d.jx; ++g) {
    const set_points& s = fl.sets[static_cast<std::size_t>(g) - 1];
    const int n = static_cast<int>(s.g.size());
    plcol0(pen_light_grey);
    if (!s.xo.empty()) draw_markers(static_cast<int>(s.xo.size()), s.xo.data(), s.go.data(), true, marker_scale);
    plcol0(set_pen(g));
    line_width(0.5);
    if (n > 0) plerry(n, s.xf.data(), s.lo.data(), s.hi.data());
    if (n > 0) draw_markers(n, s.xf.data(), s.g.data(), true, marker_scale);
    line_width(1.2);
    plcol0(pen_black);
    if (!s.x.empty()) plline(static_cast<int>(s.x.size()), s.x.data(), s.model.data());
    line_width(0.6);
  }
}

// The legend: one entry per set, the model, and the points outside the fit.
struct fit_legend {
  std::vector<std::string> labels;
  std::vector<int> colours;
  int corner = PL_POSITION_TOP | PL_POSITION_RIGHT;
};
constexpr double legend_plot_width = 0.06, legend_margin = 0.015, legend_pitch = 1.45;

fit_legend fit_legend_entries(const report_data& d, const fit_layout& fl) {
  fit_legend lg;
  for (int g = 1; g <= d.jx; ++g) {
    const std::string what = static_cast<std::size_t>(g) <= d.set_labels.size() ? d.set_labels[static_cast<std::size_t>(g - 1)] : "";
    lg.labels.push_back(d.jx == 1      ? "measured \xc2\xb1 sd"
                        : what.empty() ? rprintf("set %d", g)
                                       : rprintf("set %d (%s)", g, what.c_str()));
    lg.colours.push_back(set_pen(g));
  }
  bool any_outside = false;
  for (const set_points& s : fl.sets) any_outside = any_outside || !s.xo.empty();
  lg.labels.push_back("model");
  lg.colours.push_back(pen_black);
  if (any_outside) {
    lg.labels.push_back("not fitted");
    lg.colours.push_back(pen_light_grey);
  }
  return lg;
}

// The corner where the legend hides the fewest points; where it would hide
// some in every corner, the G axis is raised until a top corner is clear.
// Sizes from the text, the symbol's room (plot_width) and the gaps, as
// pllegend lays them out.
void place_fit_legend(fit_legend& lg, fit_layout& fl, const fit_boxes& b) {
  const int nl = static_cast<int>(lg.labels.size());
  double widest = 0;
  for (const std::string& l : lg.labels) widest = std::max(widest, text_width_page(pl_text(l)));
  const double w = legend_plot_width + (widest + chars_x(2.4)) / (b.right - b.left);
  const double h = (nl * legend_pitch + 0.8) * chars_y(1) / (b.fit_top - b.fit_bottom);
  std::vector<double> px, py;
  for (const set_points& s : fl.sets) {
    px.insert(px.end(), s.x.begin(), s.x.end());
    py.insert(py.end(), s.model.begin(), s.model.end());
    px.insert(px.end(), s.xf.begin(), s.xf.end());
    py.insert(py.end(), s.hi.begin(), s.hi.end());
  }
  int covered = 0;
  lg.corner = emptiest_corner(w, h, legend_margin, static_cast<int>(px.size()), px.data(), py.data(), fl.xa, fl.xb,
                              fl.glo, fl.ghi, covered);
  if (covered == 0 || h > 0.6) return;
  // The top corner whose columns reach least high, and the axis top that
  // puts those points under the legend.
  double best_top = INFINITY;
  for (const int side : {PL_POSITION_RIGHT, PL_POSITION_LEFT}) {
    const double u0 = side == PL_POSITION_LEFT ? legend_margin : 1 - legend_margin - w, u1 = u0 + w;
    double top = fl.glo;
    for (std::size_t k = 0; k < px.size(); ++k) {
      const double u = (px[k] - fl.xa) / (fl.xb - fl.xa);
      if (u >= u0 && u <= u1 && std::isfinite(py[k])) top = std::max(top, py[k]);
    }
    if (top < best_top) best_top = top, lg.corner = PL_POSITION_TOP | side;
  }
  fl.ghi = std::max(fl.ghi, fl.glo + (best_top - fl.glo) / (1 - h - 2 * legend_margin));
}

void draw_fit_legend(const fit_legend& lg, int jx) {
  // The plot's frame is still the upper panel's.
  const int nl = static_cast<int>(lg.labels.size());
  std::vector<PLINT> opt(static_cast<std::size_t>(nl), PL_LEGEND_SYMBOL), col(lg.colours.begin(), lg.colours.end()),
      ink(static_cast<std::size_t>(nl), pen_black),
      styles(static_cast<std::size_t>(nl), 1), nsym(static_cast<std::size_t>(nl), 1);
  opt[static_cast<std::size_t>(jx)] = PL_LEGEND_LINE;
  std::vector<PLFLT> widths(static_cast<std::size_t>(nl), device_width(1.2)), scales(static_cast<std::size_t>(nl), 0.8);
  std::vector<const char*> text, symbols;
  std::vector<std::string> escaped;
  for (const std::string& l : lg.labels) escaped.push_back(pl_text(l));
  for (const std::string& l : escaped) text.push_back(l.c_str());
  for (int k = 0; k < nl; ++k) symbols.push_back("\xe2\x97\x8f");
  PLFLT lw = 0, lh = 0;
  plcol0(pen_black);
  pllegend(&lw, &lh, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX, lg.corner | PL_POSITION_INSIDE, legend_margin,
           legend_margin, legend_plot_width, pen_white, pen_grey, 1, 0, 0, nl, opt.data(), 0.6, 1.0, legend_pitch, 0.0,
           ink.data(), text.data(), nullptr, nullptr, nullptr, nullptr, col.data(), styles.data(), widths.data(),
           col.data(), scales.data(), nsym.data(), symbols.data());
}

// Lower panel: the weighted residuals of the fitted points, the +-2 sd band
// dashed and zero solid.
void draw_residual_panel(const report_data& d, const fit_layout& fl, const fit_boxes& b) {
  plvpor(b.left, b.right, b.res_bottom, b.res_top);
  set_window(fl.xa, fl.xb, -fl.rlim, fl.rlim);
  plcol0(pen_grey);
  const double xs[2] = {fl.xa, fl.xb};
  for (const double level : {-residual_band, residual_band}) {
    const double ys[2] = {level, level};
    pllsty(2);
    plline(2, xs, ys);
  }
  pllsty(1);
  const double zero[2] = {0, 0};
  plline(2, xs, zero);
  plcol0(pen_black);
  time_axis_box(d.time_unit, fl.xa, fl.xb, b.right - b.left, "bcnstv");
  plmtex("l", 4.4, 0.5, 0.5, "res./sd");
  plmtex("b", 3.1, 0.5, 0.5, "lag time t");
  for (int g = 1; g <= d.jx; ++g) {
    const set_points& s = fl.sets[static_cast<std::size_t>(g) - 1];
    plcol0(set_pen(g));
    if (!s.xf.empty()) draw_markers(static_cast<int>(s.xf.size()), s.xf.data(), s.rf.data(), true, marker_scale);
  }
}

}  // namespace

void draw_fit_figure(const report_data& d, const std::string& stem, const figure_size& size) {
  fit_layout fl = lay_out_fit(d);
  begin_figure(size);
  const fit_boxes b = fit_panels(draw_title(fit_title(d)));
  fit_legend lg = fit_legend_entries(d, fl);
  place_fit_legend(lg, fl, b);
  draw_fit_panel(d, fl, b);
  draw_fit_legend(lg, d.jx);
  draw_residual_panel(d, fl, b);
  end_figure(stem);
}
