// plot_range: the small vector and coordinate helpers the plots share.
//
// Guards (the plots' own rules for values the screen cannot show):
//  - plot_trunc: a quotient becomes a 16-bit pixel coordinate by cutting
//    toward zero; one beyond the 16-bit range (infinity included) is clamped
//    to it, so the line still heads the right way and is cut at the
//    viewport's edge; not-a-number has no place at all and the point is
//    skipped (the pen stays where it was).
//  - plot_scale: a scale of 0 (a range of zero width: one grid point, equal
//    values, a largest value of 0) becomes 1, so every point lands at the
//    start of its axis instead of dividing by zero.
//  - plot_finite_range: the logarithm of a lag time or grid value of 0 or
//    below is not a number (or minus infinity); the axis range is taken over
//    the finite values only.
#pragma once

#include <cstdint>

#include "numeric/arrays.h"
#include "graphics/graphics.h"

// Largest / smallest of v[1..n]: v[1] when n < 2; scanning from 2 upwards a
// value replaces the running one only when strictly larger (smaller).
//   v[1..max(n,1)]  in
float plot_max(int n, const fvec& v);
float plot_min(int n, const fvec& v);

// q truncated toward zero, clamped to -32768..32767, into `out`; false (out
// unchanged) when q is not a number.
bool plot_trunc(float q, int& out);

// v clamped to the 16-bit coordinate range.
gfx::coord plot_coord(long v);

// s, or 1 when s is 0.
float plot_scale(float s);

// Largest and smallest finite element of v[1..n], scanning as plot_max and
// plot_min do from the first finite one; false (lo, hi = 0) when none is.
bool plot_finite_range(int n, const fvec& v, float& lo, float& hi);

// log10 of t stored as float when t > 0, else not-a-number.
float plot_log10(float t);
