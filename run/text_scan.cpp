/*
 * Reads tokens one after another from text in memory; each reader first calls scan_skip_space,
 * then moves pos past what it accepted.
 */
#include "run/text_scan.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/console.h"

bool scan_skip_space(text_scan& in) {
  while (in.pos < in.text.size() && std::isspace(static_cast<unsigned char>(in.text[in.pos]))) {
    // Line ends are consumed only here, as no token contains one, so line needs counting nowhere
    // else.
    if (in.text[in.pos] == '\n') ++in.line;
    ++in.pos;
  }
  return in.pos < in.text.size();
}

bool scan_long(text_scan& in, long& value, bool& out_of_range) {
  out_of_range = false;
  if (!scan_skip_space(in)) return false;
  const char* start = in.text.c_str() + in.pos;
  // strtol would also skip white space and accept nothing else than "%d" does.
  if (!(std::isdigit(static_cast<unsigned char>(*start)) ||
        ((*start == '+' || *start == '-') && std::isdigit(static_cast<unsigned char>(start[1])))))
    return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success. An overflowing value arrives
  // clamped with a true return, so callers must test out_of_range as well.
  errno = 0;
  const long v = std::strtol(start, &end, 10);
  if (errno == ERANGE) out_of_range = true;
  in.pos += static_cast<std::size_t>(end - start);
  value = v;
  return true;
}

bool scan_float(text_scan& in, float& value) {
  if (!scan_skip_space(in)) return false;
  const char* start = in.text.c_str() + in.pos;
  char* end = nullptr;
  const float v = std::strtof(start, &end);
  if (end == start) return false;
  in.pos += static_cast<std::size_t>(end - start);
  value = v;
  return true;
}

bool scan_word(text_scan& in, std::string& word) {
  if (!scan_skip_space(in)) return false;
  const std::size_t start = in.pos;
  while (in.pos < in.text.size() && !std::isspace(static_cast<unsigned char>(in.text[in.pos])))
    ++in.pos;
  word.assign(in.text, start, in.pos - start);
  return true;
}

std::string scan_peek(text_scan& in) {
  if (!scan_skip_space(in)) return "end of file";
  // A local end leaves pos at the token, so the next read still gets it.
  std::size_t end = in.pos;
  while (end < in.text.size() && end - in.pos < 24 &&
         !std::isspace(static_cast<unsigned char>(in.text[end])))
    ++end;
  // The cut to 24 comes before escaping, so the quoted text can be longer.
  return "'" + printable(in.text.substr(in.pos, end - in.pos)) + "'";
}
