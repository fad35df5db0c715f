// png_decode: an independent reader for the PNG screens the program writes
// (palette, 4 bits a pixel, no interlace, filter "none" on every row),
// built on zlib alone so that it checks the writer rather than repeating it.
// Every chunk's CRC is checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct decoded_png {
  int width = 0, height = 0, bit_depth = 0, colour_type = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> px;  // one palette index per pixel, row after row
};

// Returns "" on success, else what is wrong with the file.
std::string png_decode(const std::string& path, decoded_png& out);
