// run_dirs: the run directories below the directories given: every
// directory that holds a regular file named datkorve, the given ones
// included. The search does not go below a run directory (its screens and
// the like are not runs), follows no symbolic link, and leaves out hidden
// directories (".name": temporary trees of korvel-import, the Slurm files
// of korvel-batch). The result is sorted, each directory once.
#pragma once

#include <string>
#include <vector>

// Returns false (and `problem` says which DIR and why) when a DIR is not a
// directory that can be read.
bool find_run_dirs(const std::vector<std::string>& roots, std::vector<std::string>& out, std::string& problem);

// The data file a datkorve names (the token after the window lines), ""
// when the file cannot be read that far.
std::string datafile_of(const std::string& dir);
