#include "run/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char* const temporary_suffix = ".XXXXXX";  // mkstemp's pattern
constexpr std::size_t temporary_letters = 6;

[[noreturn]] void failed(const std::string& name, const char* kind, const std::string& tmp, const char* step,
                         int err) {
  if (!tmp.empty()) unlink(tmp.c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "\nkorvel: cannot write the %s '%s': %s: %s (the earlier file is kept)\n", kind,
               name.c_str(), step, std::strerror(err));
  std::exit(2);
}

}  // namespace

void replace_file(const std::string& name, const std::string& text, const char* kind) {
  std::string tmp = name + temporary_suffix;  // same directory, so the rename is atomic
  const int fd = mkstemp(tmp.data());
  if (fd < 0) failed(name, kind, "", "cannot create a temporary file beside it", errno);
  // mkstemp makes the file private; give it the mode a plainly created file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      close(fd);
      failed(name, kind, tmp, "writing", err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) {
    const int err = errno;
    close(fd);
    failed(name, kind, tmp, "flushing to disk", err);
  }
  if (close(fd) != 0) failed(name, kind, tmp, "closing", errno);
  if (rename(tmp.c_str(), name.c_str()) != 0) failed(name, kind, tmp, "replacing the earlier file", errno);
}

namespace {
// The directory part of a path ("" for a bare name) and the rest.
std::string dir_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
}  // namespace

bool is_temporary_of(const std::string& name, const std::string& entry) {
  const std::string base = name.substr(dir_part(name).size()) + ".";
  if (entry.size() != base.size() + temporary_letters || entry.compare(0, base.size(), base) != 0) return false;
  for (std::size_t i = base.size(); i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

void remove_stale_temporaries(const std::string& name) {
  const std::string dir = dir_part(name);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;  // nothing to tidy that could be seen
  while (const dirent* e = readdir(d)) {
    if (!is_temporary_of(name, e->d_name)) continue;
    const std::string path = dir + e->d_name;
    struct stat st;
    // Only what replace_file makes: a plain file, never a link or a directory.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  closedir(d);
}
