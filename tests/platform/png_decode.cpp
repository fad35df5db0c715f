/*
 * Reads the whole file into memory, walks its chunks once to gather header fields, palette and
 * compressed data, and only then inflates and unpacks the pixels. The first failed check ends the
 * work with its message. By then `out` may be partly filled, so its contents count only after an
 * empty return.
 */
#include "png_decode.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
}  // namespace

std::string png_decode(const std::string& path, decoded_png& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "cannot open " + path;
  const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (d.size() < 8 || std::memcmp(d.data(), sig, 8) != 0) return "no PNG signature";
  std::vector<std::uint8_t> idat;
  bool ended = false;
  // -1 keeps a file that has no IHDR from passing the zero checks below.
  int interlace = -1, filter = -1;
  for (std::size_t pos = 8; pos < d.size() && !ended;) {
    // A chunk takes 12 bytes besides its data: length, type and CRC, 4 each. Testing this first
    // keeps the next subtraction from wrapping.
    if (d.size() - pos < 12) return "truncated chunk";
    const std::uint32_t len = be32(&d[pos]);
    if (d.size() - pos - 12 < len) return "truncated chunk data";
    const std::string type(reinterpret_cast<const char*>(&d[pos + 4]), 4);
    const std::uint8_t* data = &d[pos + 8];
    // The CRC covers type and data but not the length field, hence len + 4.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &d[pos + 4], len + 4));
    if (crc != be32(&d[pos + 8 + len])) return "bad CRC in " + type;
    if (type == "IHDR") {
      out.width = static_cast<int>(be32(data));
      out.height = static_cast<int>(be32(data + 4));
      out.bit_depth = data[8];
      out.colour_type = data[9];
      filter = data[11];
      interlace = data[12];
    } else if (type == "PLTE") {
      for (std::uint32_t i = 0; i + 2 < len; i += 3) out.palette.push_back({data[i], data[i + 1], data[i + 2]});
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data, data + len);
    } else if (type == "IEND") {
      ended = true;
    }
    pos += 12 + len;
  }
  if (!ended) return "no IEND";
  if (out.bit_depth != 4 || out.colour_type != 3 || interlace != 0 || filter != 0)
    return "not a 4-bit palette image without interlace";
  // One filter byte, then two pixels a byte, rounded up: width 640 gives 1 + 320 = 321, width 5
  // gives 1 + 3 = 4.
  const std::size_t row = 1 + static_cast<std::size_t>(out.width + 1) / 2;
  std::vector<std::uint8_t> raw(row * static_cast<std::size_t>(out.height));
  // n goes in as the buffer's capacity and comes back as the inflated size, so too short an image
  // is refused too.
  uLongf n = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &n, idat.data(), static_cast<uLong>(idat.size())) != Z_OK || n != raw.size())
    return "image data does not inflate to the image size";
  out.px.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* r = &raw[row * static_cast<std::size_t>(y)];
    if (r[0] != 0) return "row " + std::to_string(y) + " uses filter " + std::to_string(r[0]);
    for (int x = 0; x < out.width; ++x) {
      // The left pixel of a pair is the high half: 0x3C gives 3 at even x, then 12.
      const std::uint8_t b = r[1 + x / 2];
      out.px[static_cast<std::size_t>(y * out.width + x)] = static_cast<std::uint8_t>(x % 2 == 0 ? b >> 4 : b & 0x0F);
    }
  }
  return "";
}
