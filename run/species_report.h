// species_report: the species count of a run (analysis/species_fit.h) on
// the console and in <datafile>.SPC (--classic, after the classic solution).
//
// Console (every line ends with "\n"; the text starts with a line break):
//   Species count from parametric fits (the same points and weights)
//    model              chisq/pt  ln evidence  probability
//    one species          1.2345       -123.4       0.0000
//    ... one row per model; "(no fit)" where the fit failed, "with triplet"
//    where the count offered a fitted triplet term and the model keeps it
//   the offered term's priors and the models that keep it (T, log10
//   tautrip, the share of the model's evidence);
//   the most probable model, its
//   parameters +- sd (times as "tau 29.3 us (sd 0.003 decades)"), and how
//   many times more probable it is than the next;
//   the flat priors; the file name.
// ln evidence is given relative to the most probable model's.
//
// <datafile>.SPC, tab-separated, replaced atomically:
//   "count\t%d\t%.6g\n"        supported number of species, its probability
//   "best\t%s\n"               key of the most probable model (model_key)
//   "points\t%d\n"             fitted points
//   "priors" then per kind: name, lo, hi ("%.6g"); the triplet's two where
//   it was offered
//   per model (the variant kept, a fitted triplet's T and log10 tautrip its
//   last parameters): key, parameters k, chi-square total, ln evidence (relative),
//   probability, then per parameter: name, value, sd ("%.6g"; a model not
//   fitted has "nan" for its numbers).
//   then the run's answer (report/answer_rows.h).
// Every log10 time of the file is in the grid's unit, the data file's.
#pragma once

#include <string>

#include "analysis/species_fit.h"
#include "numeric/arrays.h"
#include "report/report_data.h"
#include "run/data_stage.h"
#include "run/settings.h"

// The run's fitted points (positions after fitstart with sigma > 0, lag
// zero at position 1 of a set) and the grid's ends, with the quadrature.
// Returns false when there is nothing to fit (no point, or no positive
// grid value to take the logarithm of).
bool collect_species_points(const settings& s, const point_data& p, const fvec& tau, species_points& sp);

// Breaks a long text at blanks into console lines of at most 78
// characters, each starting with indent and ended by "\n".
std::string wrapped_text(const std::string& text, const std::string& indent);

// unit: the grid's as stated (stated_run_record); the times read in us, ms or
// s (readable_time), their sd in decades; "" not stated: the grid's numbers.
std::string format_species_count(const species_points& sp, const species_count& sc, const std::string& file_name,
                                 const std::string& unit);
std::string format_species_file(const species_points& sp, const species_count& sc);

// The count as the report shows it: chi-square per point, ln evidence
// relative to the best model's, parameters with their sd.
report_species species_summary(const species_count& sc);

// The same from the text of a .SPC file (format_species_file, then the
// answer's rows of report/answer_rows.h); the answer into *answer and whether
// the file had one into *has_answer, where not null. Returns false, with
// the reason in error, when the text is not such a file.
bool parse_species_file(const std::string& text, report_species& out, std::string& error,
                        report_answer* answer = nullptr, bool* has_answer = nullptr);
