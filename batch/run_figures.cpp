#include "batch/run_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mem/maxent_stats.h"
#include "mem/peak_regions.h"
#include "numeric/arrays.h"

namespace {

constexpr int max_grid = 100000;  // a bound for a corrupt count, far above any grid

bool slurp(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

// The best stored cycle's chi-square: the smallest of the row.
bool best_chi2(const std::string& res, double& chi2) {
  const std::size_t at = res.find("chi-square:");
  if (at == std::string::npos) return false;
  std::istringstream row(res.substr(at + 11, res.find('\n', at) - at - 11));
  bool any = false;
  for (double v; row >> v;) {
    chi2 = any ? std::min(chi2, v) : v;
    any = true;
  }
  return any;
}

bool peaks_of_distribution(const std::string& res, std::vector<peak_figure>& out) {
  const std::size_t at = res.find('$');
  if (at == std::string::npos) return false;
  std::istringstream in(res.substr(at + 1));
  int ma = 0;
  if (!(in >> ma) || ma < 1 || ma > max_grid) return false;
  fvec tau = vector(1, ma);
  dvec f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) {
    double t = 0, a = 0;
    if (!(in >> t >> a)) return false;
    tau[i] = static_cast<float>(t);
    f[i] = a;
  }
  ivec lo = ivector(1, ma), hi = ivector(1, ma);
  const int n = peak_regions(ma, f, lo, hi);
  dvec x = dvector(1, ma);
  log_tau(ma, tau, x);
  double total = 0.0;
  for (int i = 1; i <= ma; ++i) total += f[i] > 0.0 ? f[i] : 0.0;
  for (int r = 1; r <= n; ++r) {
    double a = 0.0, ax = 0.0;
    for (int i = lo[r]; i <= hi[r]; ++i)
      if (f[i] > 0.0) {
        a += f[i];
        ax += f[i] * x[i];
      }
    peak_figure p;
    p.area = a;
    p.fraction = a / total;
    p.tau = std::pow(10.0, ax / a);
    out.push_back(p);
  }
  return true;
}

// The peak table of a .ERR or .CLS file: "peaks N", then per peak
// index, tau lo, tau hi, then centroid, area, fraction, each with its
// scatter sd and posterior sd.
bool peaks_of_stats_file(const std::string& text, std::vector<peak_figure>& out) {
  const std::size_t at = text.find("\npeaks ");
  if (at == std::string::npos) return false;
  std::istringstream in(text.substr(at + 7));
  int n = 0;
  if (!(in >> n) || n < 0 || n > max_grid) return false;
  std::string line;
  std::getline(in, line);
  for (int r = 0; r < n; ++r) {
    if (!std::getline(in, line)) return false;
    std::istringstream row(line);
    std::string tok[12];
    for (std::string& t : tok)
      if (!(row >> t)) return false;
    auto num = [](const std::string& s) { return s == "nan" ? -1.0 : std::strtod(s.c_str(), nullptr); };
    peak_figure p;
    const double c = num(tok[3]), csd = num(tok[4]);
    p.tau = std::pow(10.0, c);
    p.tau_sd = csd < 0 ? -1.0 : p.tau * std::log(10.0) * csd;
    p.area = num(tok[6]);
    p.fraction = num(tok[9]);
    p.fraction_sd = num(tok[10]);
    out.push_back(p);
  }
  return true;
}

}  // namespace

bool read_run_figures(const std::string& dir, const std::string& datafile, peak_source from, run_figures& out) {
  out = run_figures();
  std::string res;
  if (datafile.empty() || !slurp(dir + "/" + datafile + ".RES", res)) return false;
  if (!best_chi2(res, out.chi2_per_point)) return false;
  bool ok = false;
  if (from == peak_source::result_file) {
    ok = peaks_of_distribution(res, out.peaks);
  } else {
    std::string text;
    ok = slurp(dir + "/" + datafile + (from == peak_source::errors_file ? ".ERR" : ".CLS"), text) &&
         peaks_of_stats_file(text, out.peaks);
  }
  std::stable_sort(out.peaks.begin(), out.peaks.end(),
                   [](const peak_figure& a, const peak_figure& b) { return a.area > b.area; });
  return ok;
}
