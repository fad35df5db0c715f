#include "import/curve_checks.h"

#include <algorithm>

#include "import/curve_build.h"
#include "import/number_text.h"
#include "import/text_file.h"

namespace {

void drop_first_row(curve& c) {
  const int n = c.n - 1;
  curve d = new_curve(c.source, n);
  if (c.sd.size() > 0) d.sd = dvector(1, n);
  for (int i = 1; i <= n; ++i) {
    d.t[i] = c.t[i + 1];
    d.g[i] = c.g[i + 1];
    if (c.sd.size() > 0) d.sd[i] = c.sd[i + 1];
    d.line[i] = c.line[i + 1];
  }
  c.t = std::move(d.t);
  c.g = std::move(d.g);
  c.sd = std::move(d.sd);
  c.line = std::move(d.line);
  c.n = n;
  c.nvalid = std::max(0, c.nvalid - 1);
  c.first_usable = std::max(1, c.first_usable - 1);
}

}  // namespace

void check_curve(curve& c, std::vector<std::string>& notes) {
  if (c.n >= 1 && c.t[1] == 0.0) {
    notes.push_back(c.name + ": the row of lag 0 (line " + std::to_string(c.line[1]) + ") was dropped");
    drop_first_row(c);
  }
  if (c.n < 1) import_fail(c.source, 0, c.name + ": the curve has no rows; expected lag and correlation rows");
  for (int i = 1; i <= c.n; ++i) {
    if (!(c.t[i] > 0.0))
      import_fail(c.source, c.line[i], c.name + ": expected a lag time > 0, found " + number_text(c.t[i]) + " s");
    if (i > 1 && !(c.t[i] > c.t[i - 1]))
      import_fail(c.source, c.line[i],
                  c.name + ": expected lag times that increase strictly, found " + number_text(c.t[i]) + " s after " +
                      number_text(c.t[i - 1]) + " s (line " + std::to_string(c.line[i - 1]) + ")" +
                      (c.t[i] == c.t[i - 1] ? ": a duplicate lag" : ""));
  }
  if (c.sd.size() == 0) return;
  for (int i = 1; i <= c.nvalid; ++i)
    if (!(c.sd[i] > 0.0))
      import_fail(c.source, c.line[i],
                  c.name + ": expected an SD > 0 (" + c.sd_from + "), found " + number_text(c.sd[i]) +
                      "; a point with SD 0 cannot be weighted (use --sd estimate to ignore the file's SD)");
  if (c.nvalid >= 4) {
    std::vector<double> s;
    double gmin = c.g[1], gmax = c.g[1];
    for (int i = 1; i <= c.nvalid; ++i) {
      s.push_back(c.sd[i]);
      gmin = std::min(gmin, c.g[i]);
      gmax = std::max(gmax, c.g[i]);
    }
    std::nth_element(s.begin(), s.begin() + static_cast<long>(s.size() / 2), s.end());
    const double med = s[s.size() / 2];
    if (med > gmax - gmin)
      import_fail(c.source, c.line[1],
                  c.name + ": the " + c.sd_from + " column (median " + number_text(med) +
                      ") is larger than the whole range of the curve (" + number_text(gmax - gmin) +
                      "); expected an SD in the units of G (is it a variance, or of another normalisation? "
                      "see --sd-kind, or --sd estimate)");
  }
}

double tail_mean(const curve& c) {
  const int n = c.nvalid;
  if (n < 1) return 0.0;
  const int k = std::max(1, n / 5);
  double s = 0.0;
  for (int i = n - k + 1; i <= n; ++i) s += c.g[i];
  return s / k;
}
