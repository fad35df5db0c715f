// Whole-run tests: the built program run in a scratch directory on the
// fixture files of a case folder, with no terminal, and its console
// transcript, exit status and output files compared with golden copies.
//
// A case folder tests/data/<case>/ holds:
//   args          optional: command-line arguments, one per line
//   stdin         optional: what is typed (otherwise standard input is empty)
//   status        the expected exit status
//   stdout        the expected console transcript, byte for byte
//   stderr        optional: a text that standard error must contain
//   expect/       optional: files the run must leave, byte for byte
//   after         optional: the name of a case run first; its scratch
//                 directory (outputs included) is where this case starts
//   anything else an input file, copied into the scratch directory
// KORVEL_UPDATE_GOLDEN=1 rewrites status, stdout and expect/ from the run
// (a golden file is then read by a person and committed on its own).
#pragma once

#include <string>
#include <vector>

struct case_result {
  int status = -1;      // exit status, or 128 + signal
  bool timed_out = false;  // killed by the watchdog of run_case
  std::string out, err;
  std::string dir;      // the scratch directory (kept for inspection)
};

// Runs `program` with `args` in a fresh copy of `case_dir`'s input files.
// `more_args` follow the case's own; `env` ("NAME=value") is set for the
// program after DISPLAY and WAYLAND_DISPLAY are removed. A positive
// `watchdog_seconds` kills a run still going after that long (its whole
// process group), with timed_out set.
case_result run_case(const std::string& program, const std::string& case_dir, const std::string& scratch_root,
                     const std::vector<std::string>& more_args = {}, const std::vector<std::string>& env = {},
                     int watchdog_seconds = 0);

std::string read_file(const std::string& path);
// First line where a and b differ, shown as "line N: expected ... / got ...".
std::string first_difference(const std::string& expected, const std::string& got);

// A result or progress file against its golden copy, line by line: every
// text between numbers, every integer (counts, switches, iteration numbers)
// and the printed shape of every other number (digits after the point, an
// exponent or none) exactly; the values of numbers with a point or an
// exponent, which come out of float iterations, within two units of the
// golden number's last printed digit, but at most 1e-5 of its size (2e-6
// for a value near 0; "%g" drops trailing zeros, so "1E+07" holds six
// digits). The reason: a libm or compiler other than the golden files' may
// move the last printed digit of an iterated value; a fault moves it further
// or changes the text. Returns "" or the first differing line, as
// first_difference does.
std::string numbers_difference(const std::string& expected, const std::string& got);

// The golden file at `path` against `got`: the console transcript and every
// other text byte for byte (first_difference); a result file (".RES") and
// the progress file ("result") by numbers_difference.
std::string golden_difference(const std::string& path, const std::string& got);
