// console_trim: the console of a finished run, kept to its beginning and its
// end. korvel's console has a line for every iteration, so a run of many
// iterations writes a console of a hundred kB or more; over an image of
// 65,536 pixels that is most of what the batch leaves on disk, and nothing
// the summary or the maps read. The start (the settings as korvel read
// them, the grid) and the end (the last cycle, the tables, the answer) are
// what a person reads.
//
// A console longer than console_kept_head + console_kept_tail bytes becomes
// its first lines up to console_kept_head bytes, one line
//   "korvel-batch: N lines of the console left out here (the run finished;
//   --whole-console keeps them)"
// and its last lines within console_kept_tail bytes (whole lines only). It is
// replaced through a temporary beside it (files/output_file.h): a kill
// leaves the whole console or the cut one, and a link or FIFO in its place is
// not followed (then it is left as it is).
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t console_kept_head = 8 << 10, console_kept_tail = 40 << 10;

// The cut text of a console (the text itself when it is short enough).
std::string trimmed_console(const std::string& text);

// Cuts the file `path` so; false (and `why`) when it cannot be read or
// written, which leaves it as it was.
bool trim_console_file(const std::string& path, std::string& why);
