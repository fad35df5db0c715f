// What a run loads: the desktop's libraries (SDL2, X11 and what they pull
// in) come with the window module, which only a window loads. A batch run,
// even with a display set, maps none of them (the dynamic loader's own log
// tells); a program without its module beside it runs headless on a display
// after one line on standard error. The console transcript stays the
// golden one in both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "golden.h"
#include "run_case.h"

namespace fs = std::filesystem;

namespace {

const std::string small_case = std::string(KORVEL_TEST_DATA) + "/run_small";
// No X server answers there; the batch run must not even try.
const std::string absent_display = "DISPLAY=:4242";

fs::path scratch() {
  return fs::path(KORVEL_SCRATCH) / "startup" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(Startup, ABatchRunLoadsNoDesktopLibrary) {
  GOLDEN_SKIP_WHILE_UPDATING();
  const fs::path root = scratch();
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string log = (root / "ld").string();  // the loader appends .<pid>
  const case_result r = run_case(KORVEL_BIN, small_case, (root / "runs").string(), {"--batch"},
                                 {absent_display, "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log});
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(first_difference(read_file(small_case + "/stdout"), r.out), "");
  std::string loaded;
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename().string().rfind("ld.", 0) == 0) loaded += read_file(e.path().string());
  ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "no loader log";
  for (const char* lib : {"libSDL2", "libX11", "libxcb", "korvel-window"})
    EXPECT_EQ(loaded.find(lib), std::string::npos) << lib << " was loaded";
}

TEST(Startup, WithoutItsWindowModuleTheProgramRunsHeadless) {
  GOLDEN_SKIP_WHILE_UPDATING();
  const fs::path root = scratch();
  fs::remove_all(root);
  const fs::path alone = root / "bin";
  fs::create_directories(alone);
  fs::copy_file(KORVEL_BIN, alone / "korvel");
  // Not batch: the window is tried at the first plot.
  const case_result r = run_case((alone / "korvel").string(), small_case, (root / "runs").string(), {},
                                 {absent_display});
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(first_difference(read_file(small_case + "/stdout"), r.out), "");
  EXPECT_EQ(r.err.rfind("korvel: no window (window module: korvel-window.so is neither beside the program nor in ", 0),
            0u)
      << r.err;
  EXPECT_EQ(count(r.err, "korvel:"), 1) << r.err;
  EXPECT_EQ(count(r.err, "\n"), 1) << r.err;
}

}  // namespace
