#include "plot/plot_distribution.h"

#include <limits>

#include "plot_fixture.h"

namespace {

// Box 300 x 300 at screen (80, 50): box pixel (x, y) is screen (80 + x, 50 + y).
constexpr int bx = 80, by = 50;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

class PlotDistribution : public PlotTest {};

// Lit pixels strictly inside the box (its outline excluded).
int inside() { return PlotTest::lit(bx + 1, by + 1, bx + 298, by + 298); }

TEST_F(PlotDistribution, AllAmplitudesZeroLieOnTheBottomEdge) {
  const fvec tau = make({1, 10, 100, 1000});
  plot_distribution("run.dat", 4, tau, make({0, 0, 0, 0}), 0);
  EXPECT_EQ(out(),
            "\t\trun.dat\n"
            "\n\t\t\t\t\t\ttau range:1.000to1000.000 ns\n"
            "\n\t\t\t\t\t\tAmp:         0to       1.1\n");
  EXPECT_EQ(inside(), 0);  // curve and zero line both on row 299
  for (int x = 0; x <= 299; ++x) EXPECT_EQ(px(bx + x, by + 299), 15) << x;
  EXPECT_EQ(px(bx - 1, by + 299), 0);
  EXPECT_EQ(px(bx + 300, by + 299), 0);
}

TEST_F(PlotDistribution, EqualAmplitudesReachAbout1Over1Point1) {
  const fvec tau = make({1, 10, 100, 1000});
  plot_distribution("t", 4, tau, make({2.385f, 2.385f, 2.385f, 2.385f}), 0);
  EXPECT_NE(out().find("Amp:         0to      2.62\n"), std::string::npos);
  // Grid points 2 and 3 at x 99 and 199, both at 299 - 272 = 27.
  EXPECT_EQ(px(bx + 99, by + 27), 15);
  EXPECT_EQ(px(bx + 199, by + 27), 15);
  EXPECT_EQ(lit(bx + 100, by + 27, bx + 198, by + 27), 99);
  EXPECT_EQ(lit(bx + 200, by + 1, bx + 298, by + 298), 0);  // the last point is not drawn
}

TEST_F(PlotDistribution, TwoGridPointsDrawNoCurveThreeDrawOneLine) {
  plot_distribution("t", 2, make({1, 1000}), make({0, 5}), 0);
  EXPECT_EQ(inside(), 0);
  plot_distribution("t", 3, make({1, 10, 1000}), make({0, 5, 0}), 0);
  // One line from the bottom left corner to grid point 2 at (99, 27).
  EXPECT_EQ(px(bx + 99, by + 27), 15);
  EXPECT_EQ(px(bx + 1, by + 297), 15);
  EXPECT_EQ(inside(), 272 - 1);  // rows 27..298 of the line, one pixel each
}

TEST_F(PlotDistribution, ZeroLineAtTheHeightOfAmplitudeZero) {
  // ymin -1, ymax 1.1: yscale 0.007, y0 = trunc(-142.86) + 299 = 157.
  plot_distribution("t", 4, make({1, 10, 100, 1000}), make({0, -1, 1, 0}), 0);
  EXPECT_EQ(lit(bx, by + 157, bx + 299, by + 157), 300);
  // ymin 1 > 0: y0 = trunc(1 / (3.4 / 300)) + 299 = 387, below the box, drawn.
  plot_distribution("t", 4, make({1, 10, 100, 1000}), make({1, 2, 3, 4}), 0);
  EXPECT_EQ(lit(bx, by + 387, bx + 299, by + 387), 300);
  EXPECT_EQ(lit(bx, by + 386, bx + 299, by + 386), 0);
}

TEST_F(PlotDistribution, LabelsAndBoxStandWhereTheLayoutSays) {
  plot_distribution("t", 4, make({1, 10, 100, 1000}), make({0, 1, 2, 0}), 0);
  EXPECT_EQ(cells(1, 30, 8), "Q.L.V.K.");
  EXPECT_EQ(cells(23, 10, 2), "1#");
  EXPECT_EQ(cells(23, 45, 5), "1000#");
  EXPECT_EQ(cells(15, 50, 9), "Amplitude");
  EXPECT_EQ(cells(24, 25, 8), "Tau (ns)");
  EXPECT_EQ(cells(1, 17, 1), "t");  // the title, printed on the screen as well
  for (int c : {px(80, 50), px(379, 50), px(80, 349), px(379, 349)}) EXPECT_EQ(c, 15);
  EXPECT_EQ(px(79, 50), 0);
}

TEST_F(PlotDistribution, LeaveDecidesTheModeAndGraphicsStartsOnlyOnce) {
  const fvec tau = make({1, 10, 100});
  const fvec amp = make({1, 2, 1});
  plot_distribution("t", 3, tau, amp, 0);
  plot_distribution("t", 3, tau, amp, 0);
  EXPECT_TRUE(graphics_on);
  EXPECT_TRUE(screen_framebuffer().graphics);
  EXPECT_EQ(screen_framebuffer().mode_sets, 1);  // the second call only cleared and redrew
  plot_distribution("t", 3, tau, amp, 1);
  EXPECT_FALSE(graphics_on);
  EXPECT_FALSE(screen_framebuffer().graphics);
  EXPECT_EQ(screen_framebuffer().mode_sets, 2);
  EXPECT_EQ(screen_key_waits(), 0);
}

// Degenerate grids and amplitudes draw something sane and never divide by
// zero or convert a non-number.
TEST_F(PlotDistribution, DegenerateInputsAreGuarded) {
  plot_distribution("t", 1, make({5}), make({2}), 0);  // zero-width axis
  EXPECT_NE(out().find("tau range:5.000to5.000 ns"), std::string::npos);
  EXPECT_EQ(lit(bx, by + 299, bx + 299, by + 299), 300);
  recapture();

  // A grid value of 0: the axis runs from tau 10 to 1000.
  plot_distribution("t", 4, make({0, 10, 100, 1000}), make({1, 2, 2, 1}), 0);
  // Point 2 (tau 10) at x -1, point 3 (tau 100) at x trunc(1 / (2 / 300)) - 1.
  EXPECT_EQ(lit(0, by, bx - 2, by + 299), 0);
  EXPECT_EQ(lit(bx + 300, by, bx + 303, by + 299), 0);
  EXPECT_EQ(cells(23, 10, 2), "0#");

  // A non-number amplitude is not drawn; the curve goes on to the next point.
  plot_distribution("t", 4, make({1, 10, 100, 1000}), make({0, nan, 1, 0}), 0);
  EXPECT_EQ(px(bx + 199, by + 27), 15);
  EXPECT_EQ(px(bx + 1, by + 298), 15);  // line from the corner straight to point 3

  // All amplitudes not a number: the box and labels, no curve.
  plot_distribution("t", 3, make({1, 10, 100}), make({nan, nan, nan}), 0);
  EXPECT_EQ(inside(), 0);
}

}  // namespace
