// report_answer: the run's answer (report_data.h, report_answer) in words,
// and the warnings about the grid's ends and missing photophysics that the
// console, the page and summary.json share.
//
// Warnings, each only where it changes what a user should believe:
// - a fast component (an edge at the grid's short end, or a population of
//   the answer below fast_population_limit) in a run without a triplet
//   term: the likely cause (a dark state or afterpulsing) and the fix
//   (korvel-import's triplet fit, or trip and tautrip in datkorve); where
//   the species count fitted a triplet term in the answer's leading model
//   (the importer left it uncertain), the warning names that term as the
//   likely dark state, with its numbers, and the fix (trip and tautrip);
// - a population beyond taumin or taumax that the fit places: where;
// - an edge at either end: whether widening the grid can help. It can where
//   the grid's end lies inside the measured lags (taumin above the first
//   lag, taumax below the last by more than widen_margin); beyond the lags
//   the data cannot place the population and the text says so instead.
#pragma once

#include <string>
#include <vector>

#include "analysis/species_answer.h"
#include "report/report_data.h"

constexpr double fast_population_limit = photophysics_limit;  // s: below it, a population without a triplet term is suspect
constexpr double widen_margin = 0.3;             // decades

// What the warnings need of the run; times in the data file's unit.
struct end_setting {
  bool triplet = false;      // the run has a triplet term (trip > 0)
  double unit_seconds = 1e-9;  // 0: the unit is not known
  double file_unit_seconds = 0;  // the unit of datkorve's numbers where it is another (a report in
                                 // another unit); 0: the same
  double taumin = 0, taumax = 0;
  double first_lag = 0, last_lag = 0;  // the shortest lag above zero and the longest, of the fitted points
};

// Each reading's triplet term (report_reading's trip, ...) from the species
// count's parameters of its model ("triplet_fraction", "log10_tautrip");
// none where the model has none.
void attach_fitted_triplets(const report_species& sc, report_answer& a);

// Seconds per unit for "s", "ms", "us", "ns" (others: ns).
double seconds_per_unit(const std::string& unit);

// "two species a factor 5.0 apart", "one broad population", ...
std::string reading_phrase(const report_reading& r);

// The readings the answer names, as indices into a.readings: the one of a
// decided answer; of a decided number, those of that number (the first,
// then those of probability reading_level or more); else the leading ones.
std::vector<int> named_readings(const report_answer& a);

// The answer in a few sentences (no line breaks): "two species (probability
// 0.998): 30.2 us (sd 0.020 decades), fraction 0.49 +- 0.01; ...", or
// "Undecided: the data cannot tell ... from ...", then the edges. The times
// are in unit, each read as readable_time gives it; the sd is of log10 tau.
// unit "": not known, the data file's numbers, and each says so.
// A reading with a fitted triplet term names it after its populations
// ("and a dark state, triplet T 0.44 +- 0.03 at 38.4 us").
std::string answer_sentences(const report_answer& a, const std::string& unit);

//   a          the answer, or null without one (--errors alone)
//   fast_row, slow_row  a table shows an edge row at that end
std::vector<std::string> end_warnings(const report_answer* a, bool fast_row, bool slow_row, const end_setting& e);

// The answer as summary.json's "answer" object (docs/summary.schema.json);
// unit names the centroid's key.
std::string answer_json(const report_answer& a, const std::string& unit);
