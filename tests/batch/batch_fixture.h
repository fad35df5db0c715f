// Helpers of the batch tests: trees of small run directories, the
// programs of the build, and reading what korvel-batch wrote.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "run_command.h"

// `n` run directories under root: root/a/01.. (the one-set case) and
// root/b/.. (the two-set case), half each; returns their paths, sorted.
std::vector<std::string> make_tree(const std::string& root, int n);

// What a lone korvel --batch run gives in a copy of the case of `dir`
// (one-set or two-set): its result file and its standard output.
struct lone_result {
  std::string res, out;
};
const lone_result& lone_run_like(const std::string& dir);

// The result file (*.RES) in dir.
std::string result_file_of(const std::string& dir);

// The summary as rows of fields, keyed by dir (the header row under "dir").
std::map<std::string, std::vector<std::string>> read_summary(const std::string& path);
// Column index of `name` in the summary header.
int column(const std::map<std::string, std::vector<std::string>>& s, const std::string& name);

// Modification time in ns, -1 when missing.
long long mtime_ns(const std::string& path);

// Starts `program args...` in the background with extra environment
// entries ("NAME=value"), standard output and error to `log`.
pid_t start_background(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& log);
// Waits for it; its exit status, or 128 + signal.
int wait_for(pid_t pid);

std::string batch_env(const std::vector<std::string>& env);  // "NAME=value ..." for /bin/sh -c

// A stand-in korvel at `path` (for KORVEL_BATCH_KORVEL) that prints 3000
// numbered lines, "iteration K of a run that prints a line each", 144 kB,
// and ends with the status in the file "status" of its directory (1: a
// complete run). And `dir` made a run directory for it, ending with `status`.
void write_console_stand_in(const std::string& path);
void console_stand_in_dir(const std::string& dir, const std::string& status);
