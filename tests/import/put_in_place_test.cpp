// put_in_place: a finished directory takes its target's place as a whole;
// an existing target is replaced only through an old sibling, and comes back
// when the new one cannot take its place.
#include "import/put_in_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "import/text_file.h"

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
  const fs::path d = fs::path(IMPORT_SCRATCH_DIR) / ("put_in_place_" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int entries(const fs::path& d) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(d)) ++n;
  return n;
}

TEST(PutInPlace, ANewTargetTakesTheFinishedDirectory) {
  const fs::path d = scratch("new");
  const fs::path target = d / "run1";
  const fs::path tmp = make_sibling(target, "korvel-import");
  EXPECT_EQ(tmp.filename().string().rfind(".run1.korvel-import-", 0), 0u) << tmp;
  write(tmp / "datkorve", "new\n");
  put_in_place(tmp, target, fs::path(), "run1");
  EXPECT_EQ(read(target / "datkorve"), "new\n");
  EXPECT_EQ(entries(d), 1);  // no sibling left
}

// Without an old sibling an existing target is never replaced: the
// directory that appeared while the new one was written stays as it was.
TEST(PutInPlace, ATargetThatAppearedMeanwhileIsRefusedAndKept) {
  const fs::path d = scratch("appeared");
  const fs::path target = d / "run1";
  const fs::path tmp = make_sibling(target, "korvel-import");
  write(tmp / "datkorve", "new\n");
  fs::create_directories(target);
  write(target / "notes.txt", "keep me\n");
  try {
    put_in_place(tmp, target, fs::path(), "run1");
    ADD_FAILURE() << "not refused";
  } catch (const import_error& e) {
    EXPECT_EQ(e.what_expected, "appeared while it was being written; not replaced");
  }
  EXPECT_EQ(read(target / "notes.txt"), "keep me\n");
  EXPECT_EQ(read(tmp / "datkorve"), "new\n");  // the caller removes it
}

TEST(PutInPlace, AnExistingTargetMovesToTheOldSibling) {
  const fs::path d = scratch("replace");
  const fs::path target = d / "run1";
  fs::create_directories(target);
  write(target / "datkorve", "old\n");
  const fs::path tmp = make_sibling(target, "korvel-import");
  write(tmp / "datkorve", "new\n");
  const fs::path old = make_sibling(target, "old");
  put_in_place(tmp, target, old, "run1");
  EXPECT_EQ(read(target / "datkorve"), "new\n");
  EXPECT_EQ(read(old / "datkorve"), "old\n");
  EXPECT_FALSE(fs::exists(tmp));
}

// When the new directory cannot take the target's place, the old one is put
// back: the user never finds the target missing.
TEST(PutInPlace, TheOldTargetComesBackWhenTheNewOneCannotTakeItsPlace) {
  const fs::path d = scratch("roll_back");
  const fs::path target = d / "run1";
  fs::create_directories(target);
  write(target / "datkorve", "old\n");
  const fs::path tmp = d / ".run1.korvel-import-gone";  // never made: its rename fails
  const fs::path old = make_sibling(target, "old");
  EXPECT_THROW(put_in_place(tmp, target, old, "run1"), fs::filesystem_error);
  EXPECT_EQ(read(target / "datkorve"), "old\n");
  EXPECT_FALSE(fs::exists(old));
}

TEST(CheckedParent, TheParentOfANewDirectoryOrARefusal) {
  const fs::path d = scratch("parent");
  EXPECT_EQ(checked_parent("run1", "run1"), fs::path("."));
  EXPECT_EQ(checked_parent(d / "run1", "run1"), d);
  const struct {
    std::string target;
    std::string said;
  } refused[] = {
      {"", "expected the name of a new directory, not ''"},
      {".", "expected the name of a new directory, not '.'"},
      {"a/..", "expected the name of a new directory, not 'a/..'"},
      {"run1/", "expected the name of a new directory, not 'run1/'"},
      {(d / "missing" / "run1").string(), "the parent directory " + (d / "missing").string() + " does not exist"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.target);
    try {
      checked_parent(c.target, c.target);
      ADD_FAILURE() << "not refused";
    } catch (const import_error& e) {
      EXPECT_EQ(e.file, c.target);
      EXPECT_EQ(e.what_expected, c.said);
    }
  }
}

}  // namespace
