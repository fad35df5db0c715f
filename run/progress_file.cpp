#include "run/progress_file.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "run/limits.h"

const char* const progress_file_name = "result";

namespace {
void report(progress_file& pf, const char* what, int err) {
  if (pf.f != nullptr) std::fclose(pf.f);
  pf.f = nullptr;
  if (pf.failed) return;
  pf.failed = true;
  std::fflush(stdout);
  std::fprintf(stderr, "\nkorvel: progress file '%s': %s: %s; the run goes on without snapshots\n",
               progress_file_name, what, std::strerror(err));
}
}  // namespace

void open_progress(progress_file& pf) {
  pf.f = std::fopen(progress_file_name, "w");
  if (pf.f == nullptr) report(pf, "cannot create it", errno);
}

void dump_progress(progress_file& pf, int iter, float chisq, int ma, const fvec& amp, const fvec& tau) {
  if (pf.f == nullptr) return;
  assert(ma <= max_grid_points);
  float snapshot[max_grid_points + 1];
  for (int i = 1; i <= ma; ++i) snapshot[i] = amp[i];
  std::fprintf(pf.f, "\n\nIter=%d, chisq=%2.3f\n", iter, static_cast<double>(chisq));
  std::fprintf(pf.f, "\n\ttau\tamp  >\n");
  for (int i = 1; i <= ma; ++i)
    std::fprintf(pf.f, "\t%G\t%f\n", static_cast<double>(tau[i]), static_cast<double>(snapshot[i]));
  if (std::fflush(pf.f) != 0 || std::ferror(pf.f)) report(pf, "cannot write it", errno);
}

void close_progress(progress_file& pf) {
  if (pf.f == nullptr) return;
  if (std::fclose(pf.f) != 0) {
    pf.f = nullptr;
    report(pf, "cannot finish writing it", errno);
  }
  pf.f = nullptr;
}
