// korvel-import --each on its own: what --force may remove from an earlier
// tree (only what --each, korvel and korvel-batch write there, checked
// before anything is removed) and a table whose curves cannot be analysed
// alone. The tree run through korvel and korvel-batch is in e2e_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli_paths.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;

// A named imaging table of two pixels that decay as one diffusing species.
void write_pixels(const std::string& path) {
  std::string t = "lag_s\t0_0\t1_0\n";
  for (int i = 0; i < 30; ++i) {
    const double lag = 1e-6 * std::pow(1.4, i);
    char b[96];
    std::snprintf(b, sizeof b, "%.6g\t%.6g\t%.6g\n", lag, 0.05 / (1 + lag / 4e-4) + 0.0003 * std::sin(2.3 * i),
                  0.04 / (1 + lag / 8e-4) + 0.0003 * std::cos(1.7 * i));
    t += b;
  }
  std::ofstream(path) << t;
}

void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

// Every path below `dir` with the content of its files ("/" for a folder, "->" a link).
std::map<std::string, std::string> tree_of(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_symlink()) {
      m[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else {
      m[rel] = e.is_directory() ? "/" : read_all(e.path().string());
    }
  }
  return m;
}

// What korvel and korvel-batch leave in a tree of two run directories
// (data file px.dat).
void plant_program_outputs(const std::string& tree) {
  for (const char* run : {"0001", "0002"})
    for (const char* f : {"px.dat.RES", "px.dat.ERR", "px.dat.CLS", "px.dat.SPC", "result", "korvel.out",
                          "korvel.err", "korvel-batch.status", "px.dat.report/index.html",
                          "px.dat.report/summary.json", "px.dat.report/fit.svg", "px.dat.report/cycles.pdf"})
      put(tree + "/" + run + "/" + f, "program output\n");
  for (const char* f : {"batch-summary.csv", "map-tau.png", "map-tau.svg", "map-fraction.png", "map-fraction.svg",
                        "map-chi2.png", "map-chi2.svg", "map-answer-tau.png", "map-answer-tau.svg",
                        "map-answer-count.png", "map-answer-count.svg"})
    put(tree + "/" + f, "program output\n");
}

// The lock, the temporaries a killed writer leaves, and the Slurm folder.
void plant_leftovers(const std::string& tree) {
  for (const char* f : {"0001/px.dat.lock", "0001/px.dat.RES.a1B2c3", "0001/korvel-batch.status.tmp",
                        "0002/px.dat.report.tmp-Xy12Z9/fit.png", "batch-summary.csv.tmp",
                        ".korvel-batch-slurm/dirs.list", ".korvel-batch-slurm/task.sh",
                        ".korvel-batch-slurm/task-0.log", ".korvel-batch-slurm/task-12.log",
                        ".korvel-batch-slurm/sbatch.out", ".korvel-batch-slurm/squeue.err"})
    put(tree + "/" + f, "program output\n");
}

