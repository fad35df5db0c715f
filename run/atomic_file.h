// replace_file: writes `text` as the whole new content of the file `name`,
// atomically, through the output door (files/output_file.h): a fresh
// temporary in the same directory, flushed to disk, then renamed over the
// old one. Whoever reads the file, and whenever the run is killed, sees
// either the old file or the new one, complete. A symbolic link, FIFO or
// other non-regular file in place of `name` is refused and left alone.
// On a failure: a message on standard error naming the file (with `kind`,
// e.g. "result file"), the step and the reason, the temporary file removed,
// the old file untouched, and exit status 2.
// The temporaries a killed run left: remove_stale_temporaries (output_file.h).
#pragma once

#include <string>

void replace_file(const std::string& name, const std::string& text, const char* kind);

// The same without the flush to disk, for a file that is replaced again
// later in the run; the run flushes its last version with flush_file.
void replace_file_unflushed(const std::string& name, const std::string& text, const char* kind);
// Flushes the file `name` to disk; a failure as replace_file's.
void flush_file(const std::string& name, const char* kind);
