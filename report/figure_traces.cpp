// The count-rate figure: the trace of every set correlated from photons, in
// kHz over the measurement's time, one colour per set (the fit figure's),
// the second channel of a cross-correlation dashed, and the bins of the
// segments the cleaning left out drawn again in grey over them.
#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "report/report_figures.h"
#include "report/report_text.h"

namespace {

// The bins of `rate` whose segment was left out, as runs to draw in grey.
void draw_dropped(const report_trace& tr, const std::vector<double>& khz) {
  std::vector<double> x, y;
  auto flush = [&]() {
    if (x.size() > 1) plline(static_cast<int>(x.size()), x.data(), y.data());
    if (x.size() == 1) draw_markers(1, x.data(), y.data(), true, 0.5);
    x.clear(), y.clear();
  };
  for (std::size_t i = 0; i < tr.t.size(); ++i) {
    if (tr.kept[i]) {
      flush();
      continue;
    }
    x.push_back(tr.t[i]);
    y.push_back(khz[i]);
  }
  flush();
}

std::vector<double> in_khz(const std::vector<double>& hz) {
  std::vector<double> k(hz.size());
  for (std::size_t i = 0; i < hz.size(); ++i) k[i] = hz[i] * 1e-3;
  return k;
}

}  // namespace

std::string traces_title(const report_data& d) {
  int dropped = 0;
  for (const report_trace& tr : d.traces)
    for (std::size_t i = 0; i < tr.kept.size(); ++i) dropped += !tr.kept[i];
  return rprintf("%s: count rate of %d photon file%s%s", d.data_file.c_str(), static_cast<int>(d.traces.size()),
                 d.traces.size() == 1 ? "" : "s", dropped > 0 ? " (grey: segments left out)" : "");
}

void draw_traces_figure(const report_data& d, const std::string& stem, const figure_size& size) {
  double tmax = 0, hi = 0;
  for (const report_trace& tr : d.traces) {
    if (!tr.t.empty()) tmax = std::max(tmax, tr.t.back() + (tr.t.size() > 1 ? tr.t[1] - tr.t[0] : tr.t[0]) / 2);
    for (double v : tr.a) hi = std::max(hi, v * 1e-3);
    for (double v : tr.b) hi = std::max(hi, v * 1e-3);
  }
  if (!(tmax > 0)) tmax = 1;
  if (!(hi > 0)) hi = 1;
  const int e = axis_exponent(0, 1.1 * hi);
  const double f = std::pow(10.0, -e);
  begin_figure(size);
  const double top = 1 - draw_title(traces_title(d)) - chars_y(0.5);
  plvpor(chars_x(frame_left_chars), 1 - chars_x(frame_right_chars), chars_y(frame_bottom_chars), top);
  plwind(0, tmax, 0, 1.1 * hi * f);
  plcol0(pen_black);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  plmtex("b", 2.8, 0.5, 0.5, "time of the measurement (s)");
  plmtex("l", 4.4, 0.5, 0.5, scaled_label("count rate (kHz)", e).c_str());
  for (std::size_t k = 0; k < d.traces.size(); ++k) {
    const report_trace& tr = d.traces[k];
    const int n = static_cast<int>(tr.t.size());
    for (int ch = 0; ch < (tr.b.empty() ? 1 : 2); ++ch) {
      std::vector<double> khz = in_khz(ch == 0 ? tr.a : tr.b);
      for (double& v : khz) v *= f;
      pllsty(ch == 0 ? 1 : 2);
      plcol0(set_pen(static_cast<int>(k) + 1));
      line_width(0.8);
      plline(n, tr.t.data(), khz.data());
      plcol0(pen_grey);
      line_width(1.2);
      draw_dropped(tr, khz);
    }
  }
  pllsty(1);
  line_width(0.6);
  end_figure(stem);
}