// A tree that holds something none of the programs writes: refused, that
// entry named, exit 2, and nothing removed (the programs' outputs beside
// it included).
TEST(EachForce, RefusesATreeWithAnythingTheProgramsDidNotWriteAndRemovesNothing) {
  const struct {
    const char* name;
    void (*add)(const std::string& tree);
    const char* named;  // in the message
  } cases[] = {
      {"notes_in_a_run_directory", [](const std::string& t) { put(t + "/0001/notes.txt", "mine\n"); },
       "holds 0001/notes.txt, which --each did not make"},
      {"map_prefixed_file", [](const std::string& t) { put(t + "/map-notes.txt", "mine\n"); },
       "holds map-notes.txt, which --each did not make"},
      {"copied_run_directory",
       [](const std::string& t) { fs::copy(t + "/0002", t + "/my-copy", fs::copy_options::recursive); },
       "holds my-copy/, which --each did not make"},
      {"analysis_in_a_copied_run_directory",
       [](const std::string& t) {
         fs::copy(t + "/0001", t + "/my-analysis", fs::copy_options::recursive);
         put(t + "/my-analysis/fit.py", "print(1)\n");
       },
       "holds my-analysis/, which --each did not make"},
      {"plain_folder", [](const std::string& t) { put(t + "/my-analysis/fit.py", "print(1)\n"); },
       "holds my-analysis/, which --each did not make"},
      {"file_in_the_report_folder", [](const std::string& t) { put(t + "/0001/px.dat.report/mine.png", "x"); },
       "holds 0001/px.dat.report/mine.png, which --each did not make"},
      {"backup_of_the_parameter_file", [](const std::string& t) { put(t + "/0002/datkorve.backup", "x"); },
       "holds 0002/datkorve.backup, which --each did not make"},
      {"numbered_folder_not_made_by_import", [](const std::string& t) { put(t + "/0003/data.txt", "x"); },
       "holds 0003/ (no README.txt of korvel-import listing its files)"},
      {"readme_listing_other_files",
       [](const std::string& t) {
         put(t + "/0002/README.txt", "korvel-import run directory\nFiles written by korvel-import: datkorve\n");
       },
       "holds 0002/ (no README.txt of korvel-import listing its files)"},
      {"link_in_place_of_an_output",
       [](const std::string& t) {
         fs::remove(t + "/0002/korvel.out");
         fs::create_symlink("../../elsewhere", t + "/0002/korvel.out");
       },
       "holds 0002/korvel.out (not a regular file)"},
      {"file_in_the_slurm_folder", [](const std::string& t) { put(t + "/.korvel-batch-slurm/notes.txt", "x"); },
       "holds .korvel-batch-slurm/notes.txt, which --each did not make"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = fresh_dir(std::string("each_refused_") + c.name);
    write_pixels(dir + "/px.tsv");
    ASSERT_EQ(run_in(dir, import_bin, "--each --out cells px.tsv").status, 0);
    plant_program_outputs(dir + "/cells");
    c.add(dir + "/cells");
    const std::map<std::string, std::string> before = tree_of(dir + "/cells");

    const command_result r = run_in(dir, import_bin, "--each --force --out cells px.tsv");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not replaced"), std::string::npos) << r.err;
    EXPECT_EQ(tree_of(dir + "/cells"), before);
    EXPECT_EQ(count_entries_starting(dir, ".cells."), 0);  // no temporary tree left behind
  }
}

// Every offending entry is named, not just the first.
TEST(EachForce, NamesEveryEntryItRefuses) {
  const std::string dir = fresh_dir("each_refused_all");
  write_pixels(dir + "/px.tsv");
  ASSERT_EQ(run_in(dir, import_bin, "--each --out cells px.tsv").status, 0);
  put(dir + "/cells/0001/notes.txt", "mine\n");
  put(dir + "/cells/map-notes.txt", "mine\n");
  const command_result r = run_in(dir, import_bin, "--each --force --out cells px.tsv");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("holds 0001/notes.txt, map-notes.txt, which"), std::string::npos) << r.err;
}

// What the programs wrote, temporaries included, is removed and listed; the
// new tree holds only what --each writes.
TEST(EachForce, ReplacesATreeHoldingOnlyTheProgramsOutputsAndListsWhatItRemoved) {
  const std::string dir = fresh_dir("each_replaced");
  write_pixels(dir + "/px.tsv");
  ASSERT_EQ(run_in(dir, import_bin, "--each --out cells px.tsv").status, 0);
  const std::map<std::string, std::string> fresh = tree_of(dir + "/cells");
  plant_program_outputs(dir + "/cells");
  plant_leftovers(dir + "/cells");

  const command_result r = run_in(dir, import_bin, "--each --force --out cells px.tsv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("--force: removed from cells/ what an earlier --each, korvel and korvel-batch wrote there: "
                       ".korvel-batch-slurm/, batch-summary.csv, batch-summary.csv.tmp, curves.csv, map-answer-count.png, "
                       "map-answer-count.svg, map-answer-tau.png, map-answer-tau.svg, map-chi2.png, "
                       "map-chi2.svg, map-fraction.png, map-fraction.svg, map-tau.png, map-tau.svg; 2 run "
                       "directories (0001 to 0002) with README.txt, datkorve, korvel-batch.status, "
                       "korvel-batch.status.tmp, korvel-run.txt, korvel.err, korvel.out, px.dat, px.dat.CLS, "
                       "px.dat.ERR, px.dat.RES, px.dat.RES.a1B2c3, px.dat.SPC, px.dat.lock, px.dat.report.tmp-Xy12Z9/, "
                       "px.dat.report/, result\n"),
            std::string::npos)
      << r.out;
  std::map<std::string, std::string> now = tree_of(dir + "/cells");
  EXPECT_EQ(now.size(), fresh.size());
  for (const auto& [path, text] : fresh) EXPECT_EQ(now.count(path), 1u) << path;
  EXPECT_EQ(count_entries_starting(dir, ".cells."), 0);
}

