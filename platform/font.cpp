/*
 * Turns a PSF console font, plain or gzip-compressed, into a glyph bitmap plus a map from code
 * point to glyph index. The whole file is first read into memory, then its leading magic bytes
 * select the version 1 or version 2 parser. Each parser checks the glyph size and the data length
 * before it copies bitmaps and walks the optional Unicode table. A failed load leaves an empty
 * font and a reason in the caller's string, and lookups in an empty font give -1.
 */
#include "platform/font.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

const char* const font_default_path = "/usr/share/consolefonts/Lat15-VGA16.psf.gz";

namespace {

// PSF version 1: 2-byte magic, mode, glyph height; glyphs are 8 wide.
constexpr std::uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr int psf1_mode512 = 0x01;
constexpr int psf1_modehastab = 0x02;
constexpr int psf1_modeseq = 0x04;
constexpr std::uint16_t psf1_separator = 0xFFFF;
constexpr std::uint16_t psf1_startseq = 0xFFFE;

// PSF version 2: 32-byte header of little-endian words.
constexpr std::uint8_t psf2_magic[4] = {0x72, 0xb5, 0x4a, 0x86};
constexpr std::uint32_t psf2_has_unicode_table = 0x01;
constexpr std::uint8_t psf2_separator = 0xFF;
constexpr std::uint8_t psf2_startseq = 0xFE;

constexpr std::size_t max_font_bytes = 1 << 22;  // far above any console font

bool read_all(const std::string& path, std::vector<std::uint8_t>& data, std::string& why) {
  gzFile f = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (f == nullptr) {
    why = std::strerror(errno != 0 ? errno : ENOENT);
    return false;
  }
  std::uint8_t buf[8192];
  for (;;) {
    const int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      int err = 0;
      // The message belongs to the gzFile, so it has to be copied into the string before gzclose
      // releases it.
      why = gzerror(f, &err);
      gzclose(f);
      return false;
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
    // The limit counts decompressed bytes and is tested after each chunk, so a small archive that
    // expands enormously is refused at most 8192 bytes past 4 MiB.
    if (data.size() > max_font_bytes) {
      gzclose(f);
      why = "file too large for a console font";
      return false;
    }
  }
  gzclose(f);
  return true;
}

std::uint32_t le32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
  // more would not fit when shifted by 24.
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// One UTF-8 sequence starting at p (end exclusive): its code point, p advanced;
// a malformed byte is skipped and yields -1.
long utf8_next(const std::uint8_t*& p, const std::uint8_t* end) {
  // The caller must ensure p < end, as the first byte is read unchecked. For example, 0xC3 0xA9
  // gives 0x03 << 6 | 0x29 = 0xE9.
  const std::uint8_t b = *p++;
  int more = 0;
  long c = 0;
  if (b < 0x80) return b;
  if ((b & 0xE0) == 0xC0) { more = 1; c = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { more = 2; c = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { more = 3; c = b & 0x07; }
  else return -1;
  for (int i = 0; i < more; ++i) {
    // The offending byte is not consumed, so a 0xFF separator or 0xFE marker that cuts a sequence
    // short is still seen by the table loop.
    if (p == end || (*p & 0xC0) != 0x80) return -1;
    c = c << 6 | (*p++ & 0x3F);
  }
  return c;
}

bool load_psf1(const std::vector<std::uint8_t>& d, font& out, std::string& why) {
  const int mode = d[2];
  const int height = d[3];
  if (height != font_glyph_h) {
    why = "glyphs are 8 x " + std::to_string(height) + ", not 8 x 16";
    return false;
  }
  const int n = (mode & psf1_mode512) ? 512 : 256;
  const std::size_t glyph_bytes = static_cast<std::size_t>(n) * font_glyph_h;
  // With 256 glyphs this asks for 4 + 256 * 16 = 4100 bytes, with 512 glyphs for 8196.
  if (d.size() < 4 + glyph_bytes) {
    why = "file too short for its glyphs";
    return false;
  }
  out.nglyphs = n;
  out.bits.assign(d.begin() + 4, d.begin() + 4 + static_cast<std::ptrdiff_t>(glyph_bytes));
  if (mode & (psf1_modehastab | psf1_modeseq)) {
    // Per glyph: code points (16-bit), then optional sequences, then 0xFFFF.
    std::size_t pos = 4 + glyph_bytes;
    // A table that ends early is not an error: the remaining glyphs just get no code points.
    for (int g = 0; g < n && pos + 1 < d.size(); ++g) {
      bool in_seq = false;
      while (pos + 1 < d.size()) {
        const std::uint16_t u = static_cast<std::uint16_t>(d[pos] | d[pos + 1] << 8);
        pos += 2;
        if (u == psf1_separator) break;
        if (u == psf1_startseq) in_seq = true;
        // The start marker sets in_seq first, so neither it nor the sequence after it is stored.
        // emplace keeps an existing entry, so the lowest glyph index wins when a code point is
        // listed twice.
        if (!in_seq) out.glyph_of.emplace(u, g);
      }
    }
  }
  return true;
}

bool load_psf2(const std::vector<std::uint8_t>& d, font& out, std::string& why) {
  if (d.size() < 32) {
    why = "file too short for its header";
    return false;
  }
  const std::uint32_t headersize = le32(&d[8]), flags = le32(&d[12]), length = le32(&d[16]),
                      charsize = le32(&d[20]), height = le32(&d[24]), width = le32(&d[28]);
  if (width != font_glyph_w || height != font_glyph_h || charsize != font_glyph_h) {
    why = "glyphs are " + std::to_string(width) + " x " + std::to_string(height) + ", not 8 x 16";
    return false;
  }
  // headersize is compared with the file size first, because the unsigned subtraction after it
  // would otherwise wrap to a huge value and let the check pass.
  if (length == 0 || length > 65536 || headersize > d.size() ||
      d.size() - headersize < std::size_t(length) * charsize) {
    why = "file too short for its glyphs";
    return false;
  }
  out.nglyphs = static_cast<int>(length);
  const auto begin = d.begin() + headersize;
  out.bits.assign(begin, begin + static_cast<std::ptrdiff_t>(std::size_t(length) * charsize));
  if (flags & psf2_has_unicode_table) {
    // Per glyph: UTF-8 code points, then optional sequences, then 0xFF.
    const std::uint8_t* p = d.data() + headersize + std::size_t(length) * charsize;
    const std::uint8_t* end = d.data() + d.size();
    for (int g = 0; g < out.nglyphs && p < end; ++g) {
      bool in_seq = false;
      while (p < end) {
        if (*p == psf2_separator) {
          ++p;
          break;
        }
        if (*p == psf2_startseq) {
          in_seq = true;
          ++p;
          continue;
        }
        const long c = utf8_next(p, end);
        if (c >= 0 && !in_seq) out.glyph_of.emplace(static_cast<char32_t>(c), g);
      }
    }
  }
  return true;
}

}  // namespace

bool font_load(const std::string& path, font& out, std::string& why) {
  out = font{};
  std::vector<std::uint8_t> d;
  if (!read_all(path, d, why)) return false;
  bool ok = false;
  // Four bytes are required even for the two-byte magic, since load_psf1 reads the mode and height
  // at d[2] and d[3] without a check of its own.
  if (d.size() >= 4 && d[0] == psf1_magic[0] && d[1] == psf1_magic[1]) {
    ok = load_psf1(d, out, why);
  } else if (d.size() >= 4 && std::memcmp(d.data(), psf2_magic, 4) == 0) {
    ok = load_psf2(d, out, why);
  } else {
    why = "not a PSF console font";
  }
  if (!ok) out = font{};
  return ok;
}

int font_glyph(const font& f, char32_t c) {
  if (f.nglyphs == 0) return -1;
  // Without a table, a 256-glyph font maps U+0041 to glyph 65 and gives -1 for U+2500.
  if (f.glyph_of.empty()) return c < static_cast<char32_t>(f.nglyphs) ? static_cast<int>(c) : -1;
  const auto it = f.glyph_of.find(c);
  return it == f.glyph_of.end() ? -1 : it->second;
}
