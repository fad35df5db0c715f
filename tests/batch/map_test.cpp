// korvel-batch --map on the imaging sample: the three maps as PNG and SVG,
// their size, the dead pixel's cell in the failure colour and a live one in
// the scale; a tree without pixel positions gets no maps and says why; a
// malformed curves.csv is refused at its line; the positions korvel-import
// reads are the ones the map draws; a tree below a name with a line break.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/map_pixels.h"
#include "batch/pixel_maps.h"
#include "batch_fixture.h"
#include "import/read_imaging.h"

namespace {

struct rgb_image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows from the top
  const unsigned char* at(double x, double y) const {
    return &rgb[static_cast<std::size_t>((static_cast<int>(y) * w + static_cast<int>(x)) * 3)];
  }
};

bool read_png(const std::string& path, rgb_image& img) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return false;
  p.format = PNG_FORMAT_RGB;
  img.w = static_cast<int>(p.width);
  img.h = static_cast<int>(p.height);
  img.rgb.resize(PNG_IMAGE_SIZE(p));
  return png_image_finish_read(&p, nullptr, img.rgb.data(), 0, nullptr) != 0;
}

TEST(PixelMaps, ImagingSampleInOneGoWithTheDeadPixelInTheFailureColourAndEdgeMassGrey) {
  const std::string root = fresh_dir("maps_imaging");
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv";
  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --out cells " + sh(sample)).status, 0);
  const command_result r = run_in(root, BATCH_BIN, "-j 4 --map cells");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* name : {"map-tau", "map-fraction", "map-chi2"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(read_all(root + "/cells/" + name + ".svg").find("<svg"), std::string::npos);
    rgb_image img;
    ASSERT_TRUE(read_png(root + "/cells/" + name + ".png", img));
    EXPECT_EQ(img.w, map_png_width);
    EXPECT_EQ(img.h, map_png_height);
    EXPECT_GE(img.w, 1200);  // 4 in at 300 dpi
    EXPECT_NE(read_all(root + "/cells/" + name + ".svg").find("width=\"288pt\""), std::string::npos);
    double x = 0, y = 0;
    map_cell_centre(4, 3, 2, 1, x, y);  // 2_1, the dead pixel: no run directory
    const unsigned char* dead = img.at(x, y);
    EXPECT_EQ(dead[0], map_failed_rgb[0]);
    EXPECT_EQ(dead[1], map_failed_rgb[1]);
    EXPECT_EQ(dead[2], map_failed_rgb[2]);
    auto is = [](const unsigned char* p, const unsigned char* rgb) {
      return p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2];
    };
    const unsigned char white[3] = {255, 255, 255};
    map_cell_centre(4, 3, 1, 0, x, y);  // 1_0: a species peak
    const unsigned char* live = img.at(x, y);
    EXPECT_FALSE(is(live, map_failed_rgb));
    EXPECT_FALSE(is(live, white));  // not left blank
    EXPECT_FALSE(is(live, map_no_peak_rgb));
    // 1_1 finished with only edge mass: grey where a peak is shown, on the scale for chi-square.
    map_cell_centre(4, 3, 1, 1, x, y);
    const unsigned char* edge = img.at(x, y);
    EXPECT_EQ(is(edge, map_no_peak_rgb), std::string(name) != "map-chi2");
    EXPECT_FALSE(is(edge, map_failed_rgb));
    EXPECT_FALSE(is(edge, white));
  }
}

// The unit of the tau map's colour bar: the one its largest value reads
// best in.
TEST(PixelMaps, TauIsShownInTheUnitItsLargestValueReadsIn) {
  const struct {
    double hi;
    const char* unit;
    const char* shown;
  } cases[] = {{2e6, "ns", "ms"}, {1.4e5, "ns", "us"}, {999, "ns", "ns"}, {1000, "ns", "us"}, {0.5, "ms", "us"},
               {3e3, "ms", "s"}, {5e-4, "ns", "ns"}, {0, "us", "us"}};
  for (const auto& c : cases) EXPECT_EQ(map_time_unit(c.hi, c.unit), c.shown) << c.hi << " " << c.unit;
}

