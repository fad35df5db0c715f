// A small report_data: two sets of three points, a grid of four points with
// two peaks, three cycles (the second stored and reported), as the report's
// unit tests start from it.
#pragma once

#include <cmath>

#include "report/report_data.h"

inline report_data small_report() {
  report_data d;
  d.version = "korvel 1.0";
  d.data_file = "S.DAT";
  d.run_name = "run1";
  d.date = "2026-12-25 12:00:00 +0000";
  d.status = "done";
  d.time_unit = "ns";
  d.jx = 2, d.ma = 4, d.np = 3, d.itmax = 50, d.ncycle = 3, d.noise = 2;
  d.kstr = 0.2, d.amptot = 0.5, d.taumin = 10, d.taumax = 1e4;
  d.first = obvec<int>(1, 2), d.last = obvec<int>(1, 2), d.fitstart_read = obvec<int>(1, 2), d.npts = obvec<int>(1, 2);
  for (int g = 1; g <= 2; ++g) d.first[g] = 1, d.last[g] = 3, d.fitstart_read[g] = g, d.npts[g] = 3;
  d.tau = dvec(1, 4), d.amp = dvec(1, 4);
  const double tau[] = {10, 100, 1000, 10000}, amp[] = {0.01, 0.2875, 0.0125, 0.19};
  for (int i = 1; i <= 4; ++i) d.tau[i] = tau[i - 1], d.amp[i] = amp[i - 1];
  d.cycles = {{1, true, 12, 1.31, 0.49, 1.1}, {2, true, 20, 1.0234567891, 0.5, 0.9}, {3, false, 7, 1.5, 0.51, 1.2}};
  d.reported_cycle = 2, d.reported_stored = 2;
  d.ntot = 6;
  d.time = dvec(1, 6), d.expt = dvec(1, 6), d.calc = dvec(1, 6), d.sigma = dvec(1, 6), d.wres = dvec(1, 6);
  d.fitted = obvec<int>(1, 6);
  for (int f = 1; f <= 6; ++f) {
    const int pos = (f - 1) % 3 + 1;
    d.time[f] = 100.0 * pos;
    d.expt[f] = 0.5 / pos;
    d.calc[f] = 0.5 / pos + 0.001;
    d.sigma[f] = 0.002;
    d.fitted[f] = f != 4;  // set 2 fits from its second point
    d.wres[f] = d.fitted[f] ? 0.5 : 0.0;
  }
  d.peaks = {{"reported", 1, "species", 10, 100, 79.4328235, 0.2975, 0.595, false, 0, 0, 0, "", NAN},
             {"reported", 2, "species", 1000, 10000, 9440.6088, 0.2025, 0.405, false, 0, 0, 0, "", NAN}};
  d.result_file = "S.DAT.RES";
  return d;
}
