// put_in_place: a directory built beside its target and renamed into place
// as a whole, so that a failure leaves no partial directory behind (the
// run directory of write_run_dir, the tree of --each).
#pragma once

#include <filesystem>
#include <string>

// The parent directory of `target`, "." for a bare name. Refuses
// (import_error, naming `dir`) a target that names no new directory ("",
// ".", "..", a trailing slash) and a parent that does not exist.
std::filesystem::path checked_parent(const std::filesystem::path& target, const std::string& dir);

// A fresh, empty directory beside `target`, named ".<name>.<tag>-XXXXXX".
// Throws std::runtime_error, with the system's reason, when it cannot be made.
std::filesystem::path make_sibling(const std::filesystem::path& target, const char* tag);

// Renames the finished directory `tmp` to `target` (`dir` names it in messages).
//   old empty  target must not exist: it is never replaced, also not by one
//              that appeared meanwhile (renameat2 RENAME_NOREPLACE; refused,
//              import_error), except on a file system without that flag,
//              where a plain rename is the fallback
//   old        an empty sibling (make_sibling): the existing target is renamed
//              to it first, and put back when tmp cannot take its place; the
//              caller then empties and removes `old`
// Throws std::filesystem::filesystem_error or std::runtime_error when a
// rename fails.
void put_in_place(const std::filesystem::path& tmp, const std::filesystem::path& target,
                  const std::filesystem::path& old, const std::string& dir);
