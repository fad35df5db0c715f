#include "import/number_text.h"

#include <cmath>
#include <cstdio>

std::string number_text(double v, int significant) {
  char b[40];
  std::snprintf(b, sizeof b, "%.*g", significant, v);
  return b;
}

std::string lag_text(double seconds) {
  struct unit_step {
    double scale;
    const char* name;
  };
  const unit_step steps[] = {{1.0, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  for (const unit_step& u : steps)
    if (std::fabs(seconds) >= u.scale * 0.9999 || u.scale == 1e-9) {
      char b[40];
      std::snprintf(b, sizeof b, "%.4g %s", seconds / u.scale, u.name);
      return b;
    }
  return number_text(seconds) + " s";
}

