// Fuzzing a korvel-import format reader (KORVEL_FUZZ_FORMAT names it; ""
// lets the content decide). A refusal (import_error) is a correct answer;
// a crash, a hang, a sanitizer report or any other exception is a fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/read_curves.h"
#include "import/text_file.h"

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
  } catch (const import_error&) {
  }
  return 0;
}