// The answer's maps come with the answer (--classic) and only then: the
// main population's tau on the scale where the run has an answer, the
// number of populations on the scale where it is decided and grey where it
// is not, the dead pixel red on both; the batch names every map it drew.
TEST(PixelMaps, TheAnswersMapsWithTheAnswerAndOnlyThen) {
  const std::string root = fresh_dir("maps_answer");
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv";
  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --out cells " + sh(sample)).status, 0);
  const command_result plain = run_in(root, BATCH_BIN, "--map cells");
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  EXPECT_NE(plain.out.find("korvel-batch: maps cells/map-tau.png, map-fraction.png, map-chi2.png (and .svg)\n"),
            std::string::npos)
      << plain.out;
  EXPECT_FALSE(path_exists(root + "/cells/map-answer-tau.png"));

  const command_result r = run_in(root, BATCH_BIN, "--classic --map cells");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("korvel-batch: maps cells/map-tau.png, map-fraction.png, map-chi2.png, map-answer-tau.png, "
                       "map-answer-count.png (and .svg)\n"),
            std::string::npos)
      << r.out;
  const auto s = read_summary(root + "/cells/batch-summary.csv");
  const std::size_t decided = static_cast<std::size_t>(column(s, "answer_count_decided"));
  const std::size_t model = static_cast<std::size_t>(column(s, "answer_model"));
  auto is = [](const unsigned char* p, const unsigned char* rgb) {
    return p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2];
  };
  int undecided = 0;
  for (const char* name : {"map-answer-tau", "map-answer-count"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(read_all(root + "/cells/" + name + ".svg").find("<svg"), std::string::npos);
    rgb_image img;
    ASSERT_TRUE(read_png(root + "/cells/" + name + ".png", img));
    EXPECT_EQ(img.w, map_png_width);
    EXPECT_EQ(img.h, map_png_height);
    double x = 0, y = 0;
    map_cell_centre(4, 3, 2, 1, x, y);  // 2_1, the dead pixel
    EXPECT_TRUE(is(img.at(x, y), map_failed_rgb));
    // cells/0001 .. 0012 are the pixels row by row, 2_1 (0007) without a directory.
    for (int k = 1; k <= 12; ++k) {
      if (k == 7) continue;
      char dir[16];
      std::snprintf(dir, sizeof dir, "cells/%04d", k);
      SCOPED_TRACE(dir);
      const std::vector<std::string>& row = s.at(dir);
      ASSERT_NE(row[model], "");
      map_cell_centre(4, 3, (k - 1) % 4, (k - 1) / 4, x, y);
      const bool grey = std::string(name) == "map-answer-count" && row[decided] != "yes";
      undecided += grey;
      EXPECT_EQ(is(img.at(x, y), map_no_peak_rgb), grey);
      EXPECT_FALSE(is(img.at(x, y), map_failed_rgb));
    }
  }
  EXPECT_GT(undecided, 0);  // the sample has an undecided pixel to show grey
}

