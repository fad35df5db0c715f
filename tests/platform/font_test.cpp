/*
 * Writes small PSF console fonts to temporary files, loads them with font_load, and checks the
 * glyph count, the glyph bitmaps and the lookup from character to glyph. Accepted fonts come plain
 * or gzipped, with or without a Unicode table. Refused ones must return false, and the reason text
 * or the emptied font is checked after some of them.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_font.h"

namespace {

std::string temp_path(const std::string& name) {
  return test_temp("korvel_font_") + name;
}

struct font_file_case {
  const char* name;
  bool table, gzip;
};
// Named in test output by the row name, not by its bytes.
void PrintTo(const font_file_case& c, std::ostream* os) { *os << c.name; }

const font_file_case font_file_cases[] = {
    {"plain_by_index", false, false},
    {"gzip_by_index", false, true},
    {"gzip_with_unicode_table", true, true},
};

class FontFile : public ::testing::TestWithParam<font_file_case> {};

TEST_P(FontFile, Loads) {
  const font_file_case& c = GetParam();
  const std::string path = temp_path(c.name);
  if (c.gzip) write_gz(path, test_psf1(c.table));
  else write_file(path, test_psf1(c.table));
  font f;
  std::string why;
  ASSERT_TRUE(font_load(path, f, why)) << why;
  EXPECT_EQ(f.nglyphs, 256);
  // Glyphs lie one after another at 16 bytes each, one byte per row, so glyph 65 starts at byte
  // 1040 and its row 3 is byte 1043.
  EXPECT_EQ(f.bits[static_cast<std::size_t>(65 * 16)], 65);
  EXPECT_EQ(f.bits[static_cast<std::size_t>(65 * 16 + 3)], test_glyph_edge);
  if (c.table) {
    // The table puts 'A' at glyph 64, one off its code 65, so a lookup that ignored the table
    // would fail here.
    EXPECT_EQ(font_glyph(f, U'A'), 'A' - 1);
    EXPECT_EQ(font_glyph(f, 0x263A), 200);
    EXPECT_EQ(font_glyph(f, 0x0301), -1);  // only inside a sequence
    EXPECT_EQ(font_glyph(f, 0x4E00), -1);
  } else {
    // Without a table the character code is itself the glyph index, and a code beyond the 256
    // glyphs has none.
    EXPECT_EQ(font_glyph(f, U'A'), 'A');
    EXPECT_EQ(font_glyph(f, 0x263A), -1);
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FontFile, ::testing::ValuesIn(font_file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Font, Psf2WithUtf8Table) {
  std::vector<std::uint8_t> d = {0x72, 0xb5, 0x4a, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
                                 2, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0};
  for (int g = 0; g < 2; ++g)
    for (int r = 0; r < 16; ++r) d.push_back(static_cast<std::uint8_t>(g == 0 ? 0x11 : 0x22));
  // 0xFF never occurs in UTF-8, so it can end each glyph's list of characters. The second list
  // gives two characters the same glyph.
  const std::uint8_t table[] = {'x', 0xFF, 0xC3, 0xA9, 0xE2, 0x98, 0xBA, 0xFF};  // x; é and U+263A
  d.insert(d.end(), table, table + sizeof table);
  const std::string path = temp_path("psf2");
  write_file(path, d);
  font f;
  std::string why;
  ASSERT_TRUE(font_load(path, f, why)) << why;
  EXPECT_EQ(f.nglyphs, 2);
  EXPECT_EQ(font_glyph(f, U'x'), 0);
  EXPECT_EQ(font_glyph(f, 0xE9), 1);
  EXPECT_EQ(font_glyph(f, 0x263A), 1);
  // Byte 16 is the first row of glyph 1, just past the 16 rows of glyph 0.
  EXPECT_EQ(f.bits[16], 0x22);
  std::remove(path.c_str());
}

TEST(Font, RefusesWhatItCannotDraw) {
  font f;
  std::string why;
  EXPECT_FALSE(font_load(temp_path("missing"), f, why));
  EXPECT_FALSE(why.empty());

  // The damaged fonts start from a valid one, so the single change is what causes the refusal.
  std::vector<std::uint8_t> big = test_psf1(false);
  big[3] = 14;  // 8 x 14 glyphs
  write_file(temp_path("8x14"), big);
  EXPECT_FALSE(font_load(temp_path("8x14"), f, why));
  EXPECT_NE(why.find("8 x 14"), std::string::npos) << why;

  std::vector<std::uint8_t> cut = test_psf1(false);
  // 256 glyphs of 16 bytes need 4096 bytes, so the file ends inside the bitmaps.
  cut.resize(1000);
  write_file(temp_path("short"), cut);
  EXPECT_FALSE(font_load(temp_path("short"), f, why));
  EXPECT_EQ(f.nglyphs, 0);

  write_file(temp_path("text"), {'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(font_load(temp_path("text"), f, why));
  EXPECT_EQ(why, "not a PSF console font");
  // After a refused load a lookup still works and finds no glyph.
  EXPECT_EQ(font_glyph(f, U'A'), -1);
}

}  // namespace
