// korvel-batch --map on the imaging sample: the three maps as PNG and SVG,
// their size, the dead pixel's cell in the failure colour and a live one in
// the scale; a tree without pixel positions gets no maps and says why.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/pixel_maps.h"
#include "batch_fixture.h"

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
    // 0_0 finished with only edge mass: grey where a peak is shown, on the scale for chi-square.
    map_cell_centre(4, 3, 0, 0, x, y);
    const unsigned char* edge = img.at(x, y);
    EXPECT_EQ(is(edge, map_no_peak_rgb), std::string(name) != "map-chi2");
    EXPECT_FALSE(is(edge, map_failed_rgb));
    EXPECT_FALSE(is(edge, white));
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

}  // namespace
