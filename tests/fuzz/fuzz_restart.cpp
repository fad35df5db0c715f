// Fuzzing the restart reader: whatever a result file holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run/restart_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int16_t ma = 0;
  long count = 0;
  fvec tau = vector(0, 153), amp = vector(1, 153);
  parse_restart(std::string(reinterpret_cast<const char*>(data), size), ma, count, tau, amp);
  return 0;
}
