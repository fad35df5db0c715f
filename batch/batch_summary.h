// batch_summary: batch-summary.csv, one row per run directory, in the
// order of the list:
//   dir, status, exit_code, seconds, chi2_per_point, peaks,
//   peak1_tau_<unit>, peak1_fraction, peak2_tau_<unit>, peak2_fraction,
//   message
// status is run_state's (finished, failed, timeout, signal, not_run);
// exit_code and seconds those of the record (empty without one); the
// figures (run_figures) only for a finished run, the two largest species peaks by
// area (empty when there are fewer). With --errors or --classic each tau and
// fraction column is followed by its sd (peak1_tau_<unit>_sd, ...). With
// --classic or --report (the options that make the run's answer) the
// answer follows, before message:
//   answer_model, answer_probability, answer_decided (yes/no),
//   answer_count, answer_count_probability, answer_count_decided (yes/no),
//   then for its first answer_populations_shown populations, fastest first:
//   answer<k>_kind (species/broad), answer<k>_tau_<unit>,
//   answer<k>_tau_sd_log10, answer<k>_fraction, answer<k>_fraction_sd,
//   answer<k>_width_log10, answer<k>_width_sd_log10 (broad only)
// all empty for a run without an answer. message
// is why a run failed, or why a finished run does not count (made with
// other options). Fields holding a comma or a quote are quoted.
// The file is written into a unique temporary beside its place and renamed
// there (files/output_file.h); a link, FIFO or folder in its place is
// refused and left as it is.
#pragma once

#include <string>
#include <vector>

#include "batch/run_figures.h"

// The answer's populations the summary has columns for: the most a model
// of the species count holds (three species).
constexpr int answer_populations_shown = 3;

// The options among `asked` make an answer (--classic, --report).
bool answer_asked(const std::vector<std::string>& asked);

struct summary_totals {
  int finished = 0, failed = 0, not_run = 0;
  int unread = 0;          // finished runs whose figures could not be read
  std::string first_unread;  // the first of them
};

//   unit   the lag unit, for the column names
//   from   where the figures come from (with --errors, --classic: the sd columns)
//   asked  the batch's analysis options (run_state: a run made with others is not_run)
// False (and `problem` says why) when the file cannot be written. A row of
// a finished run without its figures (its files damaged or gone) is
// counted in totals.unread: the caller says so, and does not end as if
// every run had given its figures.
bool write_summary(const std::vector<std::string>& dirs, const std::string& path, const std::string& unit,
                   peak_source from, const std::vector<std::string>& asked, summary_totals& totals,
                   std::string& problem);

// Splits one CSV line into its fields (quoted fields as written by the summary).
std::vector<std::string> csv_fields(const std::string& line);

// The records of CSV text, each split into its fields: a line break inside a
// quoted field belongs to the field (a directory name may hold one). Blank
// lines give no record; `line` is where a record starts, from 1.
struct csv_record {
  std::vector<std::string> fields;
  int line = 0;
};
std::vector<csv_record> csv_records(const std::string& text);
