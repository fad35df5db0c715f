#include "plot/plot_fit_residuals.h"

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "plot/graphics_start.h"
#include "plot/plot_messages.h"
#include "plot/plot_range.h"

namespace {

constexpr int max_plotted = 520;  // points the data and residual panels take

// Panels: top left on the screen, last column and row in panel coordinates.
constexpr gfx::coord data_x = 0, data_y = 20, data_last_x = 299, data_last_y = 299;
constexpr gfx::coord res_x = 0, res_y = 340, res_last_x = 299, res_last_y = 99;
constexpr gfx::coord res_zero = 49, res_mid = 50;  // zero line; a residual of 0
constexpr gfx::coord dist_x = 300, dist_y = 20, dist_last_x = 249, dist_last_y = 299;
constexpr float data_w = 300, data_h = 300, res_h = 100, dist_w = 250, dist_h = 300;

void label(gfx::coord row, gfx::coord col, const char* text) {
  gfx::_settextposition(row, col);
  gfx::_outtext(text);
}

// Moves to p when `move`, else draws a line to it; a point without a place
// (not a number) is passed over.
void pen(bool ok, bool move, gfx::coord x, gfx::coord y) {
  if (!ok) return;
  if (move) gfx::_moveto(x, y);
  else gfx::_lineto(x, y);
}

// The time axis the data and residual panels share: x of window position p
// (every set on the common time axis), false when it has no place.
struct time_axis {
  const fvec& u;  // log10 of the lag times
  float umin, xscale;
};

bool axis_x(const time_axis& a, int p, gfx::coord& x) {
  int q = 0;
  if (!plot_trunc((a.u[p] - a.umin) / a.xscale, q)) return false;
  x = plot_coord(q);
  return true;
}

// Screen in graphics, the picture begun, the banner.
void begin_screen() {
  start_graphics();
  gfx::begin_picture(gfx::picture::fit, 0);
  gfx::_setviewport(0, 0, 599, 449);
  gfx::_setbkcolor(gfx::black);
  gfx::_setcolor(gfx::white);
  gfx::_settextwindow(0, 0, 60, 60);
  label(1, 1, plot_msg::banner);
}

// Data panel: the measured points of every set, then its model curve from
// first on, moved through up to fitstart. u[1..ntot] gets log10 of the lag
// times; n_plot the points the data and residual panels draw.
time_axis data_panel(int jx, int ntot, const i16vec& npts, const fvec& time, const fvec& expt, const fvec& calc,
                     const i16vec& first, const i16vec& fitstart, fvec& u, int& n_plot) {
  for (int j = 1; j <= ntot; ++j) {
    u[j] = plot_log10(time[j]);
    if (!(time[j] > 0.0f)) {
      console_printf(plot_msg::bad_lag, static_cast<double>(time[j]));
      console_wait_key();
    }
  }
  gfx::_setvieworg(data_x, data_y);
  gfx::_rectangle(gfx::border, 0, 0, data_last_x, data_last_y);
  const float ymax = plot_max(ntot, expt);
  const float yscale = plot_scale(ymax / data_h);
  float umin = 0.0f, umax = 0.0f;
  plot_finite_range(ntot, u, umin, umax);
  const time_axis axis{u, umin, plot_scale((umax - umin) / data_w)};
  n_plot = ntot;
  if (ntot > max_plotted) {
    n_plot = max_plotted;
    console_printf(plot_msg::too_many_to_plot, ntot, max_plotted);
  }

  auto py = [&](float v, gfx::coord& y) {
    int q = 0;
    if (!plot_trunc(v / yscale, q)) return false;
    y = plot_coord(data_last_y - static_cast<long>(q));
    return true;
  };
  for (int g = 1, m = 0; g <= jx; m += npts[g], ++g) {
    for (int p = 1; p <= npts[g] && m + p <= n_plot; ++p) {
      gfx::coord x = 0, y = 0;
      if (axis_x(axis, p, x) && py(expt[m + p], y)) gfx::_setpixel(x, y);
    }
  }
  gfx::_setcolor(gfx::light_red);
  for (int g = 1, m = 0; g <= jx; m += npts[g], ++g) {
    gfx::_moveto(0, data_last_y);
    for (int p = std::max<int>(first[g], 1); p <= npts[g] && m + p <= n_plot; ++p) {
      gfx::coord x = 0, y = 0;
      const bool ok = axis_x(axis, p, x) && py(calc[m + p], y);
      pen(ok, p < fitstart[g], x, y);
    }
  }
  return axis;
}

// Residual panel: the zero line, every set's residuals on the data panel's
// time axis, scaled to the largest of the drawn ones, and its labels.
void residual_panel(int jx, int n_plot, const i16vec& npts, const time_axis& axis, const fvec& res,
                    const i16vec& first, const i16vec& fitstart) {
  gfx::_setvieworg(res_x, res_y);
  gfx::_rectangle(gfx::border, 0, 0, res_last_x, res_last_y);
  gfx::_setcolor(gfx::light_red);
  gfx::_moveto(res_last_x, res_zero);
  gfx::_lineto(0, res_zero);
  gfx::_moveto(0, res_zero);
  gfx::_setcolor(gfx::white);
  const float rmax = plot_max(n_plot, res);
  const float rscale = rmax != 0.0f ? (res_h / rmax) / 2 : 1.0f;
  for (int g = 1, m = 0; g <= jx; m += npts[g], ++g) {
    if (g > 1) gfx::_moveto(0, res_zero);
    for (int p = std::max<int>(first[g], 1); p <= npts[g] && m + p <= n_plot; ++p) {
      gfx::coord x = 0;
      int q = 0;
      const bool ok = axis_x(axis, p, x) && plot_trunc(rscale * res[m + p], q);
      const gfx::coord y = plot_coord(std::clamp(res_mid - static_cast<long>(q), 0L, long{res_last_y}));
      pen(ok, p < fitstart[g], x, y);
    }
  }
  char text[40];
  label(22, 30, plot_msg::residual_axis);
  std::snprintf(text, sizeof text, "%g", static_cast<double>(rmax));
  label(22, 1, text);
  std::snprintf(text, sizeof text, "-%g", static_cast<double>(rmax));
  label(28, 1, text);
}

// Distribution panel: the amplitudes over log10 tau; u[1..ma] is scratch.
void distribution_panel(int ma, const fvec& tau, const fvec& amp, fvec& u) {
  gfx::_setvieworg(dist_x, dist_y);
  gfx::_rectangle(gfx::border, 0, 0, dist_last_x, dist_last_y);
  gfx::_moveto(0, dist_last_y);
  for (int j = 1; j <= ma; ++j) u[j] = plot_log10(tau[j]);
  float tmin = 0.0f, tmax = 0.0f;
  plot_finite_range(ma, u, tmin, tmax);
  const float tscale = plot_scale((tmax - tmin) / dist_w);
  const float amax = plot_max(ma, amp), amin = plot_min(ma, amp);
  const float ascale = plot_scale((amax - amin) / dist_h);
  for (int j = 1; j <= ma; ++j) {
    int qx = 0, qy = 0;
    if (!plot_trunc((u[j] - tmin) / tscale, qx) || !plot_trunc(dist_last_y - amp[j] / ascale, qy))
      continue;
    gfx::_lineto(plot_coord(qx), plot_coord(qy));
  }
}

}  // namespace

void plot_fit_residuals(int jx, int ntot, const i16vec& npts, const fvec& time, const fvec& expt,
                        const fvec& calc, const fvec& res, const i16vec& first, const i16vec& fitstart,
                        int ma, const fvec& tau, const fvec& amp) {
  fvec u = vector(1, std::max(ntot, ma));
  begin_screen();
  int n_plot = ntot;
  const time_axis axis = data_panel(jx, ntot, npts, time, expt, calc, first, fitstart, u, n_plot);
  residual_panel(jx, n_plot, npts, axis, res, first, fitstart);
  distribution_panel(ma, tau, amp, u);
  gfx::end_picture();

  console_wait_key();

  release_vector(u, 1, std::max(ntot, ma));
  gfx::_setvideomode(gfx::mode_text);
  graphics_on = false;
}
