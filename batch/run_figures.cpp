#include "batch/run_figures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <map>
#include <sstream>

#include "analysis/maxent_stats.h"
#include "analysis/peak_regions.h"
#include "batch/summary_json.h"
#include "files/input_file.h"
#include "numeric/arrays.h"
#include "report/answer_rows.h"
#include "report/time_unit.h"

namespace {

// A bound for a corrupt count, far above any grid: the peak regions index
// the grid points with 16-bit integers (i16vec).
constexpr int max_grid = std::numeric_limits<std::int16_t>::max();

// A run's result file, statistics file or summary.json, through the input
// door: a FIFO or device of that name is no file to read, and never waited on.
bool slurp(const std::string& path, std::string& text) {
  constexpr std::size_t limit = std::size_t{256} << 20;  // far above a grid of max_grid points
  return read_whole_input(path, limit, text);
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
    // A grid that is not finite and increasing is damage, not a run's grid.
    if (!(std::fabs(t) <= FLT_MAX) || (i > 1 && !(static_cast<float>(t) > tau[i - 1]))) return false;
    tau[i] = static_cast<float>(t);
    f[i] = a;
  }
  i16vec lo = ivector(1, ma), hi = ivector(1, ma);
  const int n = peak_regions(ma, f, lo, hi);
  dvec x = dvector(1, ma);
  log_tau(ma, tau, x);
  double total = 0.0;
  for (int i = 1; i <= ma; ++i) total += f[i] > 0.0 ? f[i] : 0.0;
  for (int r = 1; r <= n; ++r) {
    if (peak_kind_of(ma, f, lo[r], hi[r]) != peak_kind::species) continue;  // in the total, not a peak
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

// The distribution of a .ERR or .CLS file (after "$": ma, then per grid
// point tau, amplitude, sd): the amplitudes, and the grid point of each tau
// as the file writes it, which is how its peak table names a peak's ends.
bool stats_distribution(const std::string& text, int& ma, dvec& f, std::map<std::string, int>& index) {
  const std::size_t at = text.find('$');
  if (at == std::string::npos) return false;
  std::istringstream in(text.substr(at + 1));
  if (!(in >> ma) || ma < 1 || ma > max_grid) return false;
  f = dvector(1, ma);
  for (int i = 1; i <= ma; ++i) {
    std::string t, a, sd;
    if (!(in >> t >> a >> sd)) return false;
    f[i] = std::strtod(a.c_str(), nullptr);
    index.emplace(t, i);
  }
  return true;
}

// The peak table of a .ERR or .CLS file: "peaks N", then per peak
// index, tau lo, tau hi, then centroid, area, fraction, each with its
// scatter sd and posterior sd. Rows of edge mass (peak_kind_of over the
// file's own distribution) are left out.
bool peaks_of_stats_file(const std::string& text, std::vector<peak_figure>& out) {
  int ma = 0;
  dvec f;
  std::map<std::string, int> index;
  if (!stats_distribution(text, ma, f, index)) return false;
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
    const auto lo = index.find(tok[1]), hi = index.find(tok[2]);
    if (lo == index.end() || hi == index.end() || lo->second > hi->second) return false;
    if (peak_kind_of(ma, f, lo->second, hi->second) != peak_kind::species) continue;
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

// path was written with the result file a run has now, or after it: a
// file left from an earlier run with other options is older than the
// result file of the later one. False when either is missing.
bool not_older_than_result(const std::string& path, const std::string& dir, const std::string& datafile) {
  struct stat ps{}, rs{};
  if (stat(path.c_str(), &ps) != 0 || stat((dir + "/" + datafile + ".RES").c_str(), &rs) != 0) return false;
  const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
  return ns(ps.st_mtim) >= ns(rs.st_mtim);
}

// The figures from the result file (and the peak table of .ERR or .CLS),
// the answer from the .SPC that the run wrote with it.
bool figures_of_files(const std::string& dir, const std::string& datafile, peak_source from, run_figures& out) {
  out = run_figures();
  std::string res, stats;
  if (!slurp(dir + "/" + datafile + ".RES", res)) return false;
  if (from != peak_source::result_file &&
      !slurp(dir + "/" + datafile + (from == peak_source::errors_file ? ".ERR" : ".CLS"), stats))
    return false;
  if (!figures_of_texts(res, stats, from, out)) return false;
  const std::string spc = dir + "/" + datafile + ".SPC";
  if (!not_older_than_result(spc, dir, datafile)) return true;  // no answer made with this result
  std::string text;
  return slurp(spc, text) && answer_of_species_text(text, out.answer);
}

// The report's summary, when the run wrote one with the result file it
// has now: a report folder left from an earlier run is older than the
// result file of the later one. `unit`: that of its taus.
bool figures_of_report(const std::string& dir, const std::string& datafile, peak_source from, run_figures& out,
                       std::string& unit) {
  const std::string path = dir + "/" + datafile + ".report/summary.json";
  if (!not_older_than_result(path, dir, datafile)) return false;
  std::string text;
  if (!slurp(path, text)) return false;
  return from == peak_source::classic_file ? parse_summary_json(text, "classic", "classic_file", out, unit)
         : from == peak_source::errors_file ? parse_summary_json(text, "reported", "errors_file", out, unit)
                                            : parse_summary_json(text, "reported", "", out, unit);
}

// The text of the run's record, "" when there is none. Only a regular
// file is read: a FIFO of that name does not hold the batch.
std::string run_record_text(const std::string& dir) {
  const int fd = open((dir + "/" + run_record_name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st{};
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= (64 << 10)) {
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

void convert_peaks(run_figures& f, const std::string& from, const std::string& to) {
  for (peak_figure& p : f.peaks) {
    p.tau = in_time_unit(p.tau, from, to);
    if (p.tau_sd >= 0) p.tau_sd = in_time_unit(p.tau_sd, from, to);
  }
  for (answer_population_figure& p : f.answer.populations) p.tau = in_time_unit(p.tau, from, to);
}

}  // namespace

bool answer_of_species_text(const std::string& text, answer_figures& out) {
  out = answer_figures();
  if (!text.empty() && text.back() != '\n') return false;  // written whole: a last row without its break was cut
  report_answer a;
  bool any = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = tab_fields(line);
    if (!is_answer_row(f[0])) {
      if (any) return false;  // the answer rows end the file
      continue;
    }
    if ((f[0] == "answer") == any) return false;  // one answer row, before its readings
    any = true;
    std::string why;
    if (!parse_answer_row(f, a, why)) return false;
  }
  if (!any) return true;
  out.made = true;
  out.decided = a.decided;
  out.count = a.count;
  out.count_probability = std::isnan(a.count_probability) ? -1.0 : a.count_probability;
  out.count_decided = a.count_decided;
  if (a.readings.empty()) return true;  // no model inside its priors
  const report_reading& r = a.readings[held_reading(a)];
  out.model = r.model;
  out.probability = std::isnan(r.probability) ? -1.0 : r.probability;
  const auto sd = [](double v) { return std::isnan(v) || v < 0 ? -1.0 : v; };
  for (const report_population& p : r.populations) {
    answer_population_figure o;
    o.kind = p.kind;
    o.tau = std::pow(10.0, p.x);
    o.tau_sd_log10 = sd(p.x_sd);
    o.fraction = p.fraction;
    o.fraction_sd = sd(p.fraction_sd);
    if (p.kind == "broad") o.width = p.width, o.width_sd = sd(p.width_sd);
    out.populations.push_back(o);
  }
  return true;
}

bool figures_of_texts(const std::string& res, const std::string& stats, peak_source from, run_figures& out) {
  out = run_figures();
  if (!best_chi2(res, out.chi2_per_point)) return false;
  if (from == peak_source::result_file) return peaks_of_distribution(res, out.peaks);
  return peaks_of_stats_file(stats, out.peaks);
}

bool read_run_figures(const std::string& dir, const std::string& datafile, peak_source from,
                      const std::string& unit, run_figures& out) {
  out = run_figures();
  if (datafile.empty()) return false;
  std::string problem;
  const std::string record = run_record_text(dir);
  const std::string run_unit = run_time_unit(record, unit, problem);
  if (!problem.empty()) {
    out.problem = problem;
    return false;
  }
  std::string report_unit;
  bool ok = figures_of_report(dir, datafile, from, out, report_unit);
  if (ok) {
    // korvel took the numbers of a run without a record for ns: back in
    // ns, they are the data file's, which are in the batch's unit.
    convert_peaks(out, report_unit, parse_run_record(record).empty() ? "ns" : unit);
  } else {
    ok = figures_of_files(dir, datafile, from, out);
    convert_peaks(out, run_unit, unit);
  }
  std::stable_sort(out.peaks.begin(), out.peaks.end(),
                   [](const peak_figure& a, const peak_figure& b) { return a.area > b.area; });
  return ok;
}
