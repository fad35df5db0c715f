// output_file: the one door through which the programs write their files.
//
// A name in a run directory or a tree may be a symbolic link, a FIFO or a
// device that someone else planted there. Writing through it would change
// a file outside the tree, or hang the program. So an output file is only
// ever a regular file, reached without following a link at its last name:
//
//   open_output_file     a file written in place (a console transcript, the
//                        progress file): opened with O_NOFOLLOW and without
//                        blocking, checked with fstat to be a regular file,
//                        then set to blocking writes.
//   replace_output_file  a file replaced as a whole (a record, a summary, a
//                        result): written into a fresh temporary
//                        "<name>.XXXXXX" (mkstemp: created new, never
//                        through a link) in the same directory, flushed to
//                        disk and renamed over the name. Whoever reads the
//                        name, and whenever the program is killed, sees the
//                        old file or the new one, complete; two writers
//                        never share a temporary. begin_replacement and
//                        finish_replacement are its two halves, for a writer
//                        that needs the descriptor (the plotting library).
//
// In both, a name that is there and is no regular file (a symbolic link, a
// FIFO, a device, a directory) is refused, left as it is, and nothing is
// written: a planted link is not quietly replaced either, so its owner
// learns of it. A link in a folder above the last name is followed: the
// folders are the caller's choice.
//
// The reasons (`why`) are for a message after the file's name: the
// system's text ("Permission denied") or "a symbolic link, not a regular
// file", after the step that failed where there are several.
#pragma once

#include <string>

// A descriptor (O_WRONLY, O_CLOEXEC) of the regular file at `path`, created
// with mode 0666 less the umask when it is absent; `flags` adds O_TRUNC or
// O_APPEND. -1 and `why` when it cannot be opened or is no regular file.
// The caller closes it (a child's console: posix_spawn_file_actions_adddup2).
int open_output_file(const std::string& path, int flags, std::string& why);

// One replacement under way.
struct output_replacement {
  std::string target;  // the name to replace
  std::string tmp;     // the temporary beside it; "" when none
  int fd = -1;         // open on tmp, blocking writes
};

// Makes the temporary and opens it (mode 0666 less the umask). False and
// `why` (nothing left behind) when it cannot be made.
bool begin_replacement(const std::string& target, output_replacement& r, std::string& why);

// Flushes the temporary to disk, closes it and renames it over the target;
// false and `why` when a step fails or the target is no regular file, the
// temporary then removed and the target untouched.
bool finish_replacement(output_replacement& r, std::string& why);

// Closes and removes the temporary (a writer that failed on its own).
void abandon_replacement(output_replacement& r);

// All three steps with `text` as the whole new content.
bool replace_output_file(const std::string& target, const std::string& text, std::string& why);

// The same, with the flush to disk left to a later flush_to_disk: the old-or-
// new guarantee to readers and against a kill comes from the rename alone;
// the flush makes a version outlast a crash of the system. A file replaced
// again and again in one run (the result file after every stored cycle)
// needs that only of its last version, and a flush per version made a
// batch of short runs wait on the disk for a third of its time.
enum class disk_flush { later };
bool replace_output_file(const std::string& target, const std::string& text, disk_flush, std::string& why);

// Flushes the regular file at `path` (not followed) to disk; false and `why`
// when it cannot be opened or flushed.
bool flush_to_disk(const std::string& path, std::string& why);

// Writes all of `text` to `fd` (through EINTR and short writes); false and
// errno (ENOSPC for a write of nothing) on a failure.
bool write_all(int fd, const std::string& text);

// Whether the name `path` may be written by these doors: it is absent or a
// regular file (not followed). False and `why` for a link, FIFO, device or
// directory; a caller checks this before long work whose end writes there.
bool output_name_usable(const std::string& path, std::string& why);

// Why an open of `path` with O_NOFOLLOW failed with `err`, for a message:
// what stands there when it is no regular file ("a symbolic link, not a
// regular file", where the system says only ELOOP), else the system's text.
std::string open_failure_reason(const std::string& path, int err);

// The temporaries of replace_output_file for `name` that a killed program
// left behind ("<name>." and six letters or digits, regular files, in the
// directory of `name`) are removed. Only when no other writer can be
// writing one: the caller holds the lock of these outputs.
void remove_stale_temporaries(const std::string& name);

// Whether `entry`, a name in the directory of `name`, is such a temporary.
bool is_temporary_of(const std::string& name, const std::string& entry);
