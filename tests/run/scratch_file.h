// Test helpers of the run tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// Writes `text` to a file in the test's scratch directory; returns its path.
std::string scratch_file(const std::string& name, const std::string& text);

// The whole content of the file at `path`, "" when it cannot be read.
inline std::string file_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
