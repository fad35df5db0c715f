// korvel: maximum-entropy analysis of fluorescence correlation curves.
#include <csignal>

#include "platform/console.h"
#include "platform/screen.h"
#include "run/report_only.h"
#include "run/run_driver.h"
#include "run/run_options.h"

int main(int argc, char** argv) {
  console_start();  // before anything opens a file: descriptors 0..2
  // A file-size limit reached while writing must fail the write (and be
  // reported), not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);
  run_options options;
  const int status = parse_options(argc, argv, options);
  if (status >= 0) return status;
  if (options.report_only) run_report_only(options);
  console_set_batch(options.batch);
  screen_start(options);
  run_korvel(options);
}