// No curve that can be analysed alone: exit 2 with the reason, as --out
// gives, and no tree.
TEST(EachForce, NothingUsableIsRefusedAsWithOut) {
  const std::string dir = fresh_dir("each_nothing_usable");
  std::string t = "lag_s\t0_0\t1_0\n";
  for (int i = 0; i < 10; ++i) t += std::to_string(1e-6 * (i + 1)) + "\t0\t0\n";
  put(dir + "/dead.tsv", t);
  const command_result one = run_in(dir, import_bin, "--out run1 dead.tsv");
  EXPECT_EQ(one.status, 2);
  const command_result each = run_in(dir, import_bin, "--each --out cells dead.tsv");
  EXPECT_EQ(each.status, 2) << each.out;
  EXPECT_NE(each.err.find("cells: no run directory: none of the 2 curves chosen can be analysed alone (0_0 of "
                          "dead.tsv: "),
            std::string::npos)
      << each.err;
  EXPECT_NE(each.err.find("; and 1 more); nothing written"), std::string::npos) << each.err;
  EXPECT_FALSE(path_exists(dir + "/cells"));
  EXPECT_EQ(count_entries_starting(dir, ".cells."), 0);
}

// -j: the curves planned and written on several workers give the tree and
// the console output of one process, byte for byte (the command line that
// README.txt records apart, which names -j), with more workers than curves
// too, a dead pixel among them (skipped, in its place in curves.csv and in
// the console's list) and curves whose triplet term is fitted.
TEST(EachJobs, SeveralWorkersWriteWhatOneProcessWrites) {
  const std::string dir = fresh_dir("each_jobs");
  std::string t = "lag_s";
  const int pixels = 11, dead = 6;
  for (int p = 0; p < pixels; ++p) t += "\t" + std::to_string(p % 4) + "_" + std::to_string(p / 4);
  t += "\n";
  for (int i = 0; i < 48; ++i) {
    const double lag = 1e-6 * std::pow(1.3, i);
    char b[64];
    std::snprintf(b, sizeof b, "%.6g", lag);
    t += b;
    for (int p = 0; p < pixels; ++p) {
      const double tau = 1e-4 * (1 + 0.3 * p), r = lag / tau;
      const double g = (0.05 + 0.004 * p) / ((1 + r) * std::sqrt(1 + 0.04 * r)) * (0.8 + 0.2 * std::exp(-lag / 3e-6));
      std::snprintf(b, sizeof b, "\t%.6g", p == dead ? 0.0 : g + 0.0004 * std::sin(2.3 * i + p));
      t += b;
    }
    t += "\n";
  }
  put(dir + "/pixels.tsv", t);
  const auto without_command = [](std::map<std::string, std::string> tree) {
    for (auto& [path, text] : tree) {
      if (path.size() < 10 || path.compare(path.size() - 10, 10, "README.txt") != 0) continue;
      const std::size_t at = text.find("Made by: ");
      EXPECT_NE(at, std::string::npos) << path;
      if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
    }
    return tree;
  };
  const command_result one = run_in(dir + "/one", import_bin, "--each -j 1 --out cells ../pixels.tsv");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE((one.out + one.err).find("2_1 of ../pixels.tsv: "), std::string::npos) << "the dead pixel is skipped: " << one.err;
  const auto want = without_command(tree_of(dir + "/one/cells"));
  ASSERT_EQ(want.count("0007"), 0u) << "the dead pixel has no directory";
  ASSERT_EQ(want.count("0011"), 1u);
  EXPECT_NE(want.at("0001/README.txt").find("supports a triplet term"), std::string::npos);
  for (const char* jobs : {"2", "3", "8", "64"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::string here = dir + "/j" + jobs;
    const command_result many = run_in(here, import_bin, std::string("--each -j ") + jobs + " --out cells ../pixels.tsv");
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(without_command(tree_of(here + "/cells")), want);
    EXPECT_EQ(count_entries_starting(here, ".cells."), 0);
  }
  // Without -j: the online cores, the same tree.
  const command_result cores = run_in(dir + "/cores", import_bin, "--each --out cells ../pixels.tsv");
  ASSERT_EQ(cores.status, 0) << cores.err;
  EXPECT_EQ(without_command(tree_of(dir + "/cores/cells")), want);
}

TEST(EachJobs, ABadCountIsRefused) {
  const std::string dir = fresh_dir("each_jobs_bad");
  write_pixels(dir + "/px.tsv");
  for (const char* bad : {"0", "-1", "x", "2.5"}) {
    const command_result r = run_in(dir, import_bin, std::string("--each -j ") + bad + " --out cells px.tsv");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("expected a number of curves >= 1"), std::string::npos) << r.err;
  }
}

}  // namespace
