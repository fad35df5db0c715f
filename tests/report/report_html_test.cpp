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
  for (const char* part : {"<title>Korvel report: A&amp;B.DAT</title>", "<h2>Answer</h2>", "<h2>Warnings</h2>",
                           "<li>chi-square &lt;per point&gt; is high</li>",
                           "<h2>The cycles' reported distribution (the MEM procedure as specified by datkorve)</h2>",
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
  EXPECT_NE(page.find("the run was made without them; <code>korvel --batch --report</code>"), std::string::npos);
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

namespace {

// The part of the page from its answer to the next section.
std::string answer_part(const std::string& page) {
  const std::size_t at = page.find("<h2>Answer</h2>");
  if (at == std::string::npos) return "";
  return page.substr(at, page.find("<h2>", at + 1) - at);
}

struct answer_case {
  const char* name;
  const char* unit;  // the page's
  bool decided, count_decided;
  std::vector<report_reading> readings;
  std::vector<report_population> edges;
  std::vector<std::string> shown, absent;  // in the answer's part of the page, in order; not there
  int count = -1;         // the decided number (-1: that of the first reading)
  int count_reading = 0;
};
void PrintTo(const answer_case& c, std::ostream* os) { *os << c.name; }

const double nan = std::nan("");
// x in log10 ns: 4.466 is 29.2 us, 6.142 is 1.39 ms.
const report_population one_fast{"species", true, 4.466, 0.003, 1.0, 0.0, 0, 0};
const report_population slow_of_two{"species", true, 6.642, 0.032, 0.376, 0.033, 0, 0};
const report_population fast_of_two{"species", true, 5.866, 0.029, 0.624, 0.033, 0, 0};
const report_population broad{"broad", true, 6.142, 0.004, 1.0, 0.0, 0.41, 0.01};
const report_population edge_row{"fast", false, nan, nan, 0.126, 0.069, 0, 0};

const answer_case answer_cases[] = {
    {"decided_one_species",
     "ns",
     true,
     true,
     {{"one_species", 0.999, {one_fast}}, {"two_species", 0.001, {fast_of_two, slow_of_two}}},
     {},
     {"One species (probability 0.999)", "<table class=\"answer\">", "<td class=\"l\">one species</td><td>0.999</td>",
      "29.2 \xc2\xb5s (29 &ndash; 29.4)", "<td>1.000 &plusmn; 0.000</td>", "Quote these numbers."},
     {"<td>0.001</td>", "rowspan"}},  // the next reading is named in words only
    // The same answer in a page converted to us: the same times.
    {"decided_in_us",
     "us",
     true,
     true,
     {{"one_species", 0.999, {{"species", true, 1.466, 0.003, 1.0, 0.0, 0, 0}}}},
     {},
     {"29.2 \xc2\xb5s (29 &ndash; 29.4)"},
     {}},
    // Undecided: both readings with their probabilities, the two species in
    // one group of rows; the edge row without an estimate.
    {"undecided_with_edge",
     "ns",
     false,
     false,
     {{"two_species", 0.805, {fast_of_two, slow_of_two}}, {"one_lognormal", 0.195, {broad}}},
     {edge_row},
     {"Undecided", "<td class=\"l\" rowspan=\"2\">two species a factor 6.0 apart</td><td rowspan=\"2\">0.805</td>",
      "735 \xc2\xb5s", "4.39 ms", "<td class=\"l\">one broad population</td><td>0.195</td>", "1.39 ms",
      "<td>0.41 &plusmn; 0.01</td>", "<td class=\"l\">fast edge</td><td>&ndash;</td><td>&ndash;</td>",
      "<td>0.126 &plusmn; 0.069</td>", "quote them with their probabilities"},
     {"Quote these numbers."}},
    // A decided number of populations: its readings, not the others.
    {"number_decided",
     "ns",
     false,
     true,
     {{"one_species", 0.81, {one_fast}}, {"one_lognormal", 0.17, {{"broad", true, 4.465, 0.01, 1.0, 0.0, 0.03, 0.18}}},
      {"two_species", 0.02, {fast_of_two, slow_of_two}}},
     {},
     {"<td class=\"l\">one species</td><td>0.810</td>", "<td class=\"l\">one broad population</td><td>0.170</td>",
      "The number of populations is decided"},
     {"two species a factor", "<td>0.020</td>", "Quote these numbers."}},
    // A number decided against a more probable reading the data exclude:
    // the probability is that of the number, and the sentence says why it
    // is decided all the same.
    {"number_decided_against_a_more_probable_reading",
     "ns",
     false,
     true,
     {{"one_lognormal", 0.9, {broad}}, {"two_species", 0.1, {fast_of_two, slow_of_two}}},
     {},
     {"Two populations inside the grid (probability 0.100): two species a factor 6.0 apart",
      "The data exclude one broad population (p 0.90), the more probable reading.",
      "The number of populations is decided"},
     {"<td class=\"l\">one broad population</td>", "Quote these numbers."},
     2,
     1},
    // Spans that reach into the next unit keep three digits without an exponent.
    {"span_into_the_next_unit",
     "ns",
     true,
     true,
     {{"one_species", 1.0, {{"species", true, 8.950, 0.102, 1.0, 0.0, 0, 0}}}},
     {},
     {"891 ms (705 &ndash; 1127)"},
     {"e+"}},
};

class AnswerHead : public ::testing::TestWithParam<answer_case> {};

TEST_P(AnswerHead, ThePageOpensWithTheAnswerInWordsAndATable) {
  const answer_case& c = GetParam();
  report_data d = small_report();
  d.time_unit = c.unit;
  d.has_species = d.has_answer = true;
  d.answer.decided = c.decided;
  d.answer.count_decided = c.count_decided;
  d.answer.count = c.count >= 0 ? c.count : static_cast<int>(c.readings[0].populations.size());
  d.answer.count_reading = c.count_reading;
  for (const report_reading& r : c.readings)
    if (static_cast<int>(r.populations.size()) == d.answer.count) d.answer.count_probability += r.probability;
  d.answer.leading = 2;
  d.answer.readings = c.readings;
  d.answer.edges = c.edges;
  const std::string page = report_html(d, {"a warning"}, {fake_svg, fake_svg, fake_svg, ""});
  EXPECT_EQ(page.find("<h2>"), page.find("<h2>Answer</h2>"));
  const std::string head = answer_part(page);
  std::size_t at = 0;
  for (const std::string& s : c.shown) {
    const std::size_t next = head.find(s, at);
    ASSERT_NE(next, std::string::npos) << "missing or out of order: " << s << "\n" << head;
    at = next;
  }
  for (const std::string& s : c.absent) EXPECT_EQ(head.find(s), std::string::npos) << s << "\n" << head;
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerHead, ::testing::ValuesIn(answer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an answer the head says why and how to get one.
TEST(AnswerHead, WithoutTheSpeciesCountItSaysHowToGetIt) {
  report_data d = small_report();
  std::string head = answer_part(report_html(d, {}, {fake_svg, fake_svg, fake_svg, ""}));
  EXPECT_NE(head.find("the run was made without the species count; <code>korvel --batch --report</code>"),
            std::string::npos)
      << head;
  d.has_species = true;
  head = answer_part(report_html(d, {}, {fake_svg, fake_svg, fake_svg, ""}));
  EXPECT_NE(head.find("found no model inside its priors"), std::string::npos) << head;
  EXPECT_EQ(head.find("<table"), std::string::npos);
}

}  // namespace
