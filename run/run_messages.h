// Console texts of run control, kept together so that they are written
// exactly once. Each is printed through console_printf as it stands (leading
// line breaks, trailing blanks and carriage returns are part of the text).
// The echo of what was read (the parameter file's fields, the data points)
// stays beside the code that reads it; messages on standard error about bad
// input are built where the fault is found.
#pragma once

namespace run_msg {
// run_korvel: the result file's name (printable), then a key wait.
inline constexpr char result_name[] = "\n Results will be written in filename: %s  ";
inline constexpr char okay[] = "\n Okay?";
// The run's own early stops, exit status 0 (early_stops.h): the grid size
// asked for, and the data reduction factor.
inline constexpr char too_many_points[] = "  %ld: Too many parameters...\n";
inline constexpr char bad_drf[] = "\nERROR. DRF=%d  Data reduction factor is 1,2,3 or 4.";
// build_tau_grid: one line per grid point (i, tau[i], tau[i-1]).
inline constexpr char grid_line[] = "i=%d tau[i]= %G tau[i-1]=%G\n";
// read_restart: a result file without a usable "$" table (its name), exit 2.
inline constexpr char restart_unusable[] = "\nCheck data file '%s'. Quitting.";
// run_korvel: jx, ma, amptot, drf, before the data stage.
inline constexpr char run_summary[] = " jx=%d ma=%d amp=%f data-reduction=%d\n";
// Data stage: no data file (its name, printable), exit 0; the noise prompt,
// also shown again after a refused value; the points after data reduction.
inline constexpr char missing_data_file[] = " Data file '%s' does not exist. Quitting!\n";
inline constexpr char noise_prompt[] = "\nGive SD of FCS Noise:";
inline constexpr char point_summary[] = "jx=%d d-c factor=%d ntot=%d chi_up=%f\n";
inline constexpr char points_okay[] = "\tOKAY?\n";
// Cycle control: before the first step of a cycle; chi-square per point
// after it; every later iteration (iter, chi-square, sum, entropy); the stop
// on a rise or the iteration limit (chi-square, the one before); a stored
// cycle's final evaluation (iter, chi-square); the end of every cycle
// (cycle, init, stored cycles so far).
inline constexpr char wait[] = "\nWAIT..";
inline constexpr char first_chisq[] = "\nchisq=%f";
inline constexpr char iteration[] = "\n Working...Wait! iter=%d chisq=%g sum=%f  S=%g\r ";
inline constexpr char rise_or_limit[] = "\nchisq=%g  chisq_old=%g";
inline constexpr char stored_fit[] = "\n Iter=%d Chisq=%g";
inline constexpr char cycle_over[] = "\nCycle No.:%d init=%f stored:%d\nAnalysis over.\n";
// run_korvel: after the last cycle, and at the very end (exit status 1).
inline constexpr char result_created[] = "\n Result File created..";
inline constexpr char done[] = "DONE\n";
}  // namespace run_msg
