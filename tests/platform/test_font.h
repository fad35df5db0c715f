// A tiny console font made by the tests: 256 glyphs of 8 x 16 whose first
// row spells the glyph's index in bits and whose other rows are 0x81 (the two
// edge columns), so a cell on the screen tells which glyph it shows.
// With a Unicode table, glyph g stands for code point g + 1 (so a text drawn
// through the table is told apart from one drawn by index), and glyph 200
// also for U+263A.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/framebuffer.h"

constexpr std::uint8_t test_glyph_edge = 0x81;

// A path in the test folder that no other test process uses (ctest runs the
// tests of one executable side by side).
inline std::string test_temp(const std::string& name) {
  return ::testing::TempDir() + "korvel-" + std::to_string(getpid()) + "-" + name;
}

inline std::vector<std::uint8_t> test_psf1(bool table) {
  std::vector<std::uint8_t> d = {0x36, 0x04, static_cast<std::uint8_t>(table ? 0x02 : 0x00), 16};
  for (int g = 0; g < 256; ++g) {
    d.push_back(static_cast<std::uint8_t>(g));
    for (int r = 1; r < 16; ++r) d.push_back(test_glyph_edge);
  }
  if (table) {
    auto put16 = [&](unsigned v) {
      d.push_back(static_cast<std::uint8_t>(v & 0xFF));
      d.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    for (int g = 0; g < 256; ++g) {
      put16(static_cast<unsigned>(g + 1));
      if (g == 200) put16(0x263A);
      if (g == 201) {  // a sequence (letter + combining mark): not a single code point
        put16(0xFFFE);
        put16('e');
        put16(0x0301);
      }
      put16(0xFFFF);
    }
  }
  return d;
}

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& d) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

inline void write_gz(const std::string& path, const std::vector<std::uint8_t>& d) {
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, d.data(), static_cast<unsigned>(d.size()));
  gzclose(f);
}

// Glyph index a cell shows, -1 for a blank cell, -2 for anything else.
inline int cell_glyph(const framebuffer& fb, int row, int col) {
  const int x0 = (col - 1) * 8, y0 = (row - 1) * 16;
  auto row_bits = [&](int r) {
    int b = 0;
    for (int x = 0; x < 8; ++x) {
      const int v = fb_pixel(fb, x0 + x, y0 + r);
      if (v != 0 && v != fb_text_colour) return -1;
      b = b << 1 | (v != 0 ? 1 : 0);
    }
    return b;
  };
  bool blank = true;
  for (int r = 0; r < 16; ++r)
    if (row_bits(r) != 0) blank = false;
  if (blank) return -1;
  for (int r = 1; r < 16; ++r)
    if (row_bits(r) != test_glyph_edge) return -2;
  return row_bits(0);
}
