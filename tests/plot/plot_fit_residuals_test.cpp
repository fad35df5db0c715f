#include "plot/plot_fit_residuals.h"

#include <cmath>
#include <vector>

#include "plot_fixture.h"

namespace {

// Panels' top left corners on the screen.
constexpr int data_y = 20, res_y = 340, dist_x = 300, dist_y = 20;

// One stored cycle; by default one set of four points at lag 1, 10, 100,
// 1000, which land at x 0, 100, 200, 300 (xscale 3 / 300 = 0.01).
struct fit_case {
  int jx = 1;
  std::vector<int> npts = {4};
  std::vector<float> time = {1, 10, 100, 1000}, expt = {3, 1, 1, 1}, calc = {2, 2, 2, 2},
                     res = {0, 0, 0, 0};
  std::vector<int> first = {1}, fitstart = {1};
  std::vector<float> tau = {1, 10, 100}, amp = {0, 2, 1};
};

class PlotFitResiduals : public PlotTest {
 protected:
  void draw(const fit_case& c) {
    const int ntot = static_cast<int>(c.time.size());
    auto fv = [](const std::vector<float>& v) {
      fvec r = vector(1, static_cast<int>(v.size()));
      for (std::size_t i = 0; i < v.size(); ++i) r[static_cast<int>(i) + 1] = v[i];
      return r;
    };
    auto iv = [](const std::vector<int>& v) {
      i16vec r = ivector(1, static_cast<int>(v.size()));
      for (std::size_t i = 0; i < v.size(); ++i) r[static_cast<int>(i) + 1] = static_cast<std::int16_t>(v[i]);
      return r;
    };
    plot_fit_residuals(c.jx, ntot, iv(c.npts), fv(c.time), fv(c.expt), fv(c.calc), fv(c.res), iv(c.first),
                       iv(c.fitstart), static_cast<int>(c.tau.size()), fv(c.tau), fv(c.amp));
  }
};

TEST_F(PlotFitResiduals, OneSetOnOneScreenThenTextMode) {
  fit_case c;
  graphics_on = true;  // coming from the distribution plot
  draw(c);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(screen_key_waits(), 1);
  EXPECT_FALSE(graphics_on);
  EXPECT_FALSE(screen_framebuffer().graphics);
  EXPECT_EQ(cells(1, 1, 45), "KORVEL.Date:11Mar02.Author:Korvel developers#");
  // Measured points (white): ymax 3, yscale 0.01; value 1 at 299 - 100.
  EXPECT_EQ(px(100, data_y + 199), 15);
  EXPECT_EQ(px(200, data_y + 199), 15);
  EXPECT_EQ(px(300, data_y + 199), 15);  // the largest lag one beyond the right edge
  EXPECT_EQ(px(0, data_y - 1), 15);      // the largest value one above the top edge
  // Model curve (light red) at 299 - 200, from the bottom left corner.
  EXPECT_EQ(px(150, data_y + 99), 12);
  EXPECT_EQ(px(0, data_y + 200), 12);
  // Residual panel: box and zero line light red, all residuals 0 on row 50.
  EXPECT_EQ(px(150, res_y + 49), 12);
  EXPECT_EQ(px(299, res_y), 12);
  EXPECT_EQ(px(150, res_y + 50), 15);
  EXPECT_EQ(cells(22, 30, 3), "RES");
  EXPECT_EQ(cells(22, 1, 2), "0#");
  EXPECT_EQ(cells(28, 1, 3), "-0#");
  // Distribution panel box, white.
  EXPECT_EQ(px(dist_x + 249, dist_y + 299), 15);
  EXPECT_EQ(px(dist_x + 250, dist_y + 299), 0);
}

struct residual_case {
  const char* name;
  std::vector<float> res;
  std::vector<int> rows;  // expected row of points 1..4 in the residual panel
  const char* upper;      // labels at rows 22 and 28
  const char* lower;
};
void PrintTo(const residual_case& c, std::ostream* os) { *os << c.name; }
const residual_case residual_cases[] = {
    // rmax 5: rscale 10; -20 would be row 250 and is clamped to the bottom row.
    {"beyond_the_panel_clamped", {0, 5, -20, 5}, {50, 0, 99, 0}, "5#", "-5#"},
    // rmax 0: rscale 1.
    {"largest_zero", {0, -3, 0, -30}, {50, 53, 50, 80}, "0#", "-0#"},
    // rmax -2: rscale -25, the panel upside down.
    {"all_negative", {-2, -4, -2, -2}, {0, 0, 0, 0}, "-2#", "--2#"},
};

class PlotFitResidualRows : public PlotFitResiduals, public ::testing::WithParamInterface<residual_case> {};

TEST_P(PlotFitResidualRows, AreScaledAndClamped) {
  const residual_case& r = GetParam();
  fit_case c;
  c.res = r.res;
  draw(c);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(px(100 * k, res_y + r.rows[static_cast<std::size_t>(k)]), 15) << k;
  EXPECT_EQ(cells(22, 1, static_cast<int>(std::string(r.upper).size())), r.upper);
  EXPECT_EQ(cells(28, 1, static_cast<int>(std::string(r.lower).size())), r.lower);
}
INSTANTIATE_TEST_SUITE_P(Table, PlotFitResidualRows, ::testing::ValuesIn(residual_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlotFitResiduals, PointsBeforeTheFitStartAreMovedThrough) {
  fit_case c;
  c.fitstart = {3};
  c.calc = {2, 1, 2, 2};
  c.res = {0, 1, 0, 0};
  draw(c);
  EXPECT_EQ(lit(0, data_y + 1, 0, data_y + 298, 12), 0);  // no line up from the corner
  EXPECT_EQ(px(50, data_y + 149), 0);                     // nor from point 1 to 2
  EXPECT_EQ(px(150, data_y + 149), 12);                   // the drawn curve starts at point 2
  EXPECT_EQ(px(50, res_y + 25), 0);
  EXPECT_EQ(px(150, res_y + 25), 15);
}

TEST_F(PlotFitResiduals, SixHundredPointsDrawOnly520) {
  for (int n : {600, 520}) {
    SCOPED_TRACE(n);
    fit_case c;
    c.npts = {n};
    c.time.assign(static_cast<std::size_t>(n), 0.0f);
    for (int j = 1; j <= n; ++j) c.time[static_cast<std::size_t>(j - 1)] = static_cast<float>(j);
    c.expt.assign(static_cast<std::size_t>(n), 1.0f);
    c.expt.back() = 3.0f;  // ymax 3 from the last point, drawn or not
    c.calc.assign(static_cast<std::size_t>(n), 2.0f);
    c.calc.back() = 3.0f;
    c.res.assign(static_cast<std::size_t>(n), 0.0f);
    c.res.back() = 7.0f;  // rmax only over the drawn points
    recapture();
    draw(c);
    const std::string text = out();
    // A value of 3 lands on row -1, right of the console text on that row.
    const int above = lit(200, data_y - 1, 310, data_y - 1);
    if (n == 600) {
      EXPECT_EQ(text, " 600 points cannot be Plotted.\nOnly 520 points plotted.");
      EXPECT_EQ(above, 0);
      EXPECT_EQ(cells(22, 1, 2), "0#");
      EXPECT_GT(lit(1, data_y + 199, 298, data_y + 199, 15), 0);  // scaled by the ymax of all points
    } else {
      EXPECT_EQ(text, "");
      EXPECT_GT(above, 0);
      EXPECT_EQ(cells(22, 1, 2), "7#");
    }
  }
}

TEST_F(PlotFitResiduals, ANonPositiveTimeIsReportedAndNotDrawn) {
  fit_case c;
  c.time = {0, 10, 100, 1000};
  c.fitstart = {3};  // the model curve does not cover the points at x 0
  draw(c);
  EXPECT_EQ(out(), "\n Error in line 65 yex[i]=0.000000");
  EXPECT_EQ(screen_key_waits(), 2);
  // The axis runs over the positive times: 10 at x 0, 1000 at x 300.
  EXPECT_EQ(px(0, data_y + 199), 15);
  EXPECT_GT(lit(295, data_y + 199, 300, data_y + 199, 15), 0);
  EXPECT_EQ(lit(1, data_y + 199, 298, data_y + 199, 15), 1);  // inside the box only point 3
}

TEST_F(PlotFitResiduals, SeveralSetsShareTheTimeAxis) {
  fit_case c;
  c.jx = 2;
  c.npts = {4, 4};
  c.time = {1, 10, 100, 1000, 1, 10, 100, 1000};
  c.expt = {3, 1, 1, 1, 3, 2, 2, 2};
  c.calc = {1.5f, 1.5f, 1.5f, 1.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  c.res = {0, 0, 0, 0, 0, 1, 1, 1};
  c.first = {1, 1};
  c.fitstart = {1, 1};
  draw(c);
  EXPECT_EQ(screen_key_waits(), 1);
  EXPECT_EQ(out(), "");
  for (int x : {100, 200, 300}) {
    EXPECT_EQ(px(x, data_y + 199), 15);  // set 1's points
    EXPECT_EQ(px(x, data_y + 99), 15);   // set 2's points, on the same x
  }
  EXPECT_EQ(px(150, data_y + 149), 12); // set 1's model curve, 299 - 150
  EXPECT_EQ(px(150, data_y + 249), 12); // set 2's model curve, 299 - 50
  EXPECT_EQ(px(0, data_y + 270), 12);   // each curve starts at the bottom left corner
  EXPECT_EQ(px(150, res_y + 50), 15);   // set 1's residuals
  EXPECT_EQ(px(150, res_y), 15);        // set 2's, at rmax 1
}

TEST_F(PlotFitResiduals, DistributionPanel) {
  fit_case c;
  c.tau = {1, 10, 100};
  c.amp = {2, 2, 2};  // all equal: ascale 1, the curve at trunc(299 - 2) = 297
  draw(c);
  EXPECT_EQ(px(dist_x + 60, dist_y + 297), 15);
  EXPECT_EQ(px(dist_x + 200, dist_y + 297), 15);

  fit_case rising;
  rising.tau = {1, 1000};
  rising.amp = {1, 2};  // amin 1 > 0: the curve rises above the box to -301
  draw(rising);
  EXPECT_GT(lit(dist_x, 16, dist_x + 10, 19), 0);  // above the panel, on the screen
  EXPECT_EQ(px(dist_x, dist_y + 299), 15);

  fit_case flat;
  flat.tau = {5, 5};  // zero-width tau axis, NaN amplitude: nothing is undefined
  flat.amp = {1, std::nanf("")};
  draw(flat);
  EXPECT_EQ(lit(dist_x + 1, dist_y + 1, dist_x + 248, dist_y + 298), 0);
  EXPECT_EQ(px(dist_x, dist_y + 298), 15);
}

}  // namespace