// A tree whose name holds "%n" (which PLplot would take for a family
// member's number, and end the program when the name it made cannot be
// opened), and a finished run whose result file holds a grid that is not
// finite and increasing (PLplot's axis code never ends on such a range): the
// maps are drawn all the same, within the watchdog, and the damaged run is
// not counted finished on a tau PLplot cannot place. timeout(1) turns a
// hang into status 124.
TEST(PixelMaps, APercentNTreeAndADamagedGridDrawTheMapsWithoutAHang) {
  const std::string root = fresh_dir("maps_hostile");
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv";
  const std::string tree = "c%nells";
  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --out " + sh(tree) + " " + sh(sample)).status, 0);
  const command_result first = run_in(root, "timeout", "120 " + sh(BATCH_BIN) + " -j 4 --map " + sh(tree));
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  for (const char* name : {"map-tau.png", "map-tau.svg", "map-chi2.png"})
    EXPECT_TRUE(path_exists(root + "/" + tree + "/" + name)) << name;

  for (const char* tau : {"1e39", "inf", "5e-310"}) {
    SCOPED_TRACE(tau);
    // Every run's last grid point, 1e+06 on the imaging sample's grid.
    int changed = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/" + tree)) {
      if (e.path().extension() != ".RES") continue;
      std::string res = read_all(e.path().string());
      const std::size_t fluo = res.find("\n\nFluorescence");
      const std::size_t last = res.rfind('\n', fluo - 1);
      ASSERT_NE(last, std::string::npos);
      const std::size_t tab = res.find('\t', last);
      res.replace(last + 1, tab - last - 1, tau);
      std::FILE* f = std::fopen(e.path().c_str(), "w");
      std::fputs(res.c_str(), f);
      std::fclose(f);
      std::filesystem::remove_all(e.path().string().substr(0, e.path().string().size() - 4) + ".report");
      ++changed;
    }
    ASSERT_GT(changed, 0);
    const command_result r = run_in(root, "timeout", "120 " + sh(BATCH_BIN) + " -j 4 --map " + sh(tree));
    EXPECT_NE(r.status, 124) << "hung";
    EXPECT_NE(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("maps"), std::string::npos) << r.out << r.err;
  }
}

TEST(PixelMaps, ACorrelatorTreeHasNoPixelsAndSaysSo) {
  const std::string root = fresh_dir("maps_no_pixels");
  make_tree(root + "/tree", 2);
  std::FILE* f = std::fopen((root + "/tree/curves.csv").c_str(), "w");
  std::fputs("dir,source_file,curve,x,y\na/01,x.fcs,AC1,,\n", f);
  std::fclose(f);
  const command_result r = run_in(root, BATCH_BIN, "--map tree");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("no pixel positions"), std::string::npos) << r.err;
  EXPECT_FALSE(path_exists(root + "/tree/map-tau.png"));
}

// The imaging sample imported into root/cells and run, without maps.
void imaging_tree(const std::string& root) {
  const std::string sample = std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv";
  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --out cells " + sh(sample)).status, 0);
  ASSERT_EQ(run_in(root, BATCH_BIN, "-j 4 cells").status, 0);
}

struct bad_row {
  const char* name;
  const char* x;
  const char* y;
  const char* says;  // after "cells/curves.csv, line 3, "
};

