#include "run/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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
  std::string tmp = name + ".XXXXXX";  // same directory, so the rename is atomic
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
