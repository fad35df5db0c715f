// output_names: which entries of a run directory, a tree, a report folder
// and the Slurm folder are the programs' own, and the names a data file may
// not have. The whole table against what korvel and korvel-batch really
// write is e2e_test.cpp's tree replaced by --force.
#include <gtest/gtest.h>

#include <string>

#include "batch/batch_locks.h"
#include "batch/run_status.h"
#include "import/datafile_name.h"
#include "import/output_names.h"
#include "report/figure_style.h"

namespace {

TEST(OutputNames, TheProgramsEntriesAndNothingBeside) {
  const struct {
    const char* name;
    bool folder;
    output_place place;
    bool ours;
  } cases[] = {
      {"px.dat", false, in_run_dir, true},
      {"px.dat.RES", false, in_run_dir, true},
      {"px.dat.RES.a1B2c3", false, in_run_dir, true},   // replace_file's temporary
      {"px.dat.RES.a1B2c", false, in_run_dir, false},   // not mkstemp's six
      {"px.dat.RES.a1B2c-", false, in_run_dir, false},
      {"px.dat.report", true, in_run_dir, true},
      {"px.dat.report", false, in_run_dir, false},      // a file where the folder goes
      {"px.dat.report.tmp-Xy12Z9", true, in_run_dir, true},
      {"px.dat.lock", false, in_run_dir, true},
      {"py.dat.RES", false, in_run_dir, false},         // another data file's result
      {"datkorve", false, in_run_dir, true},
      {"datkorve.backup", false, in_run_dir, false},    // datkorve is written whole, never through a temporary
      {"datkorve.tmp", false, in_run_dir, false},
      {"korvel-batch.status.tmp", false, in_run_dir, true},
      {"korvel.out.a1B2c3", false, in_run_dir, true},   // a finished run's console, cut through a temporary
      {"korvel.err.tmp", false, in_run_dir, false},
      {"notes.txt", false, in_run_dir, false},
      {"curves.csv", false, in_run_dir, false},         // the tree's, not a run directory's
      {"curves.csv", false, in_tree, true},
      {"batch-summary.csv", false, in_run_dir, true},   // korvel-batch given one run directory
      {"map-tau.png", false, in_tree, true},
      {"map-notes.txt", false, in_tree, false},
      {"map-tau.pdf", false, in_tree, false},
      {"px.dat", false, in_tree, false},
      {".korvel-batch-slurm", true, in_tree, true},
      {"index.html", false, in_report, true},
      {"index.html", false, in_run_dir, false},
      {"mine.png", false, in_report, false},
      {"task-0.log", false, in_slurm_work, true},
      {"task-917.log", false, in_slurm_work, true},
      {"task-.log", false, in_slurm_work, false},
      {"task-1a.log", false, in_slurm_work, false},
      {"task.sh", false, in_slurm_work, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(program_output(c.name, c.folder, c.place, "px.dat") != nullptr, c.ours)
        << c.name << (c.folder ? "/" : "") << " at " << c.place;
  EXPECT_EQ(program_output("px.dat", false, in_run_dir, ""), nullptr);  // no data file, no "@"
}

// The names the writers define where a header holds them.
TEST(OutputNames, HoldTheNamesTheWritersDefine) {
  for (const char* n : {status_file_name, out_file_name, err_file_name, tree_lock_name})
    EXPECT_NE(program_output(n, false, in_run_dir, "px.dat"), nullptr) << n;
  EXPECT_NE(program_output(tree_lock_name, false, in_tree, ""), nullptr);
  for (const char* fig : {"fit", "distribution", "cycles", "countrate"})
    for (const figure_size& z : figure_sizes)
      for (const figure_format& f : figure_formats)
        EXPECT_NE(program_output(std::string(fig) + z.suffix + f.ext, false, in_report, ""), nullptr)
            << fig << z.suffix << f.ext;
}

TEST(OutputNames, ReadmeListsImportsFilesAndGivesBackTheDataFile) {
  EXPECT_EQ(import_run_files("px.dat"), (std::vector<std::string>{"datkorve", "px.dat", "README.txt", "korvel-run.txt"}));
  std::string df;
  EXPECT_TRUE(datafile_of_listed({"datkorve", "px.dat", "README.txt", "korvel-run.txt"}, df));
  EXPECT_EQ(df, "px.dat");
  EXPECT_FALSE(datafile_of_listed({"datkorve", "px.dat", "README.txt"}, df));
  EXPECT_FALSE(datafile_of_listed({"datkorve", "../px.dat", "README.txt", "korvel-run.txt"}, df));
  EXPECT_FALSE(datafile_of_listed({"datkorve", "px.dat", "notes.txt", "korvel-run.txt"}, df));
  // A run of photon sets lists their count-rate traces after the four.
  EXPECT_TRUE(datafile_of_listed({"datkorve", "px.dat", "README.txt", "korvel-run.txt", "countrate-1.txt", "countrate-12.txt"}, df));
  for (const char* tail : {"countrate-.txt", "countrate-1.txt.bak", "notes.txt"})
    EXPECT_FALSE(datafile_of_listed({"datkorve", "px.dat", "README.txt", "korvel-run.txt", tail}, df)) << tail;
  EXPECT_EQ(writer_of_reserved("countrate-3.txt"), "korvel-import");
  for (const char* n : {"0001", "0042", "12345"}) EXPECT_TRUE(each_dir_name(n)) << n;
  for (const char* n : {"001", "0001a", "my-copy", ""}) EXPECT_FALSE(each_dir_name(n)) << n;
}

TEST(OutputNames, ADataFileNameThatAProgramWritesIsRefused) {
  for (const char* n : {"korvel-run.txt", "korvel.out", "korvel-batch.status", "result", "curves.csv",
                        "map-fraction.svg", "result.Ab12cD"})
    EXPECT_NE(datafile_name_problem(n), "") << n;
  for (const char* n : {"px.dat", "korvel.dat", "px.RES", "task.sh", "index.html"})
    EXPECT_EQ(datafile_name_problem(n), "") << n;
}

}  // namespace
