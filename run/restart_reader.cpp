#include "run/restart_reader.h"

#include <cstdlib>

#include "platform/console.h"
#include "run/limits.h"
#include "run/text_scan.h"

namespace {
[[noreturn]] void restart_stop(const std::string& name) {
  console_printf("\nCheck data file '%s'. Quitting.", name.c_str());
  std::exit(1);
}
}  // namespace

void read_restart(const std::string& result_name, std::int16_t& ma, fvec& tau, fvec& amp_prev) {
  text_scan in;
  // A result file that cannot be opened is the same stop as one without
  // its table: the restart has nothing to start from.
  if (!scan_open(in, result_name)) restart_stop(result_name);
  const std::size_t mark = in.text.find('$');
  if (mark == std::string::npos) restart_stop(result_name);
  in.pos = mark + 1;

  long count = 0;
  bool range = false;
  if (!scan_long(in, count, range) || range || count < 1) restart_stop(result_name);
  if (count > max_grid_points) {
    console_printf("  %ld: Too many parameters...\n", count);
    std::exit(0);
  }
  ma = static_cast<std::int16_t>(count);
  for (int i = 1; i <= ma; ++i) {
    if (!scan_float(in, tau[i]) || !scan_float(in, amp_prev[i])) restart_stop(result_name);
  }
}
