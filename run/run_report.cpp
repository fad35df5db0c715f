#include "run/run_report.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "report/count_rate_file.h"
#include "report/report_peaks.h"
#include "files/input_file.h"
#include "run/peak_report.h"
#include "report/report_units.h"
#include "report/set_labels.h"
#include "report/time_unit.h"
#include "report/write_report.h"
#include "text/printable.h"

namespace {

std::string local_date() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &tm);
  return buf;
}

}  // namespace

void fill_report_base(const settings& s, const point_data& p, const fvec& tau, report_data& d) {
  d.version = korvel_version;
  d.data_file = s.datafile;
  std::error_code ec;
  d.run_name = std::filesystem::current_path(ec).filename().string();
  d.date = local_date();
  std::string problem;
  // The record korvel-import wrote, read like every input: a FIFO or device
  // of that name counts as no record rather than holding the report.
  const input_file record = read_input_file(run_record_name, std::size_t{64} << 10);
  d.time_unit = d.data_unit = run_time_unit(record.status == input_status::ok ? record.text : "", "ns", problem);
  if (!problem.empty()) std::fprintf(stderr, "korvel: %s\n", printable(problem).c_str());
  // Stated by the record (--time-unit states one too: write_run_report).
  d.time_unit_known = record.status == input_status::ok && is_time_unit(parse_run_record(record.text));
  // The count-rate traces of sets correlated from photons, read through the
  // same door; one that cannot be read is said and left out of the figure.
  if (record.status == input_status::ok) d.set_labels = parse_set_labels(record.text, s.jx);
  if (record.status == input_status::ok)
    for (const std::string& name : count_rate_trace_names(record.text)) {
      const input_file f = read_input_file(name, std::size_t{64} << 20);
      report_trace tr;
      tr.file = name;
      std::string why;
      if (f.status != input_status::ok)
        why = input_file_reason(f);
      else if (f.cut)
        why = "longer than 64 MiB";
      else
        parse_count_rate_trace(f.text, tr, why);
      if (why.empty())
        d.traces.push_back(std::move(tr));
      else
        std::fprintf(stderr, "korvel: the count-rate trace %s is not drawn: %s\n", printable(name).c_str(), printable(why).c_str());
    }

  d.jx = s.jx, d.ma = s.ma, d.np = s.np, d.itmax = s.itmax, d.ncycle = s.ncycle, d.drf = s.drf;
  d.restart = s.restart, d.spacing = s.spacing, d.noise = s.noise, d.stype = s.stype;
  d.kstr = s.kstr, d.trip = s.trip, d.tautrip = s.tautrip, d.amptot = s.amptot, d.taumin = s.taumin;
  d.taumax = s.taumax, d.offset = s.offset, d.chi_up = s.chi_up;
  d.first = obvec<int>(1, s.jx), d.last = obvec<int>(1, s.jx), d.fitstart_read = obvec<int>(1, s.jx);
  d.npts = obvec<int>(1, s.jx);
  for (int g = 1; g <= s.jx; ++g) {
    d.first[g] = s.first[g], d.last[g] = s.last[g], d.fitstart_read[g] = s.fitstart_read[g];
    d.npts[g] = p.npts[g];
  }
  d.tau = dvec(1, s.ma), d.amp = dvec(1, s.ma);
  for (int i = 1; i <= s.ma; ++i) d.tau[i] = tau[i];

  d.ntot = p.ntot;
  d.time = dvec(1, p.ntot), d.expt = dvec(1, p.ntot), d.calc = dvec(1, p.ntot);
  d.sigma = dvec(1, p.ntot), d.wres = dvec(1, p.ntot), d.fitted = obvec<int>(1, p.ntot);
  int m = 0;
  for (int g = 1; g <= s.jx; ++g) {
    for (int pos = 1; pos <= p.npts[g]; ++pos) {
      const int f = m + pos;
      d.time[f] = p.time[f], d.expt[f] = p.expt[f], d.sigma[f] = p.sigma[f];
      // As chi_square: the positions after fitstart, with weight. The point
      // at fitstart has a residual (and enters the derivatives) but not chi-square.
      d.fitted[f] = pos > p.fitstart[g] && p.sigma[f] > 0.0f;
    }
    m += p.npts[g];
  }
  d.result_file = s.datafile + ".RES";
  for (std::string* f : {&d.errors_file, &d.classic_file}) f->clear();
}

void add_stat_peaks(const maxent_stats& st, const fvec& tau, const std::string& source, report_data& d) {
  const std::vector<peak_record> recs = peak_records(st, tau);  // the kind and confidence the console showed
  for (int r = 1; r <= st.npeaks; ++r) {
    const peak_stat& pk = st.peaks[r];
    report_peak q;
    q.source = source;
    q.peak = recs[static_cast<std::size_t>(r) - 1].number;  // the console's: 0 for edge mass
    set_kind(q, pk.kind);
    q.confidence = recs[static_cast<std::size_t>(r) - 1].confidence;
    q.tau_low = tau[pk.lo], q.tau_high = tau[pk.hi];
    q.span_low = std::pow(10.0, pk.span_lo), q.span_high = std::pow(10.0, pk.span_hi);
    q.centroid = std::pow(10.0, pk.centroid), q.area = pk.area, q.fraction = pk.fraction;
    q.has_sd = st.alpha_found;
    q.centroid_sd_log10 = pk.centroid_sd, q.area_sd = pk.area_sd, q.fraction_sd = pk.fraction_sd;
    d.peaks.push_back(q);
  }
}

void run_report(const run_options& o, const settings& s, const point_data& p, const fvec& tau,
                const cycle_records& rec, const extra_values& x) {
  if (!o.report) return;
  report_data d;
  fill_report_base(s, p, tau, d);
  d.status = "done";
  const int best = best_stored_cycle(rec);
  d.reported_stored = best;
  for (int i = 1; i <= s.ma; ++i) d.amp[i] = rec.cyc_amp[best][i];
  for (int f = 1; f <= p.ntot; ++f) d.calc[f] = rec.cyc_calc[best][f], d.wres[f] = rec.cyc_res[best][f];
  for (const cycle_summary& c : rec.all)
    d.cycles.push_back(report_cycle{c.cycle, c.stored, c.iterations, c.chisq, c.sum, c.ent});
  d.reported_cycle = cycle_number(rec, best);
  if (x.errors) {
    d.has_sd = true;
    d.sd = dvec(1, s.ma);
    for (int i = 1; i <= s.ma; ++i) d.sd[i] = x.reported.alpha_found ? x.reported.sd[i] : std::nan("");
    d.test = x.reported.test;
    d.errors_file = s.datafile + ".ERR";
    add_stat_peaks(x.reported, tau, "reported", d);
  }
  if (x.classic) {
    d.has_classic = true;
    d.classic = x.classic_amp;
    d.classic_file = s.datafile + ".CLS";
    add_stat_peaks(x.classic_stats, tau, "classic", d);
  }
  if (x.species) {
    d.has_species = true;
    d.species = x.species_count;
    d.species_file = s.datafile + ".SPC";
    d.has_answer = x.has_answer;
    d.answer = x.answer;
  }
  if (!x.errors) {
    std::vector<report_peak> plain = plain_peaks(d.ma, d.tau, d.amp, "reported");
    d.peaks.insert(d.peaks.begin(), plain.begin(), plain.end());
  }
  write_run_report(o, s.datafile, d);
}

void write_run_report(const run_options& o, const std::string& datafile, report_data& d) {
  if (!o.time_unit.empty()) {
    express_report_in(d, o.time_unit);
    d.time_unit_known = true;
  }
  write_report(d, report_folder_name(datafile));
}
