// write_report: the report folder of a run, replaced as a whole
// (report_dir.h): the tables, summary.json, the three figures in SVG, PNG
// and PDF, and index.html. Every warning (report_warnings.h) is said once
// on standard error, "korvel: warning: ..."; nothing reaches standard
// output. Without PLplot's cairo devices: a message naming the missing one
// on standard error, exit status 2, nothing written.
#pragma once

#include <string>

#include "report/report_data.h"

// The report folder's name for a data file: "<datafile>.report".
std::string report_folder_name(const std::string& datafile);

//   d       in  the run's results
//   folder  in  the folder to write (replaced when it exists)
void write_report(const report_data& d, const std::string& folder);
