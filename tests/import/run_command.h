// Runs a command of the build (korvel-import, korvel) in a directory and
// collects its exit status and output, for the tests that drive the
// programs as a user does.
#pragma once

#include <string>

struct command_result {
  int status = -1;  // exit status; -1 when the command did not exit normally
  std::string out, err;
};

// Runs `program args` with the working directory `dir` (created if needed),
// standard input from /dev/null unless `input` is given.
command_result run_in(const std::string& dir, const std::string& program, const std::string& args,
                      const std::string& input = "");

// A fresh, empty directory under the test scratch folder.
std::string fresh_dir(const std::string& name);

// A word for the shell: quoted when it needs to be.
std::string sh(const std::string& word);

std::string read_all(const std::string& path);
bool path_exists(const std::string& path);
// Names in `dir` that start with `prefix` (left-over temporary directories).
int count_entries_starting(const std::string& dir, const std::string& prefix);
