// answer_rows: the run's answer (report_data.h's report_answer) as rows of
// <datafile>.SPC after the models' rows: written by korvel --classic, read
// back by the report from files and by korvel-batch's summary and maps.
//
// Rows, tab-separated, numbers "%.6g", log10 tau in the data file's unit:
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

#include "report/report_data.h"

std::string format_answer_rows(const report_answer& a);

// One row of the kinds above (fields split at tabs) into a; false with the
// reason in error when it is damaged. is_answer_row: the row's first field
// names one of them.
bool is_answer_row(const std::string& first);
bool parse_answer_row(const std::vector<std::string>& f, report_answer& a, std::string& error);

// The fields of one row, split at every tab (an empty row is one empty field).
std::vector<std::string> tab_fields(const std::string& line);

// A whole field as a number ("nan" included): false when anything is left.
bool whole_number(const std::string& s, double& v);
