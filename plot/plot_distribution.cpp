/*
 * Scales one amplitude distribution to a fixed box and draws it, with its ranges printed on the
 * console. The scales are worked out before the screen is touched; then come the border, the
 * curve, the zero line and the labels. Between calls graphics_on carries the screen state: while
 * it is set, a redraw clears the picture without switching the mode again.
 */
#include "plot/plot_distribution.h"

#include <cmath>
#include <cstdio>

#include "platform/console.h"
#include "plot/graphics_start.h"
#include "plot/plot_messages.h"
#include "plot/plot_range.h"

namespace {

// Box 300 x 300 with its top left at screen (80, 50); inside it the view
// origin is that corner and y = 299 is the bottom row.
constexpr gfx::coord box_x = 80, box_y = 50, box_last = 299;
constexpr float box_size = 300;
constexpr double headroom = 1.1;  // largest amplitude at about 1/1.1 of the box height

void label(gfx::coord row, gfx::coord col, const char* text) {
  gfx::_settextposition(row, col);
  gfx::_outtext(text);
}

}  // namespace

void plot_distribution(const char* title, int ma, const fvec& tau, const fvec& amp, int leave) {
  fvec x = vector(1, ma);
  fvec y = vector(1, ma);
  for (int i = 1; i <= ma; ++i) {
    x[i] = plot_log10(tau[i]);
    y[i] = amp[i];
  }
  float ymax = plot_max(ma, y);
  float ymin = plot_min(ma, y);
  if (ymin == 0.0f && ymax == 0.0f) ymax = 1.0f;
  // Equal amplitudes of 5 would leave no range; with the lower end at 0 the axis runs to 5.5 and
  // the curve lies 5 / (5.5 / 300), cut to 272, rows above the bottom.
  if (ymin == ymax) ymin = 0.0f;
  ymax = static_cast<float>(ymax * headroom);
  const float yscale = plot_scale((ymax - ymin) / box_size);
  // The axis runs from x[1] to x[ma]; grid values of 0 or below have no
  // logarithm, so the first and last positive ones stand in for them.
  int first = 1, last = ma;
  while (first < ma && !std::isfinite(x[first])) ++first;
  while (last > first && !std::isfinite(x[last])) --last;
  // With no positive grid value both ends become 0 and plot_scale gives 1; the points are still
  // not a number and are skipped.
  const float x1 = std::isfinite(x[first]) ? x[first] : 0.0f;
  const float xn = std::isfinite(x[last]) ? x[last] : 0.0f;
  const float xscale = plot_scale((xn - x1) / box_size);

  if (!graphics_on) {
    start_graphics();
    graphics_on = true;
  }
  gfx::begin_picture(gfx::picture::distribution, 0);
  gfx::_clearscreen(gfx::clear_whole);
  gfx::_setviewport(0, 0, 599, 449);
  gfx::_setbkcolor(gfx::black);
  gfx::_setcolor(gfx::white);

  console_printf(plot_msg::distribution_title, title);
  console_printf(plot_msg::tau_range, static_cast<double>(tau[1]),
                 static_cast<double>(tau[ma]));
  // These are the axis ends after the adjustments above, headroom included, not the raw extremes
  // of amp.
  console_printf(plot_msg::amp_range, static_cast<double>(ymin),
                 static_cast<double>(ymax));

  gfx::_settextwindow(0, 0, 60, 60);
  label(1, 30, plot_msg::logo);

  gfx::_rectangle(gfx::border, box_x, box_y, box_x + box_last, box_y + box_last);
  // The border is given in screen coordinates, so it is drawn before the origin moves to the box
  // corner.
  gfx::_setvieworg(box_x, box_y);

  gfx::_moveto(0, box_last);
  for (int j = 2; j <= ma - 1; ++j) {
    int qx = 0, qy = 0;
    if (!plot_trunc((x[j] - x1) / xscale, qx) || !plot_trunc((y[j] - ymin) / yscale, qy)) continue;
    gfx::_lineto(plot_coord(qx - 1L), plot_coord(box_last - static_cast<long>(qy)));
  }

  int q0 = 0;
  // Amplitude 0 lies -ymin / yscale rows above the bottom. With ymin -1 and ymax 2 the scale is
  // 0.01, the quotient -100, and the line is at row 299 - 100 = 199.
  if (plot_trunc(ymin / yscale, q0)) {
    const gfx::coord y0 = plot_coord(q0 + static_cast<long>(box_last));
    gfx::_moveto(0, y0);
    gfx::_lineto(box_last, y0);
  }
  release_vector(y, 1, ma);
  release_vector(x, 1, ma);

  char text[32];
  std::snprintf(text, sizeof text, "%G", static_cast<double>(tau[1]));
  label(23, 10, text);
  std::snprintf(text, sizeof text, "%G", static_cast<double>(tau[ma]));
  label(23, 45, text);
  label(15, 50, plot_msg::amplitude_axis);
  label(24, 25, plot_msg::tau_axis);
  gfx::end_picture();

  // Otherwise graphics_on stays set, and the next call draws over the same graphics screen.
  if (leave == 1) {
    gfx::_setvideomode(gfx::mode_text);
    graphics_on = false;
  }
}
