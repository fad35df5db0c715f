// korvel-import as a user runs it: --list, the command line and its
// refusals, and the run directory it writes: never replaced without
// --force, and with it only what an earlier korvel-import wrote there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_paths.h"
#include "run_command.h"

namespace {

// Two formats are listed in one call, which must succeed and leave the scratch directory empty.
// --out is not given, although without --list that is a refusal, as the last row of the next test
// shows.
TEST(List, ShowsWhatEachFileHoldsAndWritesNothing) {
  const std::string dir = fresh_dir("list");
  const command_result r =
      run_in(dir, import_bin,
             "--list " + sh(sample("alv-asc/ALV-7004USB_ac01_cc01_10.ASC")) + " " +
                 sh(sample("correlator-sin/Correlator.com_Integer-Mode.SIN")));
  ASSERT_EQ(r.status, 0) << r.err;
  // The parts of both files are looked up in one output and in no order, so a match does not say
  // which file's table it came from.
  for (const char* part : {"ALV .ASC", "AC0", "AC1", "CC0-1", "CC1-0", "215", "25 ns..12.58 s", "+1.21e-04",
                           "Correlator.com .SIN", "CC2-3", "239/272", "few counts: not taken by default"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  EXPECT_EQ(count_entries_starting(dir, ""), 0);
}

TEST(CommandLine, BadOptionsAreRefusedWithTheUsageLine) {
  const std::string dir = fresh_dir("options");
  for (const char* args : {"", "--out x", "--bogus a.ASC", "--unit h --out x a.ASC", "--sd -1 --out x a.ASC",
                           "--first 0 --out x a.ASC", "a.ASC"}) {
    const command_result r = run_in(dir, import_bin, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: korvel-import"), std::string::npos) << args;
  }
  const command_result h = run_in(dir, import_bin, "--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("korvel-import --out run1 my.ASC && cd run1 && korvel --batch --report\n"), std::string::npos);
}

// A run directory's name goes to the terminal: a control character in it is
// shown escaped, and the command to paste names the directory bash would cd to.
TEST(RunDirectory, ANameWithAControlCharacterIsShownEscaped) {
  const std::string dir = fresh_dir("control_name");
  const std::string in = sh(fixture("generic_good.tsv"));
  const command_result r = run_in(dir, import_bin, "--out \"$(printf 'run\\033[2J')\" " + in);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/run\033[2J"));
  EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cd $'run\\x1b[2J' && korvel --batch --report\n"), std::string::npos) << r.out;
}

TEST(RunDirectory, NeverOverwrittenWithoutForceAndOnlyOursWithIt) {
  const std::string dir = fresh_dir("force");
  const std::string in = sh(fixture("generic_good.tsv"));
  ASSERT_EQ(run_in(dir, import_bin, "--out run1 " + in).status, 0);
  // Kept as the reference for two opposite checks: equal after the refused import, different after
  // the forced one.
  const std::string first = read_all(dir + "/run1/datkorve");

  // Exists: refused, untouched.
  command_result r = run_in(dir, import_bin, "--curves 1 --sd typed --out run1 " + in);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("already exists"), std::string::npos);
  // The refused command asked for --sd typed, which the forced run below shows to change datkorve,
  // so equal text means nothing was rewritten.
  EXPECT_EQ(read_all(dir + "/run1/datkorve"), first);

  // --force replaces a directory this command made.
  r = run_in(dir, import_bin, "--force --sd typed --out run1 " + in);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_all(dir + "/run1/datkorve"), first);

  // ... but not someone else's directory, nor one that holds an input.
  std::filesystem::create_directories(dir + "/mine");
  std::ofstream(dir + "/mine/notes.txt") << "keep me\n";
  r = run_in(dir, import_bin, "--force --out mine " + in);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not a run directory made by korvel-import"), std::string::npos);
  EXPECT_EQ(read_all(dir + "/mine/notes.txt"), "keep me\n");
  // The input now lies inside the directory to be replaced, so replacing it would delete the file
  // being imported. It is also a file korvel-import did not write there, but the message about the
  // input must be the one given.
  std::filesystem::copy_file(fixture("generic_good.tsv"), dir + "/run1/input.tsv");
  r = run_in(dir, import_bin, "--force --out run1 run1/input.tsv");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("holds the input file"), std::string::npos);
  EXPECT_TRUE(path_exists(dir + "/run1/input.tsv"));
  // Neither the replacements nor the refusals may leave an entry beside the target whose name is a
  // dot, the target's name and another dot.
  EXPECT_EQ(count_entries_starting(dir, ".run1."), 0);
  EXPECT_EQ(count_entries_starting(dir, ".mine."), 0);
}

// --force removes what an earlier korvel-import wrote, and nothing else: a
// directory that holds anything more (a run's results, the user's files)
// is refused with those names, and left as it was.
TEST(RunDirectory, ForceRemovesOnlyWhatAnEarlierImportWrote) {
  namespace fs = std::filesystem;
  const std::string in = sh(fixture("generic_good.tsv"));
  // Each row describes run1 as it stands before one forced import, and how that import must end. A
  // row with status 2 must leave run1 unchanged.
  const struct {
    const char* name;
    std::vector<const char*> add;  // files put into run1 after the first import ("x/" a directory)
    bool first_import;             // run1 made by korvel-import (else an empty directory)
    bool old_readme;               // README.txt of an earlier kind: the marker line, no list of files
    int status;
    const char* said;              // console (status 0) or message (status 2)
  } cases[] = {
      {"earlier_import_only", {}, true, false, 0,
       "--force: removed from run1/ what an earlier korvel-import wrote there: datkorve, generic_good.dat, README.txt, korvel-run.txt"},
      {"empty_directory", {}, false, false, 0, "Wrote run1/"},
      {"results_of_a_run", {"generic_good.dat.RES", "result", "screens/"}, true, false, 2,
       "run1: holds files korvel-import did not write there: generic_good.dat.RES, result, screens/; not replaced"},
      {"users_own_file", {"notes.txt"}, true, false, 2, "did not write there: notes.txt; not replaced"},
      {"readme_without_the_list", {}, true, true, 2, "no README.txt of it listing its files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = fresh_dir(std::string("force_") + c.name);
    const std::string run = dir + "/run1";
    if (c.first_import) {
      ASSERT_EQ(run_in(dir, import_bin, "--out run1 " + in).status, 0);
    } else {
      // An empty directory carries no sign of an earlier import, yet it is accepted, as nothing in
      // it can be lost.
      fs::create_directories(run);
    }
    for (const char* f : c.add) {
      const std::string n = f;
      // A trailing slash asks for a directory with one file in it. For "screens/" that is
      // screens/screen1.png, while the expected message names only the directory.
      if (n.back() == '/') {
        fs::create_directories(run + "/" + n);
        std::ofstream(run + "/" + n + "screen1.png") << "x";
      } else {
        std::ofstream(run + "/" + n) << "keep me\n";
      }
    }
    // Opening the stream truncates the README the first import wrote, so its list of files is gone
    // but its first line stays. This has to follow that import.
    if (c.old_readme) std::ofstream(run + "/README.txt") << "korvel-import run directory\n\nMade by: ...\n";
    // Taken once the setup is complete. The listing is recursive, so a file lost from a
    // subdirectory shows too, and sorted because directory iteration has no fixed order.
    std::vector<std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(run)) before.push_back(e.path().string());
    std::sort(before.begin(), before.end());

    const command_result r = run_in(dir, import_bin, "--force --sd typed --out run1 " + in);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Success is reported on standard output and a refusal on standard error, so the text must be
    // on the right stream.
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
    std::vector<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(run)) after.push_back(e.path().string());
    std::sort(after.begin(), after.end());
    if (c.status == 0) {
      // The whole list is compared, so a stray file fails as well as a missing one. README.txt
      // comes first because capitals sort before small letters.
      EXPECT_EQ(after, (std::vector<std::string>{run + "/README.txt", run + "/datkorve", run + "/generic_good.dat",
                                                 run + "/korvel-run.txt"}));
      // The first import ran without --force, so this line proves that the README is the new one
      // and not a survivor with the same name.
      EXPECT_NE(read_all(run + "/README.txt").find("Made by: korvel-import --force --sd typed"), std::string::npos);
    } else {
      // Equal lists show that no name appeared or vanished; the contents of the added files are
      // compared next.
      EXPECT_EQ(after, before);
      for (const char* f : c.add) {
        // A directory cannot be read as text; the file inside it is covered by the list above.
        if (std::string(f).back() != '/') {
          EXPECT_EQ(read_all(run + "/" + f), "keep me\n");
        }
      }
    }
    EXPECT_EQ(count_entries_starting(dir, ".run1."), 0);
  }
}

TEST(RunDirectory, ReadmeAndConsoleGiveTheReasonsTheParameterFileCannotHold) {
  const std::string dir = fresh_dir("readme");
  const std::string file = sh(sample("alv-asc/ALV-7004USB_ac01_cc01_10.ASC"));
  const command_result r = run_in(dir, import_bin, "--out run1 " + file);
  ASSERT_EQ(r.status, 0) << r.err;
  const command_result v = run_in(dir, import_bin, "--verbose --out run2 " + file);
  ASSERT_EQ(v.status, 0) << v.err;
  const std::string readme = read_all(dir + "/run1/README.txt");
  for (const char* part : {"korvel-import run directory", "dead-time dip", "afterpulsing", "estimated from the curve",
                           "do not belong in one run", "Kept: group", "kstr = 0.2", "chi_up = 1", "t in ns"}) {
    EXPECT_NE(readme.find(part), std::string::npos) << part;
    EXPECT_NE(v.out.find(part == std::string("korvel-import run directory") ? "Wrote run2/" : part),
              std::string::npos)
        << part;
  }
  // By default the console is short: what was read, the sets, the curves
  // left out, the window, the triplet term, and where the reasons are.
  for (const char* part : {"Read ", "Sets: ", "Curves left out", "Kept: group", "Window: rows", "Triplet: ",
                           "Every choice and its reason: README.txt", "Wrote run1/"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  EXPECT_EQ(r.out.find("kstr = 0.2"), std::string::npos) << r.out;
  EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 14) << r.out;
  // Both name the one command whose answer a user quotes.
  const std::string last = "\nRun the analysis: cd run1 && korvel --batch --report\n";
  EXPECT_TRUE(r.out.size() >= last.size() && r.out.compare(r.out.size() - last.size(), last.size(), last) == 0)
      << r.out;
  EXPECT_NE(readme.find("Run the analysis here:\n  korvel --batch --report\n"), std::string::npos);
  // The parameter file itself holds numbers and the file name only.
  for (char c : read_all(dir + "/run1/datkorve"))
    EXPECT_TRUE((c >= '0' && c <= '9') || std::string(" \n.-+eE_").find(c) != std::string::npos ||
                std::string("ALV-7004USB_ac01_cc01_10.dat").find(c) != std::string::npos)
        << c;
}

// --name never gives the data file a name that one of the programs writes
// into a run directory or a tree: it would be overwritten (korvel-run.txt
// by korvel-import itself, korvel.out by korvel-batch) or refused later.
TEST(RunDirectory, DataFileNamesThatTheProgramsWriteAreRefused) {
  const std::string dir = fresh_dir("reserved_names");
  const std::string in = sh(fixture("generic_good.tsv"));
  const struct {
    const char* name;
    const char* writer;
  } reserved[] = {
      {"datkorve", "korvel-import"},
      {"README.txt", "korvel-import"},
      {"korvel-run.txt", "korvel-import"},
      {"curves.csv", "korvel-import"},
      {"result", "korvel"},
      {"korvel.out", "korvel-batch"},
      {"korvel.err", "korvel-batch"},
      {"korvel-batch.status", "korvel-batch"},
      {"korvel-batch.status.tmp", "korvel-batch"},
      {"batch-summary.csv", "korvel-batch"},
      {"map-tau.png", "korvel-batch"},
      {"map-chi2.svg", "korvel-batch"},
      {".korvel-batch-slurm", "korvel-batch"},
  };
  for (const auto& c : reserved) {
    SCOPED_TRACE(c.name);
    const command_result r = run_in(dir, import_bin, std::string("--name ") + c.name + " --out run1 " + in);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(std::string("--name: '") + c.name + "': the name of a file that " + c.writer +
                         " writes into a run directory or a tree of them; expected another name for the data file"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(path_exists(dir + "/run1"));
  }
  // Names beside them are the user's to choose.
  for (const char* ok : {"korvel-run.dat", "result.dat", "map-notes.txt", "curves.csv.dat"}) {
    SCOPED_TRACE(ok);
    const command_result r = run_in(dir, import_bin, std::string("--force --name ") + ok + " --out run1 " + in);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(path_exists(dir + "/run1/" + ok));
    std::filesystem::remove_all(dir + "/run1");
  }
}

}  // namespace
