// The output door: a regular file is written (in place or replaced as a
// whole); a symbolic link, FIFO, device or folder planted at the name is
// refused at once with its kind, nothing is written through it, and what it
// points at is untouched. Every case runs under an alarm, so a door that
// blocks on a FIFO fails instead of hanging the suite.
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr unsigned alarm_seconds = 10;

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("korvel_output_" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "tree");
  fs::create_directories(dir / "outside");
  return dir;
}

std::string text_of(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> n;
  for (const auto& e : fs::directory_iterator(dir)) n.insert(e.path().filename());
  return n;
}

// What someone planted at the output's name "tree/out" (the victim, a file
// outside the tree, holds "victim"), and the reason the door gives.
struct planted_case {
  const char* name;
  void (*plant)(const fs::path& dir);
  const char* reason;
};

void victim(const fs::path& dir) { std::ofstream(dir / "outside" / "victim") << "victim"; }

const planted_case planted_cases[] = {
    {"link_outside", [](const fs::path& d) {
       victim(d);
       fs::create_symlink("../outside/victim", d / "tree" / "out");
     }, "a symbolic link, not a regular file"},
    {"dangling_link", [](const fs::path& d) {
       fs::create_symlink("../outside/new-file", d / "tree" / "out");
     }, "a symbolic link, not a regular file"},
    {"link_to_a_fifo", [](const fs::path& d) {
       ASSERT_EQ(mkfifo((d / "outside" / "fifo").c_str(), 0644), 0);
       fs::create_symlink("../outside/fifo", d / "tree" / "out");
     }, "a symbolic link, not a regular file"},
    {"link_to_dev_null", [](const fs::path& d) { fs::create_symlink("/dev/null", d / "tree" / "out"); },
     "a symbolic link, not a regular file"},
    {"fifo", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "tree" / "out").c_str(), 0644), 0); },
     "a FIFO, not a regular file"},
    {"folder", [](const fs::path& d) { fs::create_directory(d / "tree" / "out"); },
     "a directory, not a regular file"},
};

// The two ways through the door; `why` as it says.
struct door {
  const char* name;
  bool (*write)(const std::string& path, const std::string& text, std::string& why);
};

bool in_place(const std::string& path, const std::string& text, std::string& why) {
  const int fd = open_output_file(path, O_TRUNC, why);
  if (fd < 0) return false;
  const bool ok = write_all(fd, text);
  return close(fd) == 0 && ok;
}

// Replaced unflushed, then flushed by name: the result file's way.
bool replaced_flushed_later(const std::string& path, const std::string& text, std::string& why) {
  return replace_output_file(path, text, disk_flush::later, why) && flush_to_disk(path, why);
}

const door doors[] = {{"open_output_file", in_place},
                      {"replace_output_file", replace_output_file},
                      {"replace_output_file_flushed_later", replaced_flushed_later}};

// flush_to_disk alone, on a planted name: refused as the doors refuse it.
bool flush_only(const std::string& path, const std::string&, std::string& why) { return flush_to_disk(path, why); }
const door flush_doors[] = {{"flush_to_disk", flush_only}};

class Planted : public ::testing::TestWithParam<std::tuple<planted_case, door>> {};

TEST_P(Planted, IsRefusedNothingIsWrittenThroughItAndItStays) {
  const auto& [c, d] = GetParam();
  const fs::path dir = scratch(std::string(c.name) + "_" + d.name);
  c.plant(dir);
  const auto before = fs::symlink_status(dir / "tree" / "out").type();
  alarm(alarm_seconds);
  std::string why;
  EXPECT_FALSE(d.write((dir / "tree" / "out").string(), "written", why));
  alarm(0);
  EXPECT_EQ(why, c.reason);
  EXPECT_EQ(fs::symlink_status(dir / "tree" / "out").type(), before) << "the planted name was replaced";
  EXPECT_EQ(names_in(dir / "tree"), std::set<std::string>{"out"}) << "a temporary was left";
  if (fs::exists(dir / "outside" / "victim")) {
    EXPECT_EQ(text_of(dir / "outside" / "victim"), "victim");
  }
  EXPECT_FALSE(fs::exists(dir / "outside" / "new-file"));
}

