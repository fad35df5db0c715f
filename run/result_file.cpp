#include "run/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((format(printf, 2, 3))) void add(std::string& out, const char* fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < static_cast<int>(sizeof buf)) {
    out.append(buf, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  out.append(big.data(), static_cast<std::size_t>(n));
}

double d(float x) { return static_cast<double>(x); }

[[noreturn]] void write_failed(const std::string& name, const std::string& tmp, const char* what, int err) {
  if (!tmp.empty()) unlink(tmp.c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "\nkorvel: cannot write the result file '%s': %s: %s (the earlier result file is kept)\n",
               name.c_str(), what, std::strerror(err));
  std::exit(2);
}

}  // namespace

std::string format_result_file(const settings& s, float init, const cycle_records& r, const fvec& tau,
                               const point_data& p) {
  std::string o;
  add(o, "%d %d %d %d %d\n", s.jx, s.ma, s.np, s.itmax, s.ncycle);
  for (int i = 1; i <= s.jx; ++i) add(o, "%d %d %d\n", s.first[i], s.last[i], s.fitstart_read[i]);
  add(o, "%s\n", s.datafile.c_str());
  add(o, "%f %f %f %f\n", d(s.spare), d(s.kstr), d(s.trip), d(s.tautrip));
  add(o, "%f %G %G\n", d(init), d(s.taumin), d(s.taumax));
  add(o, "%d\n", s.restart);
  add(o, "%d\n", s.sflag);
  add(o, "%d\n", s.drf);
  add(o, "%f\n\n", d(s.cpar));

  o += "initial flat: ";
  for (int c = 1; c <= r.stored; ++c) add(o, "\t%f", d(r.cyc_init[c]));
  o += "\n";
  o += "iter: ";
  for (int c = 1; c <= r.stored; ++c) add(o, "\t\t%d", r.cyc_iter[c]);
  o += "\n";
  o += "chi-square: ";
  for (int c = 1; c <= r.stored; ++c) add(o, "\t%G", d(r.cyc_chisq[c]));
  o += "\n";
  o += "sum:\t ";
  for (int c = 1; c <= r.stored; ++c) add(o, "\t%f", d(r.cyc_sum[c]));
  o += "\n";
  o += "Entropy: ";
  for (int c = 1; c <= r.stored; ++c) add(o, "\t%f", d(r.cyc_ent[c]));
  o += "\n\ttau\tamp  $\n";

  const int b = best_stored_cycle(r);
  add(o, "%d\n", s.ma);
  for (int i = 1; i <= s.ma; ++i) add(o, "\n%G\t%f", d(tau[i]), d(r.cyc_amp[b][i]));
  o += "\n\nFluorescence Intensity:time (column 1), expt (column 2) + calc (rest)\n";
  for (int f = 1; f <= p.ntot; ++f) add(o, "\n%G\t%f\t%f", d(p.time[f]), d(p.expt[f]), d(r.cyc_calc[b][f]));
  o += "\n\ntime (col 1), Residuals (rest) \n";
  for (int f = 1; f <= p.ntot; ++f) add(o, "\n%G\t%f", d(p.time[f]), d(r.cyc_res[b][f]));
  return o;
}

void write_result_file(const std::string& name, const settings& s, float init, const cycle_records& r,
                       const fvec& tau, const point_data& p) {
  const std::string text = format_result_file(s, init, r, tau, p);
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
