/*
 * Reduces vectors to the ranges behind the plots' scales and turns scaled values into 16-bit
 * coordinates. Not-a-number serves as the mark for "no place": plot_log10 produces it,
 * plot_finite_range passes over it and plot_trunc reports it to the caller.
 */
#include "plot/plot_range.h"

#include <cmath>
#include <limits>

// A not-a-number in v[1] stays the result, since comparisons with it are false; later ones are
// passed over.
float plot_max(int n, const fvec& v) {
  float m = v[1];
  for (int i = 2; i <= n; ++i)
    if (v[i] > m) m = v[i];
  return m;
}

float plot_min(int n, const fvec& v) {
  float m = v[1];
  for (int i = 2; i <= n; ++i)
    if (v[i] < m) m = v[i];
  return m;
}

bool plot_trunc(float q, int& out) {
  if (std::isnan(q)) return false;
  constexpr float lo = std::numeric_limits<gfx::coord>::min();
  constexpr float hi = std::numeric_limits<gfx::coord>::max();
  // Clamping first keeps the conversion defined (infinity included).
  out = static_cast<int>(q < lo ? lo : q > hi ? hi : q);
  return true;
}

// Taking a long lets callers add offsets first: 299 - (-32768) = 33067 is clamped to 32767 instead
// of wrapping.
gfx::coord plot_coord(long v) {
  constexpr long lo = std::numeric_limits<gfx::coord>::min();
  constexpr long hi = std::numeric_limits<gfx::coord>::max();
  return static_cast<gfx::coord>(v < lo ? lo : v > hi ? hi : v);
}

float plot_scale(float s) { return s == 0.0f ? 1.0f : s; }

bool plot_finite_range(int n, const fvec& v, float& lo, float& hi) {
  bool any = false;
  lo = hi = 0.0f;
  for (int i = 1; i <= n; ++i) {
    if (!std::isfinite(v[i])) continue;
    if (!any) {
      lo = hi = v[i];
      any = true;
    } else if (v[i] > hi) {
      hi = v[i];
    } else if (v[i] < lo) {
      lo = v[i];
    }
  }
  return any;
}

float plot_log10(float t) {
  return t > 0.0f ? static_cast<float>(std::log10(static_cast<double>(t))) : std::numeric_limits<float>::quiet_NaN();
}
