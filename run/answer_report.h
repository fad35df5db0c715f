// answer_report: the run's answer (analysis/species_answer.h) on the
// console, after the tables, and in <datafile>.SPC after the models' rows.
//
// Console (the text starts with a line break, every line ends with "\n",
// lines of at most 78 characters):
//   Answer: <answer_sentences of report/report_answer.h>
//   Warning: <each of end_warnings>
//
// The .SPC rows: report/answer_rows.h.
#pragma once

#include <string>
#include <vector>

#include "analysis/species_answer.h"
#include "analysis/species_models.h"
#include "report/answer_rows.h"
#include "report/report_answer.h"
#include "report/report_data.h"
#include "run/settings.h"

report_answer answer_summary(const species_answer& a);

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

// log10 tau of photophysics_limit in the unit (species_answer.h's fast_x);
// NaN for a run with a triplet term or of unknown unit.
double photophysics_x(const settings& s, const std::string& unit);

// unit "" when not known: times as the data file's numbers.
std::string format_answer_block(const report_answer& a, const std::vector<std::string>& warnings,
                                const std::string& unit);
