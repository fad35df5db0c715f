// The progress file when it cannot be made or written: said once on
// standard error, and the run goes on without snapshots.
#include "run/progress_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path scratch(const char* name) {
  const fs::path dir =
      fs::temp_directory_path() / ("korvel_progress_" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void snapshots_in(const fs::path& dir) {
  if (chdir(dir.c_str()) != 0) std::exit(98);
  fvec tau = vector(1, 2), amp = vector(1, 2);
  tau[1] = 1;
  tau[2] = 10;
  amp[1] = amp[2] = 0.5f;
  progress_file pf;
  open_progress(pf);
  for (int iter = 10; iter <= 30; iter += 10) dump_progress(pf, iter, 1.0f, 2, amp, tau);
  close_progress(pf);
  std::exit(0);
}

TEST(ProgressFile, ACreateFailureIsSaidOnce) {
  const fs::path dir = scratch("create");
  fs::create_directory(dir / "result");  // a folder where the file should be
  EXPECT_EXIT(snapshots_in(dir), ::testing::ExitedWithCode(0),
              "^\nkorvel: progress file 'result': cannot create it: Is a directory; the run goes on without "
              "snapshots\n$");
}

TEST(ProgressFile, AWriteFailureIsSaidOnce) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const fs::path dir = scratch("write");
  fs::create_symlink("/dev/full", dir / "result");  // every write fails: no space
  EXPECT_EXIT(snapshots_in(dir), ::testing::ExitedWithCode(0),
              "^\nkorvel: progress file 'result': cannot write it: No space left on device; the run goes on "
              "without snapshots\n$");
}

}  // namespace
