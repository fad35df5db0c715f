/*
 * Moves a finished directory to its final name by renames alone. The intended order is
 * checked_parent on the target, then make_sibling for a place to build in, then put_in_place. A
 * sibling shares the target's parent, which normally keeps both on one file system, as rename
 * requires.
 */
#include "import/put_in_place.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "import/text_file.h"

namespace fs = std::filesystem;

fs::path checked_parent(const fs::path& target, const std::string& dir) {
  if (target.filename().empty() || target.filename() == "." || target.filename() == "..")
    import_fail(dir, 0, "expected the name of a new directory, not " + quote(dir));
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  if (!fs::is_directory(parent, ec)) import_fail(dir, 0, "the parent directory " + parent.string() + " does not exist");
  return parent;
}

fs::path make_sibling(const fs::path& target, const char* tag) {
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string templ = (parent / ("." + target.filename().string() + "." + tag + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in templ's own buffer, so templ is the real path
  // once this succeeds.
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("cannot create a directory beside " + target.string() + ": " + std::strerror(errno));
  return templ;
}

void put_in_place(const fs::path& tmp, const fs::path& target, const fs::path& old, const std::string& dir) {
  if (!old.empty()) {
    // remove takes a directory only when it is empty; otherwise it throws here, before the target
    // has been moved.
    fs::remove(old);
    fs::rename(target, old);
    try {
      fs::rename(tmp, target);
    } catch (...) {
      fs::rename(old, target);
      throw;
    }
  } else if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // A directory of that name appeared meanwhile: never replaced without --force.
    if (errno == EEXIST || errno == ENOTEMPTY) import_fail(dir, 0, "appeared while it was being written; not replaced");
    // Only these two codes lead to the plain rename below; any other failure is reported.
    if (errno != EINVAL && errno != ENOSYS)
      throw std::runtime_error("cannot rename " + tmp.string() + " to " + dir + ": " + std::strerror(errno));
    fs::rename(tmp, target);  // a file system without RENAME_NOREPLACE
  }
}
