// run_figures: the figures of one finished run that the batch summary
// shows, read from the files the run wrote. This is the one place that
// knows those files; the summary and the maps take only run_figures.
//
// When the run wrote a report (--report) and its summary.json is not older
// than the result file, everything comes from there (summary_json), with
// all the digits of a float. Otherwise from the result files:
// chi2_per_point  the "chi-square:" row of <datafile>.RES at its best stored
//                 cycle (the smallest value; the file's tables are that cycle's)
// peaks           the species peaks of the distribution, largest area first:
//   from .RES     (default) the distribution after the "$" marker, split by
//                 peak_regions; tau = 10^centroid, the centroid being the
//                 area-weighted mean of log10 tau over the peak; fraction =
//                 area / the total; no sd
//   from .ERR/.CLS  the peak table of that file (--errors, --classic), with
//                 the scatter sd: of the fraction as written, of tau to first
//                 order, tau ln(10) sd(centroid)
// answer          the run's one answer (korvel --classic, or a report that
//                 made it): from summary.json's "answer", else from the answer
//                 rows of <datafile>.SPC (report/answer_rows.h) when that file
//                 is not older than the result file (one left from an
//                 earlier --classic run is); its most probable reading's
//                 populations, fastest first
// Edge mass (peak_kind_of: a region reaching a grid end at half its height
// or more) is no species: it is left out of the peaks, as the report's
// tables label it, but stays in the total the fractions are taken of.
//
// Every tau (and its sd) is given in the batch's unit. The run's files are
// in the unit of its record korvel-run.txt (report/time_unit.h), or, when
// it has none, in the batch's unit; a report's summary.json says its own
// unit (korvel took a run without a record for ns).
#pragma once

#include <string>
#include <vector>

enum class peak_source { result_file, errors_file, classic_file };

struct peak_figure {
  double tau = 0, fraction = 0, area = 0;
  double tau_sd = -1, fraction_sd = -1;  // -1: no sd
};

// One population of the answer's most probable reading. The sd are -1
// where the run gives none (NaN in its files).
struct answer_population_figure {
  std::string kind;                 // "species" or "broad" (a log-normal population)
  double tau = 0;                   // 10^(log10 tau), a log-normal's 10^mu; the batch's unit
  double tau_sd_log10 = -1;         // sd of log10 tau, decades
  double fraction = 0, fraction_sd = -1;
  double width = -1, width_sd = -1; // broad: sd of log10 tau and its sd, decades; -1 for a species
};

struct answer_figures {
  bool made = false;         // the run made an answer
  bool decided = false;      // its most probable model holds at least 0.95
  std::string model;         // the key of the model the answer stands on (report_data.h held_reading); "" when none fits inside its priors
  double probability = -1;   // of that model
  int count = 0;             // the most probable number of populations inside the grid
  double count_probability = -1;
  bool count_decided = false;  // that number decided (species_answer.h)
  std::vector<answer_population_figure> populations;  // of `model`, fastest first
};

struct run_figures {
  double chi2_per_point = 0;
  std::vector<peak_figure> peaks;  // largest area first
  answer_figures answer;
  std::string problem;             // why they could not be read, where more is known than "cannot be read"
};

// Reads DIR/<datafile>.report/summary.json, else DIR/<datafile>.RES (and
// .ERR or .CLS). False when a file needed is missing or not of the
// expected layout, or the run's record names an unknown unit (`problem`).
//   unit  in   the batch's time unit (s, ms, us, ns)
bool read_run_figures(const std::string& dir, const std::string& datafile, peak_source from,
                      const std::string& unit, run_figures& out);

// The answer from the text of a .SPC file: `made` false when it holds no
// answer rows (a file from before the answer). False when an answer row is
// damaged, the rows do not start with "answer", or the text is cut off.
// Taus in the file's unit, 10^(log10 tau).
bool answer_of_species_text(const std::string& text, answer_figures& out);

// The same from the texts of the result file and, for errors_file and
// classic_file, of the .ERR or .CLS file (`stats`), without a report; the
// peaks in the order of the file. False when a text is not of its layout.
bool figures_of_texts(const std::string& res, const std::string& stats, peak_source from, run_figures& out);
