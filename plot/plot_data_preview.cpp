/*
 * Draws the raw sets one after another on a cleared screen, with scales taken afresh from each
 * set. A pass fills the scratch vectors u and v, derives both scales from them, draws one polyline
 * and then blocks on a key. The final return to text mode clears graphics_on, so that a later
 * plot_distribution starts graphics again.
 */
#include "plot/plot_data_preview.h"

#include "platform/console.h"
#include "plot/graphics_start.h"
#include "plot/plot_messages.h"
#include "plot/plot_range.h"

namespace {

constexpr gfx::coord box_last_x = 512, box_last_y = 299;
constexpr float time_span = 520;  // pixels the time range is spread over
constexpr float box_h = 300;
constexpr int max_plotted = 520;

}  // namespace

void plot_data_preview(int jx, int np, const fmat& rtime, const fmat& rvalue) {
  fvec u = vector(1, np);
  fvec v = vector(1, np);

  start_graphics();
  gfx::_setviewport(0, 0, 599, 449);
  gfx::_setbkcolor(gfx::black);
  gfx::_setcolor(gfx::white);
  gfx::_settextwindow(0, 0, 60, 60);

  for (int i = 1; i <= jx; ++i) {
    gfx::begin_picture(gfx::picture::preview, i);
    gfx::_clearscreen(gfx::clear_whole);
    gfx::_settextposition(1, 52);
    gfx::_outtext(plot_msg::logo);
    for (int j = 1; j <= np; ++j) {
      u[j] = plot_log10(rtime[i][j]);
      v[j] = rvalue[i][j];
    }
    gfx::_rectangle(gfx::border, 0, 0, box_last_x, box_last_y);
    const float vmax = plot_max(np, v);
    // A largest value of 600 gives 600 / 300 = 2 units per pixel, so a value of 300 lands at row
    // 299 - 150 = 149.
    const float yscale = plot_scale(vmax / box_h);
    float umin = 0.0f, umax = 0.0f;
    plot_finite_range(np, u, umin, umax);
    const float xscale = plot_scale((umax - umin) / time_span);
    int n_plot = np;
    if (np > max_plotted) {
      n_plot = max_plotted;
      console_printf(plot_msg::too_many_to_plot, np, max_plotted);
    }
    // The pen starts in the bottom left corner, so the first point that has a place is joined to
    // that corner.
    gfx::_moveto(0, box_last_y);
    for (int j = 1; j <= n_plot; ++j) {
      int qx = 0, qy = 0;
      if (!plot_trunc((u[j] - umin) / xscale, qx) || !plot_trunc(v[j] / yscale, qy)) continue;
      gfx::_lineto(plot_coord(qx), plot_coord(box_last_y - static_cast<long>(qy)));
    }
    gfx::end_picture();
    console_wait_key();
  }

  release_vector(v, 1, np);
  release_vector(u, 1, np);
  gfx::_setvideomode(gfx::mode_text);
  graphics_on = false;
}