// Row 3 of curves.csv is pixel 1_0 (directory 0002): its x and y replaced.
// Before these were refused, y -1 was a double free, y -3 a use after free
// (exit 0), y -3000000 a crash, x 2147483647 a signed overflow, 999999 a
// failed allocation and a text coordinate pixel 0_0.
TEST(PixelMaps, AMalformedPositionIsRefusedAtItsLineAndNoMapIsDrawn) {
  const std::string root = fresh_dir("maps_bad_rows");
  imaging_tree(root);
  const std::string csv = root + "/cells/curves.csv";
  const std::string good = read_all(csv);
  const std::string row = "0002," + std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv,1_0,";
  ASSERT_NE(good.find(row + "1,0\n"), std::string::npos) << good;
  const std::string rule = "expected a whole number from 0 to 16383, found ";
  const bad_row cases[] = {
      {"y_minus_one", "1", "-1", "field y: "},
      {"y_minus_three", "1", "-3", "field y: "},
      {"y_far_below", "1", "-3000000", "field y: "},
      {"x_int_max", "2147483647", "0", "field x: "},
      {"both_999999", "999999", "999999", "field x: "},
      {"x_one_past_the_side", "16384", "0", "field x: "},
      {"x_text", "left", "0", "field x: "},
      {"x_signed", "+1", "0", "field x: "},
      {"x_fraction", "1.5", "0", "field x: "},
      {"y_missing", "1", "", "field y: "},
  };
  for (const bad_row& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = good;
    text.replace(text.find(row + "1,0\n") + row.size(), 3, std::string(c.x) + "," + c.y);
    std::ofstream(csv, std::ios::trunc) << text;
    const command_result r = run_in(root, BATCH_BIN, "--map cells");
    EXPECT_EQ(r.status, 3) << r.err;
    const std::string found = std::string(c.says) + rule + "'" + (std::string(c.says) == "field x: " ? c.x : c.y) + "'";
    EXPECT_NE(r.err.find("korvel-batch: --map: cells/curves.csv, line 3, " + found), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    EXPECT_FALSE(path_exists(root + "/cells/map-tau.png"));
  }
  // A row cut short of its y.
  std::string text = good;
  text.replace(text.find(row + "1,0\n") + row.size(), 3, "1");
  std::ofstream(csv, std::ios::trunc) << text;
  const command_result r = run_in(root, BATCH_BIN, "--map cells");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("cells/curves.csv, line 3: 4 fields; expected at least 5 (dir, x and y)"), std::string::npos)
      << r.err;
  EXPECT_FALSE(path_exists(root + "/cells/map-tau.png"));
  // Mended, the same tree maps.
  std::ofstream(csv, std::ios::trunc) << good;
  EXPECT_EQ(run_in(root, BATCH_BIN, "--map cells").status, 0);
  EXPECT_TRUE(path_exists(root + "/cells/map-tau.png"));
}

// What korvel-import takes as a pixel position, the map draws, and no more.
TEST(PixelMaps, TheLargestPositionKorvelImportReadsIsOneTheMapDraws) {
  EXPECT_EQ(map_max_side, imaging_max_side);
  const std::string root = fresh_dir("maps_largest_position");
  std::string table = read_all(std::string(BATCH_DATA_DIR) + "/imaging/pixels.tsv");
  const std::size_t at = table.find("\t3_2\n");
  ASSERT_NE(at, std::string::npos);
  table.replace(at, 5, "\t" + std::to_string(imaging_max_side - 1) + "_" + std::to_string(imaging_max_side - 1) + "\n");
  std::ofstream(root + "/largest.tsv") << table;
  ASSERT_EQ(run_in(root, IMPORT_BIN, "--each --out cells largest.tsv").status, 0);
  const command_result r = run_in(root, BATCH_BIN, "-j 4 --map cells");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(path_exists(root + "/cells/map-tau.png"));

  table.replace(at, table.find('\n', at) - at, "\t" + std::to_string(imaging_max_side) + "_0");
  std::ofstream(root + "/beyond.tsv") << table;
  const command_result b = run_in(root, IMPORT_BIN, "--each --out beyond beyond.tsv");
  EXPECT_EQ(b.status, 2);
  EXPECT_NE(b.err.find("the pixel 16384_0 lies outside the image"), std::string::npos) << b.err;
}

// The summary quotes a directory holding a line break; the map reads it as
// one row, so the live pixels are not all drawn as failures.
TEST(PixelMaps, ATreeBelowANameWithALineBreakIsDrawnAsItRan) {
  const std::string parent = fresh_dir("maps_line_break"), root = parent + "/two\nlines";
  std::filesystem::create_directories(root);
  imaging_tree(root);
  const command_result r = run_in(parent, BATCH_BIN, "--map " + sh("two\nlines/cells"));
  ASSERT_EQ(r.status, 0) << r.err;
  rgb_image img;
  ASSERT_TRUE(read_png(root + "/cells/map-tau.png", img));
  double x = 0, y = 0;
  map_cell_centre(4, 3, 1, 0, x, y);  // 1_0: a species peak
  const unsigned char* live = img.at(x, y);
  EXPECT_FALSE(live[0] == map_failed_rgb[0] && live[1] == map_failed_rgb[1] && live[2] == map_failed_rgb[2]);
}

}  // namespace
