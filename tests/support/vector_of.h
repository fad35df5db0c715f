// Test helper: a one-based vector written out as a list, fvec_of({0.5f,
// 0.25f}) being [1..2] = 0.5, 0.25.
#pragma once

#include <vector>

#include "numeric/arrays.h"

template <class T>
obvec<T> one_based_of(const std::vector<T>& values) {
  obvec<T> v(1, static_cast<int>(values.size()));
  for (int i = 1; i <= static_cast<int>(values.size()); ++i) v[i] = values[static_cast<std::size_t>(i - 1)];
  return v;
}

inline fvec fvec_of(const std::vector<float>& values) { return one_based_of(values); }
inline dvec dvec_of(const std::vector<double>& values) { return one_based_of(values); }
