// The page: its sections in order, the warnings as text, every figure
// inline with ids of its own, nothing that runs or fetches; the numbering
// of cycles and peaks.
#include "report/report_html.h"

#include <gtest/gtest.h>

#include "report/report_summary.h"
#include "report/report_tables.h"
#include "report_fixture.h"

namespace {

const std::string fake_svg =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><defs>"
    "<symbol id=\"glyph0-1\"/></defs><use xlink:href=\"#glyph0-1\"/></svg>\n";

TEST(Page, SectionsInOrderWithTheRunsFacts) {
  report_data d = small_report();
  d.data_file = "A&B.DAT";
  const std::string page = report_html(d, {"chi-square <per point> is high"}, {fake_svg, fake_svg, fake_svg, ""});
  std::size_t at = 0;
  for (const char* part : {"<title>Korvel report: A&amp;B.DAT</title>", "<h2>Warnings</h2>",
                           "<li>chi-square &lt;per point&gt; is high</li>", "<h2>Result</h2>",
                           "Reported: cycle 2, the stored cycle with the smallest chi-square",
                           "<h2>Peaks</h2>", "<h2>Figures</h2>", "<figure id=\"fit\">", "<figure id=\"distribution\">",
                           "<figure id=\"cycles\">", "<h2>Cycles</h2>", "yes (reported)", "<h2>Settings</h2>",
                           "noise model", "<h2>Files</h2>", "</html>\n"}) {
    const std::size_t next = page.find(part, at);
    ASSERT_NE(next, std::string::npos) << "missing or out of order: " << part;
    at = next;
  }
  EXPECT_EQ(page.find("<?xml"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  for (const char* prefix : {"fit", "distribution", "cycles"})
    EXPECT_NE(page.find("id=\"" + std::string(prefix) + "-glyph0-1\""), std::string::npos) << prefix;
}

TEST(Page, NoWarningSaysSoAndPeaksWithoutErrorsSayHowToGetThem) {
  const std::string page = report_html(small_report(), {}, {fake_svg, fake_svg, fake_svg, ""});
  EXPECT_NE(page.find("No warnings"), std::string::npos);
  EXPECT_NE(page.find("run with <code>--errors</code>"), std::string::npos);
  EXPECT_EQ(page.find("&plusmn; 0"), std::string::npos);  // no error bars shown without them
}

// The peak table reads each time in the unit that suits it, and gives a
// peak's own span, not its region's ends (which a lone narrow peak's reach
// along the whole grid); the settings' times likewise.
TEST(Page, PeakTimesReadInMicrosecondsAndMillisecondsWithTheirOwnSpan) {
  report_data d = small_report();  // in ns
  d.peaks = {{"classic", 1, "species", 200, 2.68e10, 27712, 0.5, 1.0, true, 0.008, 0.001, 0.0, "", 0.97, 17300,
              46500},
             {"classic", 2, "species", 2.7e5, 2.68e10, 4.7e6, 0.5, 1.0, true, 0.031, 0.001, 0.0, "", 0.97, 820e3,
              1.49e6}};
  const std::string page = report_html(d, {}, {fake_svg, fake_svg, fake_svg, ""});
  EXPECT_NE(page.find("<td>27.7 \xc2\xb5s</td><td>0.008</td><td>17.3 &ndash; 46.5 \xc2\xb5s</td><td>0.43</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<td>4.70 ms</td><td>0.031</td><td>820 \xc2\xb5s &ndash; 1.49 ms</td><td>0.26</td>"),
            std::string::npos);
  EXPECT_EQ(page.find("2.68e+10"), std::string::npos);
  EXPECT_NE(page.find(", from 10.0 ns to 10.0 \xc2\xb5s</td>"), std::string::npos);
}

}  // namespace

namespace {

// One numbering of cycles and peaks: the run's cycle number, else (a report
// from files that do not give it) the reported cycle's place among the
// stored ones, never a stored number passed off as a cycle number; edge
// mass labelled by its side, the species numbered among themselves.
TEST(Page, CyclesInTheRunsNumberingEdgesLabelledNotNumbered) {
  report_data d = small_report();
  d.peaks.insert(d.peaks.begin(), {"reported", 0, "edge", 1, 10, 3, 0.01, 0.02, false, 0, 0, 0, "fast", NAN});
  const std::string page = report_html(d, {}, {fake_svg, fake_svg, fake_svg, ""});
  EXPECT_NE(page.find("<td class=\"l\">reported</td><td>fast edge</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"l\">reported</td><td>1</td>"), std::string::npos);
  EXPECT_EQ(page.find("stored cycle 2"), std::string::npos);
  EXPECT_EQ(reported_cycle_name(d), "cycle 2");

  d.cycles = {{1, true, 12, 1.31, 0.49, 1.1}, {0, true, 20, 1.0234567891, 0.5, 0.9}, {9, true, 7, 1.5, 0.51, 1.2}};
  d.reported_cycle = 0, d.reported_stored = 2, d.cycle_numbers_known = false;
  const std::string files = report_html(d, {}, {fake_svg, fake_svg, fake_svg, ""});
  EXPECT_NE(files.find("Reported: the 2nd of the 3 stored cycles, the stored cycle with the smallest"),
            std::string::npos);
  EXPECT_NE(files.find("<tr style=\"font-weight:bold\"><td>&ndash;</td><td>yes (reported)</td>"), std::string::npos);
  EXPECT_NE(cycles_csv(d).find("\n,1,20,1.02345679,"), std::string::npos) << cycles_csv(d);
  EXPECT_NE(summary_json(d, {}).find("\"reported_cycle\": null,"), std::string::npos);
  EXPECT_NE(summary_json(d, {}).find("\"chi2_per_point\": 1.02345679,"), std::string::npos);
  EXPECT_NE(peaks_csv(d).find("\nreported,fast edge,"), std::string::npos) << peaks_csv(d);
  EXPECT_NE(peaks_csv(d).find("\nreported,1,"), std::string::npos);
}

}  // namespace
