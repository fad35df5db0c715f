// write_result_file: the result file of the run, written anew after every
// stored cycle: the settings, one statistics row per stored cycle, and the
// distribution, model curve and residuals of the best stored cycle.
//
// Layout (formats as written; the file does not end with a line break):
//   "%d %d %d %d %d\n"        jx ma np itmax ncycle
//   "%d %d %d\n" per set      first last fitstart (as read, not divided by drf)
//   "%s\n"                    datafile
//   "%f %f %f %f\n"           spare kstr trip tautrip
//   "%f %G %G\n"              init (amptot/ma, not amptot) taumin taumax
//   "%d\n" x3, "%f\n\n"       restart sflag drf, cpar at the time of writing
//   statistics rows           initial flat, iter, chi-square, sum, Entropy
//   "\n\ttau\tamp  $\n"       the marker line: its "$" is the file's first
//   "%d\n", "\n%G\t%f" x ma   grid size, then tau and amp of the best cycle
//   "\n\nFluorescence ..."    then "\n%G\t%f\t%f" time expt calc per point
//   "\n\ntime (col 1), ..."   then "\n%G\t%f" time residual per point
// A restart reads the table after the marker back (read_restart).
//
// The file is replaced atomically: written to a temporary file in the same
// directory and renamed over the old one, so the file on disk is always a
// complete result, even if the run is killed mid-write. Its versions are
// flushed to disk once, after the last cycle (flush_result_file).
// A file that cannot be written: a message naming it and the reason on
// standard error, exit status 2; the earlier file stays as it was.
#pragma once

#include <string>

#include "numeric/arrays.h"
#include "run/cycle_records.h"
#include "run/data_stage.h"
#include "run/settings.h"

void write_result_file(const std::string& name, const settings& s, float init, const cycle_records& r,
                       const fvec& tau, const point_data& p);

// Flushes the result file to disk (a failure as write_result_file's).
void flush_result_file(const std::string& name);

// The text write_result_file puts in the file.
std::string format_result_file(const settings& s, float init, const cycle_records& r, const fvec& tau,
                               const point_data& p);
