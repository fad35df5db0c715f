#include "run/report_only.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "report/report_peaks.h"
#include "report/write_report.h"
#include "run/cycle_control.h"
#include "run/data_stage.h"
#include "run/input_checks.h"
#include "files/input_file.h"
#include "run/parameter_file.h"
#include "run/result_reader.h"
#include "run/run_lock.h"
#include "run/run_report.h"
#include "run/species_report.h"
#include "text/printable.h"

namespace {

[[noreturn]] void stop(const std::string& file, const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "korvel: --report-only: %s: %s; no report written\n", printable(file).c_str(),
               printable(what).c_str());
  std::exit(2);
}

// The run's files through the same door as a run's input: a FIFO or a device
// in their place is refused at once instead of hanging the report. False,
// with errno, for a file that is not there or cannot be opened (the callers
// say which file they missed).
bool read_text(const std::string& path, std::string& text) {
  // Far above any result, statistics or data file of a run (at most 32767
  // points and cycles of 153 values); the data file is bounded alike in a run.
  constexpr std::size_t limit = std::size_t{1} << 30;
  const input_file f = read_input_file(path, limit);
  if (f.status == input_status::not_regular) stop(path, input_file_reason(f));
  if (f.status != input_status::ok) {
    errno = f.err;
    return false;
  }
  text = f.text;
  return true;
}

// The typed SD of noise model 0 is not in any file: sigma = sd where the lag
// is at least 1, so it is the typical |model - measured| / residual there.
float typed_sd_from_residuals(const result_contents& r) {
  std::vector<double> v;
  for (std::size_t f = 0; f < r.res.size(); ++f)
    if (r.res[f] != 0 && r.time[f] >= 1) v.push_back(std::fabs((r.calc[f] - r.expt[f]) / r.res[f]));
  if (v.empty()) return 0.0f;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return static_cast<float>(v[v.size() / 2]);
}

void read_stats(const std::string& name, bool& present, stats_contents& st, int ma) {
  std::string text;
  present = read_text(name, text);
  if (!present) return;
  std::string error;
  if (!parse_stats_text(text, st, error)) stop(name, "damaged: " + error);
  if (static_cast<int>(st.tau.size()) != ma) stop(name, "its grid is not that of the result file");
}

// The species count of --classic, when the run wrote one.
void read_species(const std::string& name, report_data& d) {
  std::string text, error;
  if (!read_text(name, text)) return;
  if (!parse_species_file(text, d.species, error, &d.answer, &d.has_answer)) stop(name, "damaged: " + error);
  d.has_species = true;
  d.species_file = name;
}

void add_file_peaks(const stats_contents& st, const std::string& source, const dvec& amp, report_data& d) {
  int numbered = 0;
  for (const stats_peak& p : st.peaks) {
    report_peak q;
    q.source = source;
    const peak_kind kind = region_kind(d.ma, d.tau, amp, p.tau_low, p.tau_high);  // confidence: not in the file
    q.peak = next_peak_number(kind, numbered);
    set_kind(q, kind);
    q.tau_low = p.tau_low, q.tau_high = p.tau_high;
    region_span(d.ma, d.tau, amp, p.tau_low, p.tau_high, q.span_low, q.span_high);
    q.centroid = std::pow(10.0, p.centroid), q.area = p.area, q.fraction = p.fraction;
    q.has_sd = std::isfinite(p.centroid_sd);
    q.centroid_sd_log10 = p.centroid_sd, q.area_sd = p.area_sd, q.fraction_sd = p.fraction_sd;
    d.peaks.push_back(q);
  }
}

// The parameter file of the run, which must be one.
void read_run_parameters(settings& s) {
  std::vector<param_problem> problems;
  if (!read_parameters(s, parameter_file_name, problems))
    stop(parameter_file_name, std::string("cannot open it in the working directory: ") + std::strerror(errno));
  if (!problems.empty())
    stop(parameter_file_name, "line " + std::to_string(problems[0].line) + ", field " + problems[0].field +
                                  ": expected " + problems[0].expected + ", found " + problems[0].found);
  if (s.jx < 1 || s.ma < 1 || s.drf < 1 || s.drf > 4) stop(parameter_file_name, "not the parameter file of a run");
}

