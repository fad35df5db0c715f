// Inputs the fuzzers found faults with, kept as fixtures: each must now be
// read or refused (import_error), with the format forced as the fuzzer did.
#include <gtest/gtest.h>

#include <string>

#include "import/read_curves.h"
#include "import/text_file.h"

namespace {

struct fuzz_case {
  const char* file;    // in tests/data/import/fuzz/
  const char* format;  // as forced by the harness ("" lets the content decide)
  const char* fault;   // what it did before it was mended
};

const fuzz_case fuzz_cases[] = {
    {"symphotime_no_header.ASC", "symphotime", "read line -1 when the header was missing"},
};

class FuzzRegression : public ::testing::TestWithParam<fuzz_case> {};

TEST_P(FuzzRegression, ReadOrRefusedNeverAFault) {
  const fuzz_case& c = GetParam();
  SCOPED_TRACE(c.fault);
  read_options opt;
  opt.format = c.format;
  file_curves out;
  try {
    read_curves(std::string(IMPORT_FIXTURES_DIR) + "/fuzz/" + c.file, opt, out);
  } catch (const import_error& e) {
    EXPECT_FALSE(e.what_expected.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FuzzRegression, ::testing::ValuesIn(fuzz_cases), [](const auto& info) {
  std::string n = info.param.file;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
