// Test helper of the run tests.
#pragma once

#include <string>

// Writes `text` to a file in the test's scratch directory; returns its path.
std::string scratch_file(const std::string& name, const std::string& text);
