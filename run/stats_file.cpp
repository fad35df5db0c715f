#include "run/stats_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/appendf.h"

namespace {

[[noreturn]] void write_failed(const std::string& name, const std::string& tmp, const char* what, int err) {
  if (!tmp.empty()) unlink(tmp.c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "\nkorvel: cannot write '%s': %s: %s\n", name.c_str(), what, std::strerror(err));
  std::exit(2);
}

// An sd, or "nan" where there is none.
void add_sd(std::string& o, const char* fmt, bool found, double v) {
  if (found)
    appendf(o, fmt, v);
  else
    o += fmt[0] == '\t' ? "\tnan" : "nan";
}

}  // namespace

std::string format_stats_file(const maxent_stats& st, int ntot, int ma, const fvec& tau, const dvec& amp) {
  std::string o;
  const bool found = st.alpha_found;
  appendf(o, "alpha\t%g\n", found ? st.alpha : 0.0);
  appendf(o, "good\t%g\n", found ? st.good : 0.0);
  appendf(o, "test\t%g\n", st.test);
  appendf(o, "chisq\t%g\n", ntot > 0 ? st.chisq / ntot : 0.0);
  o += "\ttau\tamp\tsd  $\n";
  appendf(o, "%d\n", ma);
  for (int i = 1; i <= ma; ++i) {
    appendf(o, "%G\t%f", static_cast<double>(tau[i]), amp[i]);
    add_sd(o, "\t%f", found, st.sd[i]);
    o += "\n";
  }
  appendf(o, "peaks %d\n", st.npeaks);
  for (int r = 1; r <= st.npeaks; ++r) {
    const peak_stat& pk = st.peaks[r];
    appendf(o, "%d\t%G\t%G", r, static_cast<double>(tau[pk.lo]), static_cast<double>(tau[pk.hi]));
    const double value[3] = {pk.centroid, pk.area, pk.fraction};
    const double sd[3] = {pk.centroid_sd, pk.area_sd, pk.fraction_sd};
    const double psd[3] = {pk.centroid_psd, pk.area_psd, pk.fraction_psd};
    for (int q = 0; q < 3; ++q) {
      appendf(o, "\t%.6g", value[q]);
      add_sd(o, "\t%.6g", found, sd[q]);
      add_sd(o, "\t%.6g", found, psd[q]);
    }
    o += "\n";
  }
  return o;
}

void write_stats_file(const std::string& name, const std::string& text) {
  std::string tmp = name + ".XXXXXX";  // same directory, so the rename is atomic
  const int fd = mkstemp(tmp.data());
  if (fd < 0) write_failed(name, "", "cannot create a temporary file beside it", errno);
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
      write_failed(name, tmp, "writing", err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) {
    const int err = errno;
    close(fd);
    write_failed(name, tmp, "flushing to disk", err);
  }
  if (close(fd) != 0) write_failed(name, tmp, "closing", errno);
  if (rename(tmp.c_str(), name.c_str()) != 0) write_failed(name, tmp, "replacing the earlier file", errno);
}