INSTANTIATE_TEST_SUITE_P(OutputFile, Planted,
                         ::testing::Combine(::testing::ValuesIn(planted_cases), ::testing::ValuesIn(doors)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(FlushToDisk, Planted,
                         ::testing::Combine(::testing::ValuesIn(planted_cases), ::testing::ValuesIn(flush_doors)),
                         [](const auto& info) { return std::string(std::get<0>(info.param).name); });

TEST(OutputFile, FlushToDiskOfAMissingFileSaysSo) {
  const fs::path dir = scratch("flush_missing");
  std::string why;
  EXPECT_FALSE(flush_to_disk((dir / "tree" / "absent").string(), why));
  EXPECT_EQ(why, "No such file or directory");
}

class RegularFile : public ::testing::TestWithParam<door> {};

// An absent name and an earlier regular file: both end as the new text,
// with the mode a plainly created file gets, and nothing beside it.
TEST_P(RegularFile, IsCreatedOrReplacedWithAPlainFilesMode) {
  const fs::path dir = scratch(std::string("regular_") + GetParam().name);
  std::ofstream(dir / "tree" / "old") << "the earlier, longer content\n";
  const mode_t mask = umask(027);
  for (const char* name : {"new", "old"}) {
    std::string why;
    EXPECT_TRUE(GetParam().write((dir / "tree" / name).string(), "written", why)) << why;
    EXPECT_EQ(text_of(dir / "tree" / name), "written");
  }
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat((dir / "tree" / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(dir / "tree"), (std::set<std::string>{"new", "old"}));
}

INSTANTIATE_TEST_SUITE_P(OutputFile, RegularFile, ::testing::ValuesIn(doors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputFile, TheDescriptorWritesBlockingAndIsClosedOnExec) {
  const fs::path dir = scratch("flags");
  std::string why;
  const int fd = open_output_file((dir / "tree" / "out").string(), O_APPEND, why);
  ASSERT_GE(fd, 0) << why;
  EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_APPEND | O_ACCMODE), O_APPEND | O_WRONLY);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
}

// Two replacements under way at once never share a temporary: each
// publishes its own text whole (the last rename wins).
TEST(OutputFile, TwoReplacementsAtOnceEachUseTheirOwnTemporary) {
  const fs::path dir = scratch("two_writers");
  const std::string target = (dir / "tree" / "summary.csv").string();
  output_replacement a, b;
  std::string why;
  ASSERT_TRUE(begin_replacement(target, a, why)) << why;
  ASSERT_TRUE(begin_replacement(target, b, why)) << why;
  EXPECT_NE(a.tmp, b.tmp);
  ASSERT_TRUE(write_all(a.fd, "a,a,a\n"));
  ASSERT_TRUE(write_all(b.fd, "b,b\n"));
  ASSERT_TRUE(finish_replacement(b, why)) << why;
  EXPECT_EQ(text_of(target), "b,b\n");
  ASSERT_TRUE(finish_replacement(a, why)) << why;
  EXPECT_EQ(text_of(target), "a,a,a\n");
  EXPECT_EQ(names_in(dir / "tree"), std::set<std::string>{"summary.csv"});
}

TEST(OutputFile, AnAbandonedReplacementLeavesTheTargetAndNoTemporary) {
  const fs::path dir = scratch("abandoned");
  const std::string target = (dir / "tree" / "map.png").string();
  std::ofstream(target) << "earlier";
  output_replacement r;
  std::string why;
  ASSERT_TRUE(begin_replacement(target, r, why)) << why;
  ASSERT_TRUE(write_all(r.fd, "half"));
  abandon_replacement(r);
  EXPECT_EQ(text_of(target), "earlier");
  EXPECT_EQ(names_in(dir / "tree"), std::set<std::string>{"map.png"});
}

TEST(OutputFile, AFolderThatCannotBeWrittenIsSaidWithTheStep) {
  const fs::path dir = scratch("no_folder");
  std::string why;
  EXPECT_FALSE(replace_output_file((dir / "missing" / "f").string(), "x", why));
  EXPECT_EQ(why, "cannot create a temporary file beside it: No such file or directory");
  EXPECT_EQ(open_output_file((dir / "missing" / "f").string(), O_TRUNC, why), -1);
  EXPECT_EQ(why, "No such file or directory");
}

}  // namespace
