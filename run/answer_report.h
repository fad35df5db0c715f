// answer_report: the run's answer (analysis/species_answer.h) on the
// console, after the tables, and in <datafile>.SPC after the models' rows.
//
// Console (the text starts with a line break, every line ends with "\n",
// lines of at most 78 characters):
//   Answer: <answer_sentences of report/report_answer.h>
//   Warning: <each of end_warnings>
//
// <datafile>.SPC rows, tab-separated, numbers "%.6g", log10 tau in the data
// file's unit:
//   "answer\t%d\t%d\t%d\t%.6g\t%d\t%d\n"   decided (0/1), readings the
//                        undecided answer names, the most probable number of
//                        populations inside the grid, its probability,
//                        whether it is decided (0/1), its leading reading (0..)
//   per counted model, most probable first:
//   "reading\t%s\t%.6g\n"   model key, probability
//   "population\t%d\t%s\t x, x_sd, fraction, fraction_sd, width, width_sd"
//                           the reading's number (1..), kind species/broad
//   per edge of the answer: "edge\t%s\t%d\t x, x_sd, fraction, fraction_sd"
//                           kind fast/slow, estimated (0/1)
#pragma once

#include <string>
#include <vector>

#include "analysis/species_answer.h"
#include "analysis/species_models.h"
#include "report/report_answer.h"
#include "report/report_data.h"
#include "run/settings.h"

report_answer answer_summary(const species_answer& a);

std::string format_answer_rows(const report_answer& a);

// One row of the kinds above (fields split at tabs) into a; false with the
// reason in error when it is damaged. is_answer_row: the row's first field
// names one of them.
bool is_answer_row(const std::string& first);
bool parse_answer_row(const std::vector<std::string>& f, report_answer& a, std::string& error);

// The grid's ends, the fitted lags and the triplet term of a run; unit ""
// when not known (the fast-population warning then stays silent).
end_setting run_end_setting(const settings& s, const species_points& sp, const std::string& unit);

// What the run directory's record (korvel-import) states, read once.
struct stated_record {
  // The unit it names; "" when there is no record or it names no known
  // unit: then the times are the data file's numbers in a unit nobody
  // stated, and no warning rests on their size.
  std::string unit;
  // The importer's triplet choice ("fixed", "uncertain", "absent", "untested"); "" without one.
  std::string triplet;
};
stated_record stated_run_record();

// unit "" when not known: times as the data file's numbers.
std::string format_answer_block(const report_answer& a, const std::vector<std::string>& warnings,
                                const std::string& unit);
