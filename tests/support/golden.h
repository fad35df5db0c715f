// KORVEL_UPDATE_GOLDEN=1, the same in every golden test. A test that owns a
// golden file rewrites it from what it produced and reports itself skipped
// ("golden file rewritten"), so that a rewrite never counts as a pass and
// the files are read by a person before they are committed. A test that
// compares with golden files of another test skips while they are being
// rewritten (they may be half written, or about to change).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool golden_updating() {
  const char* u = std::getenv("KORVEL_UPDATE_GOLDEN");
  return u != nullptr && std::string(u) == "1";
}

// At the start of a test that reads golden files it does not own.
#define GOLDEN_SKIP_WHILE_UPDATING()                                              \
  do {                                                                            \
    if (golden_updating()) GTEST_SKIP() << "golden files are being rewritten"; \
  } while (0)