// The result file, which must belong to the parameter file.
void read_run_result(const settings& s, const std::string& result_name, result_contents& r) {
  std::string text;
  if (!read_text(result_name, text))
    stop(result_name, std::string("cannot read the result file: ") + std::strerror(errno) +
                          " (run korvel here first)");
  std::string error;
  if (!parse_result_text(text, r, error)) stop(result_name, "the result file is damaged: " + error);
  if (r.jx != s.jx || r.ma != s.ma || r.datafile != s.datafile || r.drf != s.drf)
    stop(result_name, "the result file does not belong to this parameter file (sets, grid size, data file or "
                      "data reduction differ)");
}

// The points as the run laid them out, from the data file; their count must
// be the result file's. sd: the typed SD of noise model 0, else 0.
void rebuild_points(const settings& s, const std::string& result_name, const result_contents& r, point_data& p,
                    int& ntot, float& sd) {
  fmat rtime = matrix(1, s.jx, 1, s.np), rvalue = matrix(1, s.jx, 1, s.np), rsd = matrix(1, s.jx, 1, s.np);
  std::string data, error;
  if (!read_text(s.datafile, data)) stop(s.datafile, std::string("cannot read the data file: ") + std::strerror(errno));
  if (!parse_data_text(data, s.datafile, s.jx, s.np, rtime, rvalue, rsd, error)) stop(s.datafile, error);
  for (int g = 1; g <= s.jx; ++g)
    if (s.first[g] < 1 || s.last[g] > s.np || s.first[g] > s.last[g])
      stop(parameter_file_name, "the window of set " + std::to_string(g) + " is outside the data");
  ntot = 0;
  for (int g = 1; g <= s.jx; ++g) ntot += (s.last[g] - s.first[g]) / s.drf + 1;
  if (ntot != static_cast<int>(r.time.size()))
    stop(result_name, "the result file has " + std::to_string(r.time.size()) + " points, the data file's windows " +
                          std::to_string(ntot) + " (was the data file or datkorve changed?)");
  p.npts = ivector(1, s.jx), p.fitstart = ivector(1, s.jx);
  p.time = vector(1, ntot), p.expt = vector(1, ntot), p.calc = vector(1, ntot), p.sigma = vector(1, ntot);
  sd = s.noise == 0 ? typed_sd_from_residuals(r) : 0.0f;
  build_points(s, rtime, rvalue, rsd, sd, p);
}

// The numbers in the run of the stored cycles 1..stored, 0 where the files
// do not fix one. The first cycle is always stored; the cpar the result
// file holds tells how many cycles had run when the last stored one was
// written; when that is the number stored, every cycle was.
std::vector<int> stored_cycle_numbers(const settings& s, const result_contents& r, int stored) {
  std::vector<int> n(static_cast<std::size_t>(stored), 0);
  if (stored == 0) return n;
  n.front() = 1;
  const int run = cycles_run_at_cpar(s.cpar, r.cpar, s.ncycle);
  if (run < stored) return n;
  n.back() = run;
  if (run == stored)
    for (int c = 1; c <= stored; ++c) n[static_cast<std::size_t>(c) - 1] = c;
  return n;
}

