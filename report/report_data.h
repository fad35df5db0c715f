// report_data: everything the run report shows, gathered once, either from
// a finished run in memory (run/run_report) or from its files
// (run/report_only). The report's writers read nothing else.
//
// Times (grid, lags, taumin, taumax, tautrip, peaks) are in the unit named
// by time_unit: filled in the data file's unit, data_unit, then converted
// to the report's (report_units). Point vectors hold all sets laid end to end:
// set g is points M_g + 1 .. M_g + npts[g].
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "numeric/arrays.h"

// One analysis cycle. A run counts every cycle; the result file keeps only
// the stored ones, so a report made from the files has stored rows only.
struct report_cycle {
  int cycle = 0;           // 1.. in the order run (the console's "Cycle No."); 0 where the files do not say
  bool stored = false;
  int iterations = 0;
  double chi2_per_point = 0;  // stored: the final evaluation; otherwise the judged value. The sum
                              // over the fitted points divided by ntot (every point), as the run prints it
  double sum = 0, entropy = 0;
};

// One peak of a distribution. Centroid as a time (10^ of the mean log10 tau);
// its sd is in decades (log10 units), as the console table gives it.
struct report_peak {
  std::string source;  // "reported" or "classic"
  int peak = 0;        // 1.. among the species and broad peaks of its source; 0 edge mass (peak_label)
  std::string kind = "species";  // "species", "broad" (neighbours joined) or "edge" (analysis/peak_regions.h)
  double tau_low = 0, tau_high = 0, centroid = 0, area = 0, fraction = 0;
  bool has_sd = false;
  double centroid_sd_log10 = 0, area_sd = 0, fraction_sd = 0;
  std::string edge;                   // an edge peak: "fast" or "slow"; otherwise empty
  double confidence = std::nan("");   // share of posterior draws that bear the peak out; NaN: not computed
  // The peak's own span, where it stands above half its maximum (peak_span):
  // a lone peak's region reaches the grid's ends, its span does not.
  double span_low = std::nan(""), span_high = std::nan("");
};

// The species count from parametric alternatives (--classic): one model.
struct report_parameter {
  std::string name;  // "amplitude", "log10_tau", "width", ...
  double value = 0, sd = 0;  // NaN where the model was not fitted
};
struct report_model {
  std::string key;  // "one_species", ...
  double chi2_per_point = 0, ln_evidence = 0, probability = 0;  // ln evidence relative to the best model's
  std::vector<report_parameter> parameters;
};
struct report_species {
  int count = 0;             // supported number of species (0: nothing fitted)
  double probability = 0;    // of that count
  std::string best;          // key of the most probable model
  std::vector<report_model> models;
};

// The run's answer (analysis/species_answer.h), as every table and file
// shows it. x in log10 of the data file's unit.
struct report_population {
  std::string kind;          // "species", "broad", or an edge: "fast", "slow", "photophysics"
  bool estimated = true;     // false: an edge row of a table alone; x and x_sd NaN
  double x = 0, x_sd = 0;    // log10 tau (a log-normal: its mu), sd in decades
  double fraction = 0, fraction_sd = 0;
  double width = 0, width_sd = 0;  // broad: sd of log10 tau, decades
};
struct report_reading {
  std::string model;         // model key (species_models.h)
  double probability = 0;
  std::vector<report_population> populations;  // inside the grid, in order of x
  // The triplet term the species count fitted in this model (where it was
  // offered, species_fit.h): fraction and log10 of its time in the data
  // file's unit; trip 0: none (attach_fitted_triplets).
  double trip = 0, trip_sd = 0, log_tautrip = 0, log_tautrip_sd = 0;
};
struct report_answer {
  bool decided = false;
  int leading = 0;           // readings the undecided answer names
  int count = 0;             // populations inside the grid of the decided number, else of the most probable one
  double count_probability = 0;
  bool count_decided = false;  // that number decided (species_answer.h; the tables follow reading count_reading)
  int count_reading = 0;
  std::vector<report_reading> readings;    // most probable first; empty: no model inside its priors
  std::vector<report_population> edges;    // beyond the grid or edge rows of the tables: fast first
};

