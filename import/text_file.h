// text_file: a curve file read as bytes, decoded and split into numbered
// lines, plus the few scanning helpers every reader shares. All failures of
// the importer go through import_fail, which names the file and the line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A refusal of the input: file, line (0 when the file as a whole is meant)
// and what was expected. main prints it and ends with exit status 2.
struct import_error : std::runtime_error {
  import_error(const std::string& file, int line, const std::string& what);
  std::string file;
  int line;
  std::string what_expected;
};

[[noreturn]] void import_fail(const std::string& file, int line, const std::string& what);

struct text_file {
  std::string path;                // as given on the command line
  std::string encoding;            // "ASCII", "UTF-8", "UTF-8 with BOM", "Windows-1252", "UTF-16LE", ...
  std::string line_ends;           // "CRLF", "LF", "CR", "mixed", "none" (a single line)
  std::vector<std::string> lines;  // lines[k] is line k + 1, decoded to UTF-8, without its line end
};

// read_text_file: reads `path` and fills `out`.
//   Decoding: a UTF-8 or UTF-16 byte-order mark is honoured (and removed);
//   otherwise the bytes are UTF-8 when they are valid UTF-8, else
//   Windows-1252 (a superset of ISO-8859-1 for the header text the
//   instruments write). NUL bytes without a UTF-16 mark are refused: such a
//   file is binary or UTF-16 without a mark, and its numbers cannot be read.
//   Line ends: CRLF, LF and CR alone are all accepted, also mixed; a missing
//   final line end is fine. The line numbers of `lines` are the ones an
//   editor shows.
// Refuses (import_error): a file that cannot be opened or read, anything
// but a regular file (a directory, a FIFO, a device), a file of more than
// max_file_bytes, an empty file, a file with NUL bytes and no UTF-16 mark.
constexpr long long max_file_bytes = 512LL << 20;  // 512 MiB: far beyond any correlator file
void read_text_file(const std::string& path, text_file& out);

// Helpers over one line.
std::string_view trim(std::string_view s);                      // blanks, tabs, CR, LF at both ends
std::string lower(std::string_view s);                          // ASCII only
bool starts_with_nocase(std::string_view s, std::string_view prefix);
bool contains_nocase(std::string_view s, std::string_view part);

// Splits at every tab (empty fields kept, except one empty last field after
// a trailing tab). Fields are trimmed.
std::vector<std::string> split_tabs(std::string_view s);
// Splits at runs of blanks and tabs; no empty fields.
std::vector<std::string> split_blanks(std::string_view s);
// Splits at every occurrence of `delim` (empty fields kept, one empty last
// field after a trailing delimiter dropped). Fields are trimmed.
std::vector<std::string> split_on(std::string_view s, char delim);

// parse_number: a decimal number in the C locale, the whole token or
// nothing: "2.50000E-005", "-7.34179159946567E-5", "1.562500e-09", "+3".
// Refused: empty, "nan", "inf", "1.2.3", "--", "1,5" (decimal_comma false),
// hexadecimal, trailing garbage. With decimal_comma true the decimal mark
// is ',' and '.' is refused.
bool parse_number(std::string_view token, double& value, bool decimal_comma = false);

// A short quote of a token or line for a message: at most 40 characters.
std::string quote(std::string_view s);
