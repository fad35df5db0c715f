// peak_report: the peak records of a table (--errors, --classic) and their
// console text.
//
//   (heading line, given by the caller)
//     pk  centroid     sd  half-max span  width  area               fraction
//      1   30.1 us  0.013  18.2-49.7 us    0.44    0.2987 +- 0.0041   0.597 +- 0.007
//   ... one row per peak, then what the columns hold, what +- means and
//   where the posterior sd is;
//   the confidence of every row; a line per broad peak; a line per edge
//   row; a TEST above peak_test_limit adds that the errors are approximate.
// Species and broad peaks are numbered 1, 2, ...; a row of edge mass
// (peak_kind_of) is labelled "fast" or "slow" in place of the number, is
// not counted, and adds after the table a line with its fraction and the
// warning that the grid may be too narrow. A broad peak (peak_confidence.h)
// adds a line with its width and the maxima it joins.
// Times read in us, ms or s, each as it reads best (readable_time), where
// the run's unit is stated; otherwise as the grid's numbers, and a line says
// so. A peak's span is its own (peak_span at peak_span_level), not its
// region's ends, which reach the grid's ends for a lone peak.
// Rows fit the 80 columns of the console. Every line ends with "\n".
#pragma once

#include <string>
#include <vector>

#include "analysis/maxent_stats.h"
#include "numeric/arrays.h"

// Above this TEST the distribution is not taken for a maximum-entropy solution.
constexpr double peak_test_limit = 0.1;

// One row of a peak table, as a report shows it.
struct peak_record {
  std::string label;   // "1", "2", ... or "fast", "slow"
  std::string kind;    // "species", "broad" or "edge"
  int number = 0;      // 1, 2, ... for species and broad peaks; 0 for edge rows
  double tau_lo = 0, tau_hi = 0;  // the grid values at the region's ends
  double span_lo = 0, span_hi = 0;  // the peak's own span (peak_span), in the grid's unit
  double centroid = 0, centroid_sd = 0;  // log10 tau; every sd is NaN without error bars
  double area = 0, area_sd = 0;
  double fraction = 0, fraction_sd = 0;
  double width = 0;         // decades: sd of log10 tau over the peak
  double confidence = 0;    // share of posterior draws with real dips at both sides; NaN: not sampled
  int maxima = 1;           // regions joined (broad: 2 or more)
  double joined_dip = 0;    // broad: the highest dip probability among the joined regions
  double next_dip = 0;      // dip probability towards the next row; NaN: none or not sampled
};

// The records of st's peaks, in order along the grid tau[1..ma].
std::vector<peak_record> peak_records(const maxent_stats& st, const fvec& tau);

//   heading    in   the first line, without blank or line break
//   st         in   statistics of the distribution (result_statistics, settle_peaks)
//   tau[1..ma] in   the grid, for the tau range of each peak
//   file_name  in   the file that holds the posterior sd
//   unit       in   the unit of the grid as stated (stated_run_record), "" not stated
//   edge_note  in   what the line of an edge row ends with
// Rows that follow the run's answer (st.follows_answer) say so in place of
// the dip rule's broad-peak line: a broad population's width, the maxima
// joined into one population, neighbours kept apart against a dip
// probability below dip_level.
std::string format_peak_table(const std::string& heading, const maxent_stats& st, const fvec& tau,
                              const std::string& file_name, const std::string& unit,
                              const char* edge_note = "the grid may be too narrow");
