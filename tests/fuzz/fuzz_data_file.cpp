// Fuzzing the data file reader on a run of 2 sets of 8 points.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run/data_stage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int jx = 2, np = 8;
  fmat t = matrix(1, jx, 1, np), g = matrix(1, jx, 1, np), e = matrix(1, jx, 1, np);
  std::string error;
  parse_data_text(std::string(reinterpret_cast<const char*>(data), size), "FUZZ.DAT", jx, np, t, g, e, error);
  return 0;
}
