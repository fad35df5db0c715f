// time_unit: the unit of the lag times and the grid, for the report only
// (the screens and the specified files keep saying "ns").
//
// korvel-import records its --unit in the run directory as the file
// "korvel-run.txt", a line "time_unit=UNIT" (import/README.md). The unit is:
// the override when not empty, else that record's, else "ns".
#pragma once

#include <string>

// The name of the record in the run directory.
extern const char* const run_record_name;

// True for the units the report knows: s, ms, us, ns.
bool is_time_unit(const std::string& unit);

// The value of "time_unit=" in the record's text, "" when there is none.
std::string parse_run_record(const std::string& text);

//   record    in   the text of the run directory's record, "" when it has none
//   override  in   --time-unit, "" when not given (checked by the caller)
// A record that names an unknown unit is not used: `problem` says so
// (empty otherwise) and the unit falls back to "ns".
std::string report_time_unit(const std::string& record, const std::string& override, std::string& problem);