// The stored cycles, the reported distribution and the fit, from the result file.
void fill_from_result(const settings& s, const result_contents& r, int ntot, float sd, report_data& d) {
  d.status = "from files";
  d.source_note = "Made again from the run's files (korvel --report-only). The result file keeps only the "
                  "stored cycles, and prints its numbers with fewer digits than a run's own report.";
  d.noise_sd = sd;
  const int stored = static_cast<int>(r.cyc_chisq.size());
  int best = stored;  // the rule of the result file: smallest chi-square, the latest on a tie with it
  for (int c = 1; c < stored; ++c)
    if (r.cyc_chisq[static_cast<std::size_t>(c) - 1] < r.cyc_chisq[static_cast<std::size_t>(best) - 1]) best = c;
  const std::vector<int> number = stored_cycle_numbers(s, r, stored);
  d.reported_stored = best;
  d.reported_cycle = number[static_cast<std::size_t>(best) - 1];
  for (int c = 1; c <= stored; ++c) {
    const std::size_t k = static_cast<std::size_t>(c) - 1;
    d.cycles.push_back(report_cycle{number[k], true, r.cyc_iter[k], r.cyc_chisq[k], r.cyc_sum[k], r.cyc_ent[k]});
    if (number[k] == 0) d.cycle_numbers_known = false;
  }
  if (!d.cycle_numbers_known)
    d.source_note += " It does not say which cycle of the run every stored one was: the first is the run's "
                     "first and the last is told by cpar; a number it does not fix is shown as \xe2\x80\x93.";
  for (int i = 1; i <= s.ma; ++i) d.amp[i] = r.amp[static_cast<std::size_t>(i) - 1];
  for (int f = 1; f <= ntot; ++f) {
    d.calc[f] = r.calc[static_cast<std::size_t>(f) - 1];
    d.wres[f] = r.res[static_cast<std::size_t>(f) - 1];
    if (s.noise == 0 && !(sd > 0)) d.sigma[f] = std::nan("");
  }
}

// What --errors and --classic left beside the result file: the SDs and the
// peaks with their SDs, the classic solution, the species count.
void add_extra_files(const settings& s, report_data& d) {
  bool has_err = false, has_cls = false;
  stats_contents err, cls;
  read_stats(s.datafile + ".ERR", has_err, err, s.ma);
  read_stats(s.datafile + ".CLS", has_cls, cls, s.ma);
  if (has_err) {
    d.has_sd = true;
    d.sd = dvec(1, s.ma);
    for (int i = 1; i <= s.ma; ++i) d.sd[i] = err.sd[static_cast<std::size_t>(i) - 1];
    d.test = err.test;
    d.errors_file = s.datafile + ".ERR";
    add_file_peaks(err, "reported", d.amp, d);
  } else {
    d.peaks = plain_peaks(d.ma, d.tau, d.amp, "reported");
  }
  if (has_cls) {
    d.has_classic = true;
    d.classic = dvec(1, s.ma);
    for (int i = 1; i <= s.ma; ++i) d.classic[i] = cls.amp[static_cast<std::size_t>(i) - 1];
    d.classic_file = s.datafile + ".CLS";
    add_file_peaks(cls, "classic", d.classic, d);
  }
  read_species(s.datafile + ".SPC", d);
}

}  // namespace

void run_report_only(const run_options& o) {
  console_set_quiet(true);  // the readers echo what they read
  settings s;
  read_run_parameters(s);
  // A run on the same data file rewrites the files read here and writes the
  // same report folder: one at a time.
  lock_run_outputs(s.datafile);
  const std::string result_name = s.datafile + ".RES";
  result_contents r;
  read_run_result(s, result_name, r);
  point_data p;
  int ntot = 0;
  float sd = 0.0f;
  rebuild_points(s, result_name, r, p, ntot, sd);
  console_set_quiet(false);

  fvec tau = vector(1, s.ma);
  for (int i = 1; i <= s.ma; ++i) tau[i] = static_cast<float>(r.tau[static_cast<std::size_t>(i) - 1]);
  report_data d;
  fill_report_base(s, p, tau, d);
  fill_from_result(s, r, ntot, sd, d);
  add_extra_files(s, d);
  write_run_report(o, s.datafile, d);
  std::printf("korvel: report written: %s/index.html\n", printable(report_folder_name(s.datafile)).c_str());
  std::fflush(stdout);
  std::exit(0);
}
