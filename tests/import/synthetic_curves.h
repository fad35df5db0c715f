// Helpers of the importer's unit tests that build curves in memory:
// deterministic normal deviates and a file of generated curves as a reader
// would return it.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "import/curve.h"

// Deterministic normal deviates (LCG + Box-Muller), so the tests do not depend on a library's generator.
struct normal_source {
  unsigned long long s;
  double uniform() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0;
  }
  double next() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform()); }
};

// A file_curves of generated curves, as a reader would return it.
inline file_curves synthetic_file(const std::string& path, std::vector<curve> cs) {
  file_curves f;
  f.path = path;
  f.format = "generic CSV/TSV";
  f.instrument = "test";
  f.encoding = "ASCII";
  f.line_ends = "LF";
  f.curves = std::move(cs);
  for (curve& c : f.curves) c.source = path;
  return f;
}
