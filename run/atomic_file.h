// replace_file: writes `text` as the whole new content of the file `name`,
// atomically: into a temporary file in the same directory, flushed to disk,
// then renamed over the old one. Whoever reads the file, and whenever the run
// is killed, sees either the old file or the new one, complete.
// On a failure: a message on standard error naming the file (with `kind`,
// e.g. "result file"), the step and the reason, the temporary file removed,
// the old file untouched, and exit status 2.
#pragma once

#include <string>

void replace_file(const std::string& name, const std::string& text, const char* kind);

// The temporary files of replace_file for `name` that a killed run left
// behind ("<name>." and six letters or digits, regular files, in the
// directory of `name`) are removed. Only when no other run can be writing
// one: the caller holds the run's lock (run_lock.h).
void remove_stale_temporaries(const std::string& name);

// Whether `entry`, a name in the directory of `name`, is such a temporary.
bool is_temporary_of(const std::string& name, const std::string& entry);
