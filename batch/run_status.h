// run_status: what korvel-batch records in a run directory after each run,
// and when a directory counts as done.
//
// korvel-batch.status, replaced atomically (a unique temporary beside it,
// renamed over it, not flushed to disk: files/output_file.h) when a run has
// ended, removed when a run starts; read only as a regular file (a FIFO is no record); key=value lines:
//   status=finished|failed|timeout|signal
//   exit_code=N        korvel's exit status (-1 after a signal or a timeout)
//   seconds=S          wall time of the run
//   message=TEXT       why it failed: the last line of korvel.err, or the
//                      signal; empty for a finished run
//   options=WORDS      the analysis options the run was made with, of
//                      --errors, --classic, --scale, --report in that order,
//                      blank-separated; a record without the line (written
//                      before the options were kept) was made with none
// A run is finished when korvel exits with status 1 (a complete run);
// every other status, a signal and a timeout are failures.
// The console of the run goes to korvel.out and korvel.err beside it.
#pragma once

#include <string>
#include <vector>

constexpr const char* status_file_name = "korvel-batch.status";
constexpr const char* out_file_name = "korvel.out";
constexpr const char* err_file_name = "korvel.err";

struct run_record {
  std::string status;  // "" when there is no record
  int exit_code = -1;
  double seconds = 0;
  std::string message;
  std::string options;  // as recorded_options gives them
};

// The analysis options of a batch (the words passed to korvel) as a record
// keeps them: what the run made, so --report, which makes the files of
// --errors and --classic too, is recorded with them.
std::string recorded_options(const std::vector<std::string>& asked);

// Whether a run made with the recorded options `made_with` serves a batch
// that asks for `asked`: "" when it does, else why not ("made without
// --errors", "made with --scale", ...). It does when it made every file those
// options make: the .ERR of --errors, the .CLS of --classic (with the same
// --scale, which changes it), the report of --report (with the .ERR and .CLS
// it needs). Files it made beyond those do not matter.
std::string options_mismatch(const std::string& made_with, const std::vector<std::string>& asked);

// Reads DIR/korvel-batch.status; false (and rec.status "") when there is none.
bool read_status(const std::string& dir, run_record& rec);
// The record from the text of that file: lines without '=' and unknown keys
// are passed over. False (and rec empty, as for no record) when it names no
// status or another than the four, or an exit_code that is not a whole
// number of an int, or seconds that are not a finite number >= 0: such a
// record was not written by write_status and tells nothing.
bool parse_status(const std::string& text, run_record& rec);
// Writes it atomically; false when it cannot be written.
bool write_status(const std::string& dir, const run_record& rec);
void remove_status(const std::string& dir);

// The state of a directory as the summary and the skip test see it:
//   "finished"  the record says finished, the result file <datafile>.RES is
//               there, the record is newer than datkorve and the data file,
//               and the run was made with the options the batch asks for
//   the record's status  a failure recorded after the last change of the inputs
//   "not_run"   no record, or one older than the inputs, or a finished run
//               that does not serve the batch's options (options_mismatch)
// `datafile` is the data file datkorve names ("" if it names none); `asked`
// the batch's analysis options.
std::string run_state(const std::string& dir, const std::string& datafile, const std::vector<std::string>& asked,
                      run_record& rec);

// The last non-empty line of a file (at most its last 4 kB are read), "" when none.
std::string last_line(const std::string& path);
