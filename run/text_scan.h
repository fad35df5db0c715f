// text_scan: formatted reading of a whole text file held in memory, with the
// semantics of the C library's "%d", "%f" and "%s" conversions (white space,
// line ends included, is skipped before every read; a read that fails
// consumes nothing but that white space, so the next read starts at the same
// token) and with the line of every token kept for error messages.
#pragma once

#include <cstdint>
#include <string>

struct text_scan {
  std::string text;     // the whole file
  std::size_t pos = 0;  // next unread character
  int line = 1;         // line of text[pos]
};

// Skips white space. Returns false at end of text.
bool scan_skip_space(text_scan& in);

// "%d": optional sign and decimal digits. On success stores the value and
// returns true. `out_of_range` is set when digits were read but the value
// does not fit a long (the digits are consumed).
bool scan_long(text_scan& in, long& value, bool& out_of_range);

// "%f": a decimal or exponent number (also inf, nan), as strtof reads it.
bool scan_float(text_scan& in, float& value);

// "%s": the next run of non-white characters.
bool scan_word(text_scan& in, std::string& word);

// The token at the read position (up to 24 characters, for messages, with
// control characters escaped: see printable), or "end of file".
std::string scan_peek(text_scan& in);
