// extra_results: what --errors and --classic add after the cycles, from the
// run's data and its reported distribution (the best stored cycle); the
// cycles, the result file and the progress file are not touched.
//
// --errors: the peak table of the reported distribution on the console
// and <datafile>.ERR. N in "Peaks of the reported cycle N" counts the
// stored cycles, as the columns of the result file's statistics rows do.
// --classic: the classic maximum-entropy solution from the reported
// distribution, its line and peak table on the console and
// <datafile>.CLS; with --scale the sigma of every point is first taken
// times sqrt(s), s the noise scale (classic.h), which the console states.
// --errors is about the run as it was: --scale does not change it.
// Layouts: peak_report.h, stats_file.h. Every text starts with a line break
// and ends with one.
#pragma once

#include <exception>
#include <string>
#include <thread>

#include "analysis/fit_points.h"
#include "analysis/maxent_stats.h"
#include "analysis/species_answer.h"
#include "analysis/species_fit.h"
#include "mem/kernel_table.h"
#include "numeric/arrays.h"
#include "report/report_data.h"
#include "run/answer_report.h"
#include "run/cycle_records.h"
#include "run/data_stage.h"
#include "run/run_options.h"
#include "run/settings.h"

// What the extra results found, for the run report.
struct extra_values {
  bool errors = false;        // --errors ran: `reported` holds its statistics
  maxent_stats reported;
  bool classic = false;       // --classic found a solution: its amplitudes and statistics
  dvec classic_amp;           // [1..ma]
  maxent_stats classic_stats;
  bool species = false;       // the species count was made (with --classic)
  report_species species_count;
  bool has_answer = false;    // the run's answer, with the species count
  report_answer answer;
};

// --classic's species fits and answer, which need the run's points alone
// (not the cycles): with more than one thread for the analysis they are
// computed on a thread of their own beside the cycles (begin_species_ahead),
// and extra_results takes them where it would have computed them. Nothing
// is said or written there; a numeric dead end or other failure of theirs
// is taken up where one thread would have met it, and not at all when the
// cycles were stopped.
struct species_found {
  stated_record record;  // korvel-run.txt's unit and triplet choice, read once for the run
  bool made = false;     // there were points to fit
  species_points sp;
  species_count sc;
  species_answer answer;
};

struct species_ahead {
  std::thread thread;      // running while the cycles run; not joinable: nothing begun
  // The fitted points and B = A^T W A the statistics need (the kernel's rows
  // of the points alone), built there first.
  fit_points fp;
  dmat b;
  species_found found;
  std::exception_ptr failure;  // what the thread met in place of a result
  std::string fatal;           // a numeric dead end's message ("" none)
  bool fatal_met = false;

  species_ahead() = default;
  species_ahead(const species_ahead&) = delete;
  species_ahead& operator=(const species_ahead&) = delete;
  ~species_ahead() {
    if (thread.joinable()) thread.join();  // also when the run ends by an exception
  }
};

// Starts the thread when options.classic and analysis_threads() > 1; reads
// s (its grid and model constants), p (times, data, sigma, fit starts), tau
// and kernel, none of which the cycles change.
void begin_species_ahead(const run_options& options, const settings& s, const point_data& p, const fvec& tau,
                         const kernel_table& kernel, species_ahead& a);

// Waits for the thread (if begun), its result then in a.
void end_species_ahead(species_ahead& a);

// Does nothing unless options.errors or options.classic. With s.datafile
// empty no file is written (the console texts and `kept` are the same).
//   s, p    in   the settings (working fitstart in p) and the point data
//   tau     in   [1..ma] the grid
//   rec     in   the stored cycles, at least one
//   init    in   the flat start value, the default model of the entropy
//   kernel  in   the run's kernel table: the rows of the fitted points
//   kept    out  when not null: what was found
//   ahead   in   when not null: begin_species_ahead's (ended here)
void extra_results(const run_options& options, const settings& s, const point_data& p, const fvec& tau,
                   const cycle_records& rec, float init, const kernel_table& kernel, extra_values* kept = nullptr,
                   species_ahead* ahead = nullptr);
