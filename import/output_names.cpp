#include "import/output_names.h"

#include <cctype>

namespace {

constexpr unsigned run_or_tree = in_run_dir | in_tree;

bool all_digits(const std::string& s, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool alnum_tail(const std::string& s, std::size_t from, std::size_t count) {
  if (s.size() != from + count) return false;
  for (std::size_t i = from; i < s.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// `entry` is `pattern` with "@" as `datafile` and "#" as digits.
bool matches(const std::string& pattern, const std::string& entry, const std::string& datafile) {
  std::string p = pattern;
  const std::size_t at = p.find('@');
  if (at != std::string::npos) {
    if (datafile.empty()) return false;
    p.replace(at, 1, datafile);
  }
  const std::size_t hash = p.find('#');
  if (hash == std::string::npos) return entry == p;
  const std::string tail = p.substr(hash + 1);
  return entry.size() > p.size() - 1 && entry.compare(0, hash, p, 0, hash) == 0 &&
         entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0 &&
         all_digits(entry, hash, entry.size() - tail.size());
}

// `entry` is `pattern` itself, or a temporary its writer leaves on a kill.
bool matches_or_temporary(const output_name& o, const std::string& entry, const std::string& datafile) {
  if (matches(o.name, entry, datafile)) return true;
  if (!o.temporary) return false;
  const bool folder = o.folder_of != 0;
  constexpr std::size_t letters = 6;  // mkstemp's and mkdtemp's XXXXXX
  const std::size_t dot = entry.rfind(folder ? ".tmp-" : ".");
  if (dot == std::string::npos || !matches(o.name, entry.substr(0, dot), datafile)) return false;
  if (folder) return alnum_tail(entry, dot + 5, letters);
  return entry.compare(dot, std::string::npos, ".tmp") == 0 || alnum_tail(entry, dot + 1, letters);
}

}  // namespace

// Kept in the order of the writers; the names are theirs (run/, batch/,
// report/), which the test that replaces a full tree checks.
const output_name output_names[] = {
    // korvel-import (write_run_dir, each_run_dirs); README.txt names the first four.
    {"datkorve", in_run_dir, "korvel-import", 0, false},
    {"@", in_run_dir, "korvel-import", 0, false},
    {"README.txt", in_run_dir, "korvel-import", 0, false},
    {"korvel-run.txt", in_run_dir, "korvel-import", 0, false},
    {"countrate-#.txt", in_run_dir, "korvel-import", 0, false},  // a set correlated from photons
    {"curves.csv", in_tree, "korvel-import", 0, false},
    // korvel: the result, the progress file, the statistics, the lock, the report.
    {"@.RES", in_run_dir, "korvel", 0, true},
    {"result", in_run_dir, "korvel", 0, true},
    {"@.ERR", in_run_dir, "korvel", 0, true},
    {"@.CLS", in_run_dir, "korvel", 0, true},
    {"@.SPC", in_run_dir, "korvel", 0, true},
    {"@.lock", in_run_dir, "korvel", 0, false},
    {"@.report", in_run_dir, "korvel", in_report, true},
    {"distribution.csv", in_report, "korvel", 0, false},
    {"fit.csv", in_report, "korvel", 0, false},
    {"cycles.csv", in_report, "korvel", 0, false},
    {"peaks.csv", in_report, "korvel", 0, false},
    {"summary.json", in_report, "korvel", 0, false},
    {"fit.svg", in_report, "korvel", 0, false},
    {"fit.png", in_report, "korvel", 0, false},
    {"fit.pdf", in_report, "korvel", 0, false},
    {"fit-1col.svg", in_report, "korvel", 0, false},
    {"fit-1col.png", in_report, "korvel", 0, false},
    {"fit-1col.pdf", in_report, "korvel", 0, false},
    {"distribution.svg", in_report, "korvel", 0, false},
    {"distribution.png", in_report, "korvel", 0, false},
    {"distribution.pdf", in_report, "korvel", 0, false},
    {"distribution-1col.svg", in_report, "korvel", 0, false},
    {"distribution-1col.png", in_report, "korvel", 0, false},
    {"distribution-1col.pdf", in_report, "korvel", 0, false},
    {"cycles.svg", in_report, "korvel", 0, false},
    {"cycles.png", in_report, "korvel", 0, false},
    {"cycles.pdf", in_report, "korvel", 0, false},
    {"cycles-1col.svg", in_report, "korvel", 0, false},
    {"cycles-1col.png", in_report, "korvel", 0, false},
    {"cycles-1col.pdf", in_report, "korvel", 0, false},
    {"countrate.svg", in_report, "korvel", 0, false},
    {"countrate.png", in_report, "korvel", 0, false},
    {"countrate.pdf", in_report, "korvel", 0, false},
    {"countrate-1col.svg", in_report, "korvel", 0, false},
    {"countrate-1col.png", in_report, "korvel", 0, false},
    {"countrate-1col.pdf", in_report, "korvel", 0, false},
    {"index.html", in_report, "korvel", 0, false},
    // korvel-batch: a run's console and record; the summary, the maps and
    // the Slurm folder in the first DIR it is given.
    {"korvel.out", in_run_dir, "korvel-batch", 0, true},  // a finished run's is cut through a temporary
    {"korvel.err", in_run_dir, "korvel-batch", 0, false},
    {"korvel-batch.status", in_run_dir, "korvel-batch", 0, true},
    {"korvel-batch.lock", run_or_tree, "korvel-batch", 0, false},  // a killed driver's stays behind
    {"batch-summary.csv", run_or_tree, "korvel-batch", 0, true},
    {"map-tau.png", run_or_tree, "korvel-batch", 0, true},
    {"map-tau.svg", run_or_tree, "korvel-batch", 0, true},
    {"map-fraction.png", run_or_tree, "korvel-batch", 0, true},
    {"map-fraction.svg", run_or_tree, "korvel-batch", 0, true},
    {"map-chi2.png", run_or_tree, "korvel-batch", 0, true},
    {"map-chi2.svg", run_or_tree, "korvel-batch", 0, true},
    {"map-answer-tau.png", run_or_tree, "korvel-batch", 0, true},
    {"map-answer-tau.svg", run_or_tree, "korvel-batch", 0, true},
    {"map-answer-count.png", run_or_tree, "korvel-batch", 0, true},
    {"map-answer-count.svg", run_or_tree, "korvel-batch", 0, true},
    {".korvel-batch-slurm", run_or_tree, "korvel-batch", in_slurm_work, false},
    {"dirs.list", in_slurm_work, "korvel-batch", 0, false},
    {"task.sh", in_slurm_work, "korvel-batch", 0, false},
    {"task-#.log", in_slurm_work, "Slurm (for korvel-batch)", 0, false},
    {"sbatch.out", in_slurm_work, "korvel-batch", 0, false},
    {"sbatch.err", in_slurm_work, "korvel-batch", 0, false},
    {"squeue.out", in_slurm_work, "korvel-batch", 0, false},
    {"squeue.err", in_slurm_work, "korvel-batch", 0, false},
    {"scancel.out", in_slurm_work, "korvel-batch", 0, false},
    {"scancel.err", in_slurm_work, "korvel-batch", 0, false},
};
const int output_name_count = static_cast<int>(sizeof output_names / sizeof output_names[0]);

const output_name* program_output(const std::string& name, bool folder, output_place place,
                                  const std::string& datafile) {
  for (const output_name& o : output_names)
    if ((o.places & place) != 0 && (o.folder_of != 0) == folder && matches_or_temporary(o, name, datafile))
      return &o;
  return nullptr;
}

std::string writer_of_reserved(const std::string& name) {
  for (const output_name& o : output_names) {
    if ((o.places & run_or_tree) == 0 || std::string(o.name).find('@') != std::string::npos) continue;
    if (matches_or_temporary(o, name, "")) return o.writer;
  }
  return "";
}

std::vector<std::string> import_run_files(const std::string& datafile) {
  std::vector<std::string> v;
  for (const output_name& o : output_names)
    if (o.places == in_run_dir && std::string(o.writer) == "korvel-import" && std::string(o.name).find('#') == std::string::npos)
      v.push_back(std::string(o.name) == "@" ? datafile : o.name);
  return v;
}

bool datafile_of_listed(const std::vector<std::string>& listed, std::string& datafile) {
  const std::vector<std::string> shape = import_run_files("@");
  if (listed.size() < shape.size()) return false;
  for (std::size_t k = shape.size(); k < listed.size(); ++k)  // the count-rate traces of photon sets
    if (!matches("countrate-#.txt", listed[k], "")) return false;
  datafile.clear();
  for (std::size_t k = 0; k < shape.size(); ++k)
    if (shape[k] == "@") {
      datafile = listed[k];
    } else if (listed[k] != shape[k]) {
      return false;
    }
  return !datafile.empty() && datafile.find('/') == std::string::npos;
}

bool each_dir_name(const std::string& name) { return name.size() >= 4 && all_digits(name, 0, name.size()); }
