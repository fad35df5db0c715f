#include "run/result_file.h"

#include "run/appendf.h"
#include "run/atomic_file.h"

namespace {

double d(float x) { return static_cast<double>(x); }

}  // namespace

std::string format_result_file(const settings& s, float init, const cycle_records& r, const fvec& tau,
                               const point_data& p) {
  std::string o;
  appendf(o, "%d %d %d %d %d\n", s.jx, s.ma, s.np, s.itmax, s.ncycle);
  for (int i = 1; i <= s.jx; ++i) appendf(o, "%d %d %d\n", s.first[i], s.last[i], s.fitstart_read[i]);
  appendf(o, "%s\n", s.datafile.c_str());
  appendf(o, "%f %f %f %f\n", d(s.spare), d(s.kstr), d(s.trip), d(s.tautrip));
  appendf(o, "%f %G %G\n", d(init), d(s.taumin), d(s.taumax));
  appendf(o, "%d\n", s.restart);
  appendf(o, "%d\n", s.sflag);
  appendf(o, "%d\n", s.drf);
  appendf(o, "%f\n\n", d(s.cpar));

  o += "initial flat: ";
  for (int c = 1; c <= r.stored; ++c) appendf(o, "\t%f", d(r.cyc_init[c]));
  o += "\n";
  o += "iter: ";
  for (int c = 1; c <= r.stored; ++c) appendf(o, "\t\t%d", r.cyc_iter[c]);
  o += "\n";
  o += "chi-square: ";
  for (int c = 1; c <= r.stored; ++c) appendf(o, "\t%G", d(r.cyc_chisq[c]));
  o += "\n";
  o += "sum:\t ";
  for (int c = 1; c <= r.stored; ++c) appendf(o, "\t%f", d(r.cyc_sum[c]));
  o += "\n";
  o += "Entropy: ";
  for (int c = 1; c <= r.stored; ++c) appendf(o, "\t%f", d(r.cyc_ent[c]));
  o += "\n\ttau\tamp  $\n";

  const int b = best_stored_cycle(r);
  appendf(o, "%d\n", s.ma);
  for (int i = 1; i <= s.ma; ++i) appendf(o, "\n%G\t%f", d(tau[i]), d(r.cyc_amp[b][i]));
  o += "\n\nFluorescence Intensity:time (column 1), expt (column 2) + calc (rest)\n";
  for (int f = 1; f <= p.ntot; ++f) appendf(o, "\n%G\t%f\t%f", d(p.time[f]), d(p.expt[f]), d(r.cyc_calc[b][f]));
  o += "\n\ntime (col 1), Residuals (rest) \n";
  for (int f = 1; f <= p.ntot; ++f) appendf(o, "\n%G\t%f", d(p.time[f]), d(r.cyc_res[b][f]));
  return o;
}

void write_result_file(const std::string& name, const settings& s, float init, const cycle_records& r,
                       const fvec& tau, const point_data& p) {
  replace_file_unflushed(name, format_result_file(s, init, r, tau, p), "result file");
}

void flush_result_file(const std::string& name) { flush_file(name, "result file"); }
