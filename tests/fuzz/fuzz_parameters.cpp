// Fuzzing the parameter file reader: any text must be read (or refused)
// without a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run/parameter_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  settings s;
  std::vector<param_problem> problems;
  parse_parameters(std::string(reinterpret_cast<const char*>(data), size), s, problems);
  return 0;
}
