#include "plot/plot_data_preview.h"

#include <filesystem>
#include <vector>

#include "plot_fixture.h"

namespace fs = std::filesystem;

namespace {

fmat rows(const std::vector<std::vector<float>>& sets) {
  const int jx = static_cast<int>(sets.size()), np = static_cast<int>(sets[0].size());
  fmat m = matrix(1, jx, 1, np);
  for (int i = 1; i <= jx; ++i)
    for (int j = 1; j <= np; ++j) m[i][j] = sets[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  return m;
}

class PlotDataPreview : public PlotTest {
 protected:
  std::string screens_dir() const override {
    return (fs::path(test_temp("korvel_preview_screens"))).string();
  }
  void TearDown() override {
    fs::remove_all(screens_dir());
    PlotTest::TearDown();
  }
};

TEST_F(PlotDataPreview, OneScreenAndOneKeyPerSet) {
  fs::remove_all(screens_dir());
  display_options o;  // started again so that the folder is made afresh
  o.batch = true;
  o.screens_dir = screens_dir();
  screen_start(o);
  const fmat t = rows({{1, 10, 100, 1000}, {1, 10, 100, 1000}});
  const fmat v = rows({{1, 2, 3, 1}, {3, 3, 3, 3}});
  plot_data_preview(2, 4, t, v);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(screen_key_waits(), 2);
  EXPECT_FALSE(graphics_on);
  EXPECT_FALSE(screen_framebuffer().graphics);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(screens_dir())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"001-preview-set1.png", "002-preview-set2.png"}));
  // The screen left behind is set 2's: a flat line on row -1, cut at the
  // viewport's top; the label's cells 52..59 (their top row is the box's edge).
  EXPECT_EQ(lit(200, 1, 200, 298), 0);
  for (int col = 52; col <= 59; ++col) EXPECT_EQ(px((col - 1) * 8, 8), 15) << col;
  EXPECT_EQ(px(59 * 8, 8), 0);
}

TEST_F(PlotDataPreview, TheTimeRangeSpreadsOver520Pixels) {
  // x = trunc(log10 t / (3 / 520)): 0, 173, 346, 520; y = 299 - trunc(v / 0.01).
  plot_data_preview(1, 4, rows({{1, 10, 100, 1000}}), rows({{1, 2, 3, 1}}));
  EXPECT_EQ(px(0, 199), 15);
  EXPECT_EQ(px(173, 99), 15);
  EXPECT_EQ(px(346, 0), 15);  // the largest value one above the top edge, cut there
  EXPECT_GT(lit(513, 199, 520, 199), 0);  // the last point overhangs the box (right edge 512)
  for (int c : {px(0, 0), px(512, 0), px(0, 299), px(512, 299)}) EXPECT_EQ(c, 15);
  EXPECT_EQ(px(513, 299), 0);
}

TEST_F(PlotDataPreview, SixHundredPointsDrawOnly520) {
  for (int n : {600, 520}) {
    SCOPED_TRACE(n);
    std::vector<float> t(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n), 1.0f);
    for (int j = 1; j <= n; ++j) t[static_cast<std::size_t>(j - 1)] = static_cast<float>(j);
    v[0] = 3.0f;
    recapture();
    plot_data_preview(2, n, rows({t, t}), rows({v, v}));
    const std::string text = out();
    // The scales come from all points: point 520 of 600 lands at x 508.
    const int overhang = lit(513, 199, 520, 199);
    if (n == 600) {
      EXPECT_EQ(text, " 600 points cannot be Plotted.\nOnly 520 points plotted."
                      " 600 points cannot be Plotted.\nOnly 520 points plotted.");
      EXPECT_EQ(overhang, 0);
      EXPECT_EQ(px(508, 199), 15);
    } else {
      EXPECT_EQ(text, "");
      EXPECT_GT(overhang, 0);
    }
  }
}

TEST_F(PlotDataPreview, DegenerateSetsAreGuarded) {
  // Lag times of 0 and below have no place; the axis runs over the others.
  plot_data_preview(1, 4, rows({{0, -1, 10, 1000}}), rows({{3, 3, 1, 1}}));
  EXPECT_EQ(px(0, 199), 15);
  EXPECT_GT(lit(513, 199, 520, 199), 0);
  EXPECT_EQ(lit(1, 199, 511, 199), 511);  // from point 3 straight on to point 4
  // Equal times and a largest value of 0: scales 1, every point at (0, 299).
  plot_data_preview(1, 3, rows({{5, 5, 5}}), rows({{0, 0, 0}}));
  EXPECT_EQ(lit(1, 16, 511, 298), 0);
  EXPECT_EQ(screen_key_waits(), 2);
}

}  // namespace
