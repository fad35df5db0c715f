// stats_file: <datafile>.ERR (--errors, the reported distribution) and
// <datafile>.CLS (--classic, the classic solution), one layout for both:
//   "alpha\t%g\n"        the alpha of the covariances (0: none, see below)
//   "good\t%g\n"         good measurements G there
//   "test\t%g\n"         TEST of the distribution
//   "chisq\t%g\n"        chi-square per point (the total over ntot, as the
//                        result file gives it), with the sigma in use
//   "\ttau\tamp\tsd  $\n"
//   "%d\n"               ma
//   "%G\t%f\t%f\n"       per grid point: tau, amplitude, posterior sd
//   "peaks %d\n"         number of peaks
//   per peak, tab-separated: index, tau of its first and last grid point
//   ("%G"), then centroid (log10 tau), area and fraction, each followed by
//   its scatter sd and its posterior sd ("%.6g" each).
// Without a classic alpha every sd is written "nan" and alpha and good 0.
// Every time is in the grid's unit, the data file's (korvel-run.txt names
// it), whatever the console's tables read in.
//
// The file is replaced atomically (a temporary file in the same directory,
// flushed to disk, renamed over the old one). A file that cannot be
// written: a message naming it and the reason on standard error, exit
// status 2.
#pragma once

#include <string>

#include "analysis/maxent_stats.h"
#include "numeric/arrays.h"

//   st         in   statistics of the distribution
//   ntot       in   points of the run (chi-square per point = st.chisq / ntot)
//   tau, amp   in   [1..ma] the grid and the distribution
std::string format_stats_file(const maxent_stats& st, int ntot, int ma, const fvec& tau, const dvec& amp);

void write_stats_file(const std::string& name, const std::string& text);
