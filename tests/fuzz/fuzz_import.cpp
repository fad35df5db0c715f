// Fuzzing a korvel-import format reader (KORVEL_FUZZ_FORMAT names it; ""
// lets the content decide). With KORVEL_FUZZ_PLAN the curves read then go
// through the whole plan of a run directory (choice of curves, shared rows,
// SD, bad first lags, window, grid) and the texts of its files, as
// korvel-import does before it writes. A refusal (import_error) is a
// correct answer; a crash, a hang, a sanitizer report or any other
// exception is a fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/import_options.h"
#include "import/plan_run.h"
#include "import/read_curves.h"
#include "import/text_file.h"
#include "import/write_run_dir.h"

namespace {
// The reader takes a path: the input lives in a memory file, read through
// /proc/self/fd, so no disk is touched.
int memory_file() {
  static const int fd = memfd_create("korvel-fuzz", 0);
  return fd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memory_file();
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  read_options opt;
  opt.format = KORVEL_FUZZ_FORMAT;
  file_curves out;
  try {
    read_curves("/proc/self/fd/" + std::to_string(fd), opt, out);
#ifdef KORVEL_FUZZ_PLAN
    import_options io;
    io.read = opt;
    run_plan plan;
    plan_run({out}, io, plan);
    const std::string text = datkorve_text(plan) + datafile_text(plan) + readme_text(plan, "korvel-import");
    if (text.empty()) __builtin_trap();
#endif
  } catch (const import_error&) {
  }
  return 0;
}
