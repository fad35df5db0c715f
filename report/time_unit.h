// time_unit: the unit of the lag times and the grid, and the conversion of
// a time from one unit to another. The screens and the specified files keep
// the data file's numbers; the report converts them to the unit it is asked
// for, and korvel-batch to the unit of its summary.
//
// korvel-import records its --unit in the run directory as the file
// "korvel-run.txt", a line "time_unit=UNIT" (import/README.md). That is the
// unit of the run's data; without a record the program reading the run
// says which unit it takes (korvel: ns; korvel-batch: its --unit).
#pragma once

#include <string>

// The name of the record in the run directory.
extern const char* const run_record_name;

// True for the units known: s, ms, us, ns.
bool is_time_unit(const std::string& unit);

// The value of "time_unit=" in the record's text, "" when there is none.
std::string parse_run_record(const std::string& text);

// The value of the record's first line "KEY=", "" when there is none.
std::string run_record_value(const std::string& text, const std::string& key);

//   record    in   the text of the run directory's record, "" when it has none
//   fallback  in   the unit of a run without a record (a time unit)
// The unit of the run's data. A record that names an unknown unit is not
// used: `problem` says so (empty otherwise) and the unit is the fallback.
std::string run_time_unit(const std::string& record, const std::string& fallback, std::string& problem);

// v, a time in unit `from`, in unit `to` (both time units). Scaled by a
// power of ten, dividing where the factor is below 1, so that a round trip
// through units gives back the float's digits.
double in_time_unit(double v, const std::string& from, const std::string& to);

// log10 of the factor of in_time_unit: what a log10 of a time gains.
int time_unit_decades(const std::string& from, const std::string& to);

// The unit people read the time v (in `unit`, a time unit) in: of ns, us,
// ms and s the one that puts |v| between 1 and 1000 once rounded to three
// significant digits (so 999.7 us is 1.00 ms); s for longer times, ns for
// shorter ones, and `unit` itself for 0 or a value that is not finite.
std::string readable_unit(double v, const std::string& unit);

// v (in `unit`) with three significant digits, trailing zeros kept, and
// the unit readable_unit chooses: "27.7 us", "4.70 ms", "1.00 s", "2680 s";
// "nan" and "inf" with no unit.
std::string readable_time(double v, const std::string& unit);