// The reading the answer stands on: that of a decided number (which the
// tables follow; not always the most probable), else the most probable.
inline std::size_t held_reading(const report_answer& a) {
  const bool in_range = a.count_reading >= 0 && static_cast<std::size_t>(a.count_reading) < a.readings.size();
  return a.count_decided && in_range ? static_cast<std::size_t>(a.count_reading) : 0;
}

// The count-rate trace of a set correlated from photons, as korvel-import
// wrote it beside the data file (countrate-K.txt, named in korvel-run.txt).
struct report_trace {
  std::string file;              // its name in the run folder
  std::string title;             // its first comment line, without "# "
  std::vector<double> t;         // bin middle, s
  std::vector<double> a, b;      // count rate, Hz; b empty for one channel
  std::vector<int> kept;         // 1 where the bin's segment went into the curve
};

struct report_data {
  // The run.
  std::string version;      // "korvel 1.0"
  std::string data_file;    // as named in the parameter file
  std::string run_name;     // the run directory's name
  std::string date;         // ISO 8601, local time, when the report was made
  std::string status;       // "done", or how the run ended
  std::string source_note;  // "" for a run; for a report from files, what that means
  std::string time_unit;    // "ns", "us", ...: of every time below
  std::string data_unit;    // the unit of the run's files (korvel-run.txt, else ns)
  bool time_unit_known = true;  // from korvel-import's record or --time-unit, not the default

  // The settings that matter for reading the results.
  int jx = 0, ma = 0, np = 0, itmax = 0, ncycle = 0, drf = 1, restart = 0;
  int spacing = 0, noise = 1, stype = 1;
  double kstr = 0, trip = 0, tautrip = 0, amptot = 0, taumin = 0, taumax = 0, offset = 0, chi_up = 0;
  double noise_sd = 0;                   // the typed SD (noise 0), 0 when not known
  obvec<int> first, last, fitstart_read; // [1..jx] as read (window in file points)

  // The grid and the reported distribution (the best stored cycle).
  dvec tau, amp;          // [1..ma]
  bool has_sd = false;    // --errors: posterior sd of every grid point
  dvec sd;                // [1..ma]
  bool has_classic = false;
  dvec classic;           // [1..ma] the classic maximum-entropy solution
  double test = -1;       // TEST of the reported distribution (--errors), -1 not known

  // Cycles.
  std::vector<report_cycle> cycles;
  int reported_cycle = 0;  // the `cycle` of the reported row, 0 where the files do not say it
  int reported_stored = 0; // its column among the stored cycles of the result file
  bool cycle_numbers_known = true;  // every cycle has its `cycle` (from files: not always)

  // Points: the reported cycle's model and weighted residuals.
  int ntot = 0;
  obvec<int> npts;             // [1..jx] points per set after data reduction
  dvec time, expt, calc, sigma, wres;  // [1..ntot]; sigma 0 or nan where unknown
  obvec<int> fitted;           // [1..ntot] 1 where the point enters chi-square: after the working
                               // fitstart of its set, with sigma > 0

  // Peaks: --errors and --classic tables, or those of the reported
  // distribution without error bars.
  std::vector<report_peak> peaks;

  // The species count, when --classic ran and wrote one.
  bool has_species = false;
  report_species species;
  bool has_answer = false;  // with the species count
  report_answer answer;

  // What each set holds ([g-1], g = 1..jx; "" when not known), from the run record.
  std::vector<std::string> set_labels;

  // Count-rate traces of the sets correlated from photons (none for others).
  std::vector<report_trace> traces;

  // Names of the run's files beside the report (empty when absent).
  std::string result_file, errors_file, classic_file, species_file;
};
