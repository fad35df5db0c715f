// spawn_run: starts one program in a directory as its own process group,
// without a shell: standard input from /dev/null, standard output and error
// to files in that directory (created or truncated), every signal at its
// default and none blocked, whatever the caller has blocked.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

//   program   in   path of the executable (no search of PATH)
//   args      in   argv[1..]
//   dir       in   working directory of the child
//   out, err  in   file names inside `dir` for standard output and error;
//                  "" keeps the caller's
// Returns the pid (also the process group id), or -1 with errno set.
pid_t spawn_in(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
               const std::string& out, const std::string& err);

// The directory of the running executable (/proc/self/exe), "" when unknown.
std::string own_directory();

// The path of `name` in the directories of PATH (as a shell would find it),
// "" when it is in none. A name holding a slash is returned as it is.
std::string find_in_path(const std::string& name);

// spawn_in, then waits for the child; its exit status, 128 + the signal
// that ended it, or -1 when it could not be started.
int run_and_wait(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                 const std::string& out, const std::string& err);
