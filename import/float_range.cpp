#include "import/float_range.h"

#include <cmath>
#include <limits>

#include "import/number_text.h"
#include "import/text_file.h"

void check_float_range(const run_plan& p) {
  constexpr double float_max = std::numeric_limits<float>::max();
  for (const curve& s : p.sets) {
    double weighted = 0.0;
    for (int i = 1; i <= p.np; ++i) {
      const double t = s.t[i] * p.per_second;
      if (t > float_max)
        import_fail(s.source, s.line[i],
                    s.name + ": the lag " + lag_text(s.t[i]) + " is " + number_text(t) + " " + p.unit +
                        ", beyond the largest number the analysis holds (" + number_text(float_max) +
                        "); expected the lag of a measured point");
      if (std::fabs(s.g[i]) > float_max || s.sd[i] > float_max)
        import_fail(s.source, s.line[i],
                    s.name + ": G " + number_text(s.g[i]) + " with SD " + number_text(s.sd[i]) +
                        " is beyond the largest number the analysis holds (" + number_text(float_max) +
                        "); expected a correlation curve (is a column or the baseline wrong?)");
      if (i < p.first || p.noise == 0) continue;
      const double sigma = p.noise == 1 ? 1.0 : s.sd[i];
      if (1.0 / (sigma * sigma) > float_max)
        import_fail(s.source, s.line[i],
                    s.name + ": the SD " + number_text(sigma) + " gives the point a weight 1/SD^2 beyond the largest number "
                             "the analysis holds (" + number_text(float_max) + "); expected an SD of the size of the curve's "
                             "noise (see --sd)");
      weighted += (s.g[i] / sigma) * (s.g[i] / sigma);
      if (!(weighted <= float_max))
        import_fail(s.source, s.line[i],
                    s.name + ": G / SD reaches " + number_text(std::fabs(s.g[i] / sigma)) + " here (SD " + number_text(sigma) +
                        "); the chi-square of such points is beyond the numbers the analysis holds; expected an SD "
                        "of the size of the curve's noise (see --sd)");
    }
  }
}
