// read_parameters: reads the parameter file and echoes every group to the
// console right after reading it.
//
// The file is a stream of white-space separated tokens read in a fixed order;
// only the order matters, not the line breaks. A read that fails keeps the
// field's value (the default where the field has one) and leaves the token
// for the next read, exactly as formatted input does. Every such failure is
// recorded in `problems` (field, line, what was found) so that the caller can
// stop with a message that names them; the reader itself stops nothing.
// A whole number that does not fit a 16-bit count, and a real that is not
// finite, are problems too: consumed, and the field keeps its value (never
// wrapped).
#pragma once

#include <string>
#include <vector>

#include "run/settings.h"

struct param_problem {
  std::string field;     // e.g. "ma", "first of set 2"
  int line;              // line of the file where the read was tried
  std::string found;     // the token found there, quoted, or "end of file"
  std::string expected;  // "a whole number", "a number", "a name", ...
};

// Returns false, reading and printing nothing, when `path` cannot be read:
// missing, not a regular file, or an error of the system; `why` (when given)
// is then the reason. (Files beyond 16 MiB are read up to there: the fields
// lie at the start.)
bool read_parameters(settings& s, const std::string& path, std::vector<param_problem>& problems,
                     std::string* why = nullptr);

// The reading itself, on the file's text.
void parse_parameters(const std::string& text, settings& s, std::vector<param_problem>& problems);
