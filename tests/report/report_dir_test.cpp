// The report folder replaced as a whole.
#include "report/report_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string fresh(const std::string& name) {
  const fs::path p = fs::path(REPORT_SCRATCH) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

int entries(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

void write_folder(const std::string& target, const std::string& tag, int files) {
  report_dir r;
  begin_report_dir(r, target);
  for (int k = 1; k <= files; ++k) write_report_file(r, "f" + std::to_string(k) + ".txt", tag);
  commit_report_dir(r);
}

TEST(ReportDir, ANewFolderAppearsWhole) {
  const std::string dir = fresh("new");
  write_folder(dir + "/X.report", "one", 3);
  EXPECT_EQ(entries(dir), 1);  // no temporary folder beside it
  EXPECT_EQ(entries(dir + "/X.report"), 3);
  EXPECT_EQ(read_whole_file(dir + "/X.report/f2.txt"), "one");
}

TEST(ReportDir, AnOldFolderIsReplacedAsAWholeNotMerged) {
  const std::string dir = fresh("replace");
  write_folder(dir + "/X.report", "old", 4);
  write_folder(dir + "/X.report", "new", 2);
  EXPECT_EQ(entries(dir), 1);
  EXPECT_EQ(entries(dir + "/X.report"), 2);  // f3, f4 of the old folder are gone
  EXPECT_EQ(read_whole_file(dir + "/X.report/f1.txt"), "new");
}

TEST(ReportDir, LeftoversOfAKilledReportGoButOtherFoldersStay) {
  const std::string dir = fresh("leftovers");
  fs::create_directories(dir + "/X.report.tmp-abc123/inner");
  fs::create_directories(dir + "/Y.report.tmp-abc123");
  write_folder(dir + "/X.report", "one", 1);
  EXPECT_FALSE(fs::exists(dir + "/X.report.tmp-abc123"));
  EXPECT_TRUE(fs::exists(dir + "/Y.report.tmp-abc123"));
}

TEST(ReportDirDeathTest, AFaultBetweenFilesLeavesTheOldFolder) {
  const std::string dir = fresh("fault");
  write_folder(dir + "/X.report", "old", 3);
  for (const char* fault : {"after-0-files", "after-2-files", "after-3-files"}) {
    SCOPED_TRACE(fault);
    EXPECT_DEATH(
        {
          setenv("KORVEL_TEST_REPORT_FAULT", fault, 1);
          write_folder(dir + "/X.report", "new", 3);
        },
        "");
    EXPECT_EQ(entries(dir + "/X.report"), 3);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(read_whole_file(dir + "/X.report/f" + std::to_string(k) + ".txt"), "old");
  }
  unsetenv("KORVEL_TEST_REPORT_FAULT");
  write_folder(dir + "/X.report", "new", 3);  // and the leftovers go
  EXPECT_EQ(entries(dir), 1);
  EXPECT_EQ(read_whole_file(dir + "/X.report/f3.txt"), "new");
}

TEST(ReportDirDeathTest, ATargetThatIsAFileIsNotReplaced) {
  const std::string dir = fresh("file");
  std::ofstream(dir + "/X.report") << "mine";
  EXPECT_EXIT(write_folder(dir + "/X.report", "new", 1), ::testing::ExitedWithCode(2),
              "cannot write the report folder '.*X.report': it exists and is not a folder");
  EXPECT_EQ(read_whole_file(dir + "/X.report"), "mine");
  EXPECT_EQ(entries(dir), 1);
}

}  // namespace
