// Test helper: one-based vectors from a list of their elements (element 1
// first), for the small hand-made cases of the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "numeric/arrays.h"

inline fvec floats(std::initializer_list<float> v) {
  fvec r = vector(1, static_cast<int>(v.size()));
  int i = 0;
  for (const float x : v) r[++i] = x;
  return r;
}

// Reals in double, from a list or from a table row's std::vector.
inline dvec doubles(const std::vector<double>& v) {
  dvec r = dvector(1, static_cast<int>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) r[static_cast<int>(i) + 1] = v[i];
  return r;
}

// Counts (set sizes, first fitted points) as the engine's 16-bit vector.
inline i16vec counts(std::initializer_list<int> v) {
  i16vec r = ivector(1, static_cast<int>(v.size()));
  int i = 0;
  for (const int x : v) r[++i] = static_cast<std::int16_t>(x);
  return r;
}
