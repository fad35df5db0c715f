#include "report/time_axis.h"

#include <plplot/plplot.h>

#include <cmath>
#include <cstdio>

#include "report/figure_style.h"
#include "report/time_unit.h"

namespace {

// What PLplot's label function needs while plbox runs.
struct tick_labels {
  std::string unit;
  int step = 1;
};

void label_of(PLINT axis, PLFLT value, char* text, PLINT length, PLPointer data) {
  const tick_labels& t = *static_cast<const tick_labels*>(data);
  const long decade = std::lround(value);
  // Decades counted in seconds, so that a step of 3 lands on 1 ns, 1 µs, 1 ms, 1 s.
  const long seconds_decade = decade - time_unit_decades(t.unit, "s");
  const bool shown = axis == PL_X_AXIS && ((seconds_decade % t.step) + t.step) % t.step == 0;
  std::snprintf(text, static_cast<std::size_t>(length), "%s",
                shown ? pl_text(time_tick_label(static_cast<double>(decade), t.unit)).c_str() : "");
}

}  // namespace

std::string time_tick_label(double log10_time, const std::string& unit) {
  const double v = std::pow(10.0, std::round(log10_time));
  const std::string u = readable_unit(v, unit);
  char b[32];
  std::snprintf(b, sizeof b, "%.0f ", in_time_unit(v, unit, u));
  return b + unit_label(u);
}

int time_tick_step(double xa, double xb, double frame_width, double label_width) {
  const double decades = std::fabs(xb - xa);
  if (!(decades > 0) || !(frame_width > 0)) return 1;
  const double per_decade = frame_width / decades, room = label_width * 1.4;
  return per_decade >= room ? 1 : 3 * per_decade >= room ? 3 : 6;
}

void time_axis_box(const std::string& unit, double xa, double xb, double frame_width, const char* yopt) {
  static tick_labels t;  // PLplot holds the pointer while plbox runs; reset below
  t.unit = unit;
  t.step = time_tick_step(xa, xb, frame_width, text_width_page(pl_text(time_tick_label(2, "us"))));
  plslabelfunc(label_of, &t);
  plbox("bclnsto", 0, 0, yopt, 0, 0);
  plslabelfunc(nullptr, nullptr);
}
