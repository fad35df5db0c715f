#include "files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/file_kind.h"

namespace {

const char* const temporary_suffix = ".XXXXXX";  // mkstemp's pattern
constexpr std::size_t temporary_letters = 6;

std::string not_regular(mode_t mode) { return std::string(file_kind(mode)) + ", not a regular file"; }

bool set_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool fail(output_replacement& r, std::string& why, const char* step, int err) {
  why = std::string(step) + ": " + std::strerror(err);
  abandon_replacement(r);
  return false;
}

// The directory part of a path ("" for a bare name).
std::string dir_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

// O_NOFOLLOW says ELOOP for a link, a FIFO without a reader ENXIO: the
// kind of what stands there says more.
std::string open_failure_reason(const std::string& path, int err) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return not_regular(st.st_mode);
  return std::strerror(err);
}

int open_output_file(const std::string& path, int flags, std::string& why) {
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    why = open_failure_reason(path, errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    why = not_regular(st.st_mode);
    close(fd);
    return -1;
  }
  if (!set_blocking(fd)) {
    why = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool output_name_usable(const std::string& path, std::string& why) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;  // absent, or the writer says why
  why = not_regular(st.st_mode);
  return false;
}

bool begin_replacement(const std::string& target, output_replacement& r, std::string& why) {
  r = output_replacement();
  r.target = target;
  std::string tmp = target + temporary_suffix;  // same directory, so the rename is atomic
  const int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail(r, why, "cannot create a temporary file beside it", errno);
  r.tmp = tmp;
  r.fd = fd;
  // mkstemp makes the file private; give it the mode a plainly created file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return true;
}

namespace {

bool rename_replacement(output_replacement& r, bool flush, std::string& why) {
  if (flush && fsync(r.fd) != 0) return fail(r, why, "flushing to disk", errno);
  const int closed = close(r.fd);
  r.fd = -1;
  if (closed != 0) return fail(r, why, "closing", errno);
  // A link planted between this look and the rename is replaced by the
  // new file: nothing is written through it either way.
  if (!output_name_usable(r.target, why)) {
    abandon_replacement(r);
    return false;
  }
  if (rename(r.tmp.c_str(), r.target.c_str()) != 0) return fail(r, why, "replacing the earlier file", errno);
  r.tmp.clear();
  return true;
}

}  // namespace

bool finish_replacement(output_replacement& r, std::string& why) { return rename_replacement(r, true, why); }

void abandon_replacement(output_replacement& r) {
  if (r.fd >= 0) close(r.fd);
  r.fd = -1;
  if (!r.tmp.empty()) unlink(r.tmp.c_str());
  r.tmp.clear();
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

bool replace_whole(const std::string& target, const std::string& text, bool flush, std::string& why) {
  // The target is looked at first, so a refused name costs no temporary.
  if (!output_name_usable(target, why)) return false;
  output_replacement r;
  if (!begin_replacement(target, r, why)) return false;
  if (!write_all(r.fd, text)) return fail(r, why, "writing", errno);
  return rename_replacement(r, flush, why);
}

}  // namespace

bool replace_output_file(const std::string& target, const std::string& text, std::string& why) {
  return replace_whole(target, text, true, why);
}

bool replace_output_file(const std::string& target, const std::string& text, disk_flush, std::string& why) {
  return replace_whole(target, text, false, why);
}

bool flush_to_disk(const std::string& path, std::string& why) {
  if (!output_name_usable(path, why)) return false;
  // Not blocking: a FIFO planted since the look is opened at once, and refused.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = open_failure_reason(path, errno);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) why = not_regular(st.st_mode);
  if (ok && fsync(fd) != 0) {
    why = std::string("flushing to disk: ") + std::strerror(errno);
    ok = false;
  }
  close(fd);
  return ok;
}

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
    // Only what replace_output_file makes: a plain file, never a link or a directory.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  closedir(d);
}
