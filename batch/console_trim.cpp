#include "batch/console_trim.h"

#include <algorithm>

#include "files/input_file.h"
#include "files/output_file.h"

std::string trimmed_console(const std::string& text) {
  if (text.size() <= console_kept_head + console_kept_tail) return text;
  // The head ends after the last line break within its bytes, the tail
  // starts after the last line break before its bytes: whole lines on both
  // sides. A head without a line break (one long line) is cut at its bytes.
  std::size_t head = text.rfind('\n', console_kept_head - 1);
  head = head == std::string::npos ? console_kept_head : head + 1;
  std::size_t tail = text.find('\n', text.size() - console_kept_tail);
  tail = tail == std::string::npos || tail + 1 >= text.size() ? text.size() - console_kept_tail : tail + 1;
  if (tail <= head) return text;
  const auto lines = std::count(text.begin() + static_cast<std::ptrdiff_t>(head),
                                text.begin() + static_cast<std::ptrdiff_t>(tail), '\n');
  return text.substr(0, head) + "korvel-batch: " + std::to_string(lines) +
         " lines of the console left out here (the run finished; --whole-console keeps them)\n" + text.substr(tail);
}

bool trim_console_file(const std::string& path, std::string& why) {
  constexpr std::size_t limit = std::size_t{1} << 30;
  const input_file f = read_input_file(path, limit);
  if (f.status != input_status::ok || f.cut) {
    why = f.cut ? "longer than " + std::to_string(limit) + " bytes" : input_file_reason(f);
    return false;
  }
  const std::string cut = trimmed_console(f.text);
  if (cut.size() == f.text.size()) return true;
  return replace_output_file(path, cut, why);
}
