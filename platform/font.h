// font: an 8 x 16 console font read from a PSF file (version 1 or 2, plain
// or gzip-compressed), as the Linux console keeps them (ref: the PSF formats
// of the Linux kbd package, psf.h). The screen draws its text cells with it.
//
// Glyphs are found by Unicode code point through the font's own table when
// it has one, else by code point = glyph index (the font's own code page).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int font_glyph_w = 8;
constexpr int font_glyph_h = 16;

// The console font Debian's console-setup-linux installs.
extern const char* const font_default_path;

struct font {
  int nglyphs = 0;
  // Glyph g, row r (0..15): bits[g * 16 + r], most significant bit leftmost.
  std::vector<std::uint8_t> bits;
  std::unordered_map<char32_t, int> glyph_of;  // empty: code point = glyph index
};

// Reads the font at `path` into `out`. Returns true on success; on failure
// `out` is left empty and `why` says what is wrong (cannot be read, not a PSF
// font, glyphs not 8 x 16, file too short).
bool font_load(const std::string& path, font& out, std::string& why);

// Glyph index of code point c, or -1 when the font has none for it.
int font_glyph(const font& f, char32_t c);
