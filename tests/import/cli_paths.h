// The program and the data folders the command-line tests of korvel-import
// use (CMake passes them to import_cli_tests).
#pragma once

#include <string>

inline const std::string import_bin = IMPORT_BIN;

// A malformed or quirky fixture of tests/data/import.
inline std::string fixture(const std::string& name) { return std::string(IMPORT_FIXTURES_DIR) + "/" + name; }
// A sample of tests/data/formats, by its path there.
inline std::string sample(const std::string& rel) { return std::string(IMPORT_SAMPLES_DIR) + "/" + rel; }
