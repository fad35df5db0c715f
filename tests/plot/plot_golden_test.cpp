// One golden PNG per plot, of a fixed small case: a two-peak distribution
// on a 24-point grid and one data set of 48 points made from it (model plus
// fixed noise), drawn with the real console font. The framebuffer must match
// the committed image pixel for pixel; on a difference the test writes what it
// drew beside the build and names the first differing pixel.
//
// KORVEL_UPDATE_GOLDEN=1 rewrites the images in the source tree instead
// (golden.h): a person looks at them before they are committed.
#include <cstdlib>
#include <iterator>

#include "platform/font.h"
#include "platform/png_writer.h"
#include "plot/plot_data_preview.h"
#include "plot/plot_distribution.h"
#include "plot/plot_fit_residuals.h"
#include "golden.h"
#include "plot_fixture.h"
#include "png_decode.h"

namespace {

const float grid[] = {
    0.100000001f, 0.149249554f, 0.2227543f, 0.332459807f, 0.49619475f, 0.740568459f, 1.10529518f,
    1.64964807f, 2.4620924f, 3.67466187f, 5.48441648f, 8.18546772f, 12.216773f, 18.2334805f,
    27.2133884f, 40.61586f, 60.618988f, 90.4735718f, 135.031403f, 201.533768f, 300.788239f,
    448.92514f, 670.018738f, 1000.0f,
};
const float dist[] = {
    9.00281378e-08f, 3.74573642e-06f, 9.51125912e-05f, 0.00147394289f, 0.0139400773f, 0.0804621428f,
    0.28343913f, 0.609354377f, 0.799506366f, 0.640200138f, 0.312861025f, 0.0933108777f,
    0.0170175433f, 0.00269551645f, 0.0101848096f, 0.0638599768f, 0.207023859f, 0.342725277f,
    0.289714873f, 0.125052989f, 0.027562337f, 0.00310196332f, 0.000178260816f, 5.23086828e-06f,
};
const float lag[] = {
    0.00100000005f, 0.00127756491f, 0.00163217215f, 0.00208520587f, 0.00266398583f, 0.00340341497f,
    0.0043480834f, 0.00555495871f, 0.00709682051f, 0.00906664878f, 0.0115832333f, 0.014798332f,
    0.0189058296f, 0.0241534244f, 0.0308575686f, 0.0394225456f, 0.0503648631f, 0.0643443838f,
    0.0822041258f, 0.105021112f, 0.134171277f, 0.171412528f, 0.218990624f, 0.279774755f,
    0.357430398f, 0.456640542f, 0.583387911f, 0.745315969f, 0.952189565f, 1.21648395f, 1.55413723f,
    1.98551118f, 2.53661942f, 3.24069595f, 4.14019966f, 5.28937387f, 6.75751829f, 8.63316822f,
    11.0294333f, 14.0908165f, 18.0019341f, 22.9986382f, 29.3822536f, 37.537735f, 47.9568939f,
    61.2680473f, 78.2739105f, 100.0f,
};
const float model[] = {
    3.92239523f, 3.922014f, 3.92152715f, 3.92090559f, 3.92011189f, 3.91909885f, 3.91780615f,
    3.91615677f, 3.9140532f, 3.91137171f, 3.90795588f, 3.90360761f, 3.89807796f, 3.89105463f,
    3.88214827f, 3.87087655f, 3.8566463f, 3.8387363f, 3.81628132f, 3.78826046f, 3.75349522f,
    3.71066189f, 3.6583271f, 3.59501314f, 3.51929665f, 3.42994618f, 3.32608867f, 3.20738864f,
    3.07421494f, 2.92775798f, 2.77005959f, 2.603935f, 2.43277431f, 2.26024652f, 2.08995056f,
    1.92506909f, 1.76808929f, 1.62062991f, 1.48339844f, 1.35627043f, 1.23846579f, 1.12878633f,
    1.02587152f, 0.928438842f, 0.835476339f, 0.746366858f, 0.660931945f, 0.579395592f,
};
const float measured[] = {
    3.91932464f, 3.92815113f, 3.91881394f, 3.91712475f, 3.90895176f, 3.91653919f, 3.93114901f,
    3.92124653f, 3.92649579f, 3.91435862f, 3.91269302f, 3.90583158f, 3.87808514f, 3.9013176f,
    3.88822508f, 3.87686229f, 3.83634996f, 3.81780958f, 3.80560589f, 3.78264213f, 3.75716043f,
    3.7101109f, 3.66457891f, 3.58730626f, 3.52300096f, 3.43467617f, 3.31815505f, 3.22799897f,
    3.08089447f, 2.94212198f, 2.76261544f, 2.59506059f, 2.42864561f, 2.25896955f, 2.09753537f,
    1.92805028f, 1.76272094f, 1.60914695f, 1.47715139f, 1.37092149f, 1.22877049f, 1.1317234f,
    1.03098977f, 0.910561919f, 0.836058021f, 0.762041807f, 0.636759579f, 0.575536489f,
};
const float residual[] = {
    0.255880296f, -0.511431515f, 0.226096168f, 0.315068424f, 0.930018187f, 0.213301942f,
    -1.11191738f, -0.424146682f, -1.03687906f, -0.248902723f, -0.394769639f, -0.185326666f,
    1.66606247f, -0.855250955f, -0.50638485f, -0.49881804f, 1.69136453f, 1.74388814f, 0.889615357f,
    0.468189269f, -0.305445999f, 0.0459117293f, -0.520974874f, 0.642234743f, -0.308703154f,
    -0.394154489f, 0.661137342f, -1.71753037f, -0.556609333f, -1.19700527f, 0.620332897f,
    0.739515901f, 0.344046682f, 0.106421329f, -0.632078767f, -0.248427257f, 0.447354883f,
    0.956912339f, 0.520590305f, -1.22092128f, 0.807946444f, -0.24475874f, -0.426518977f,
    1.48974311f, -0.0484743565f, -1.30624366f, 2.01436377f, 0.321593851f,
};

template <std::size_t N>
fvec vec(const float (&a)[N]) {
  fvec v = vector(1, static_cast<int>(N));
  for (std::size_t i = 0; i < N; ++i) v[static_cast<int>(i) + 1] = a[i];
  return v;
}
constexpr int ma = static_cast<int>(std::size(grid));
constexpr int np = static_cast<int>(std::size(lag));

class PlotGolden : public PlotTest {
 protected:
  void SetUp() override {
    PlotTest::SetUp();
    screen_set_font_path(font_default_path);
  }
  // Compares the framebuffer with golden/<name>.png.
  void check(const std::string& name) {
    const framebuffer& fb = screen_framebuffer();
    const std::string golden = std::string(KORVEL_GOLDEN_DIR) + "/" + name + ".png";
    std::string why;
    if (golden_updating()) {
      ASSERT_TRUE(png_write_screen(golden, fb, why)) << why;
      GTEST_SKIP() << "golden file rewritten: " << golden;
    }
    decoded_png png;
    ASSERT_EQ(png_decode(golden, png), "") << golden;
    ASSERT_EQ(png.px.size(), fb.px.size());
    for (std::size_t i = 0; i < fb.px.size(); ++i) {
      if (png.px[i] != fb.px[i]) {
        const std::string drawn = test_temp(name + "-drawn.png");
        png_write_screen(drawn, fb, why);
        FAIL() << name << ": first difference at pixel (" << i % fb_width << ", " << i / fb_width
               << "): golden " << int(png.px[i]) << ", drawn " << int(fb.px[i]) << "; drawn picture in "
               << drawn;
      }
    }
  }
};

TEST_F(PlotGolden, Distribution) {
  plot_distribution("example.dat", ma, vec(grid), vec(dist), 0);
  check("distribution");
}

TEST_F(PlotGolden, FitResiduals) {
  i16vec npts = ivector(1, 1), first = ivector(1, 1), fitstart = ivector(1, 1);
  npts[1] = np;
  first[1] = 1;
  fitstart[1] = 2;
  const fvec tau = vec(grid), amp = vec(dist);
  // Text mode keeps the pixels: the framebuffer still holds the screen of the key wait.
  plot_fit_residuals(1, np, npts, vec(lag), vec(measured), vec(model), vec(residual), first, fitstart, ma,
                     tau, amp);
  check("fit_residuals");
}

TEST_F(PlotGolden, DataPreview) {
  fmat t = matrix(1, 1, 1, np), v = matrix(1, 1, 1, np);
  for (int j = 1; j <= np; ++j) {
    t[1][j] = lag[j - 1];
    v[1][j] = measured[j - 1];
  }
  plot_data_preview(1, np, t, v);
  check("data_preview");
}

}  // namespace
