// write_run_dir: writes a run directory, all or nothing.
//
// The directory holds
//   datkorve   the parameter file, a comment-free token stream in the
//              analysis's field order, one group per line
//   DATAFILE   plan.jx sets of plan.np rows "t G sd" one after another, t in
//              plan.unit, G with baseline 0
//   README.txt what was read, every choice and its reason (plan.report), and
//              how to run; its first line marks the directory as made here,
//              its second names the four files written
//   korvel-run.txt  "time_unit=UNIT\n", plan.unit, for korvel's report, a
//              line "triplet=STATE" (plan.triplet_state: the term fixed in
//              datkorve; left off though it improves the fit, or because it
//              does not; not tested) for korvel's
//              species count, a line "count_rate_trace=NAME" per count-rate
//              trace, and with
//              several sets a line "set_label=K TEXT" per set (the curve it
//              holds, "AC repetition 4", for the report's legends)
//   countrate-K.txt  the count-rate trace of set K, for a set correlated from
//              photons (trace_text in photon_curves.h)
// It is built in a temporary sibling directory (".NAME.korvel-import-XXXXXX"
// beside NAME) and renamed into place at the end, so a failure leaves no
// partial directory behind. An existing `dir` is replaced only with `force`,
// and only when it is empty or holds nothing but the files an earlier
// korvel-import wrote there (named by its README.txt), and no input file.
// Those files are removed one by one, and returned (for the console).
//   plan          in  the plan (plan_run)
//   dir           in  the directory to create
//   command_line  in  the command as typed, for README.txt
//   inputs        in  the input files, which must not lie inside `dir`
// Refuses (import_error, exit 2): `dir` exists (without force, or not made
// here, or not a directory, or holding other files, which are named), its
// parent does not exist, an input inside it.
// Throws std::runtime_error (exit 1) when writing fails; the temporary
// directory is removed first.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "import/plan_run.h"

std::vector<std::string> write_run_dir(const run_plan& plan, const std::string& dir, bool force,
                                       const std::string& command_line, const std::vector<std::string>& inputs);

// The files' texts, for tests and for the writer.
std::string datkorve_text(const run_plan& plan);
std::string datafile_text(const run_plan& plan);
std::string readme_text(const run_plan& plan, const std::string& command_line);
std::string run_record_text(const run_plan& plan);
// Per set, the name of its count-rate trace file; "" for a set without one.
std::vector<std::string> trace_files(const run_plan& plan);

// The names README.txt of `dir` records as written by korvel-import (its
// line "Files written by korvel-import: ..."); false when `dir` holds no
// README.txt of ours.
bool written_here(const std::filesystem::path& dir, std::vector<std::string>& names);

// The first ten of `names`, comma-separated, and how many more: for messages.
std::string name_list(const std::vector<std::string>& names);

extern const char* const run_dir_marker;  // first line of README.txt
extern const char* const written_prefix;  // starts its second line, which names the files written
