// report_dir: a folder of files replaced as a whole. Its files are written
// into a fresh temporary folder beside the target ("<target>.tmp-XXXXXX"),
// each flushed to disk; then the temporary folder takes the target's place
// in one rename (an exchange when the target exists, so there is no moment
// without it), and the old folder is removed after. On a file system
// without the exchange the old folder is first renamed aside, so a kill
// at that moment leaves it beside the missing target, under a leftover's
// name. Whenever the program
// is killed, the target is the old folder or the new one, complete; only
// a temporary folder may be left beside it, and the next report removes
// such leftovers of its target.
//
// Any failure: a message on standard error naming the folder, the step
// and the reason, the temporary folder removed, the old folder untouched,
// exit status 2.
//
// Test seam: KORVEL_TEST_REPORT_FAULT=after-N-files aborts the program
// right after the N-th file is complete (N >= 0), before the rename.
#pragma once

#include <string>

struct report_dir {
  std::string target;  // the folder to replace
  std::string tmp;     // the folder being written
  int files_done = 0;
  int fault_after = -1;  // from the test seam; -1 none
};

// Removes leftovers and makes the temporary folder.
void begin_report_dir(report_dir& r, const std::string& target);

// The path of file `name` inside the temporary folder.
std::string report_path(const report_dir& r, const std::string& name);

// Writes `text` as file `name` and counts it.
void write_report_file(report_dir& r, const std::string& name, const std::string& text);

// Flushes a file that another writer (the plotting library) made at
// report_path(r, name), and counts it.
void report_file_done(report_dir& r, const std::string& name);

// The temporary folder takes the target's place; the old one is removed.
void commit_report_dir(report_dir& r);

// Reads a whole file, "" when it cannot be read.
std::string read_whole_file(const std::string& path);
