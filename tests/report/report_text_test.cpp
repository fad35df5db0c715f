// The text helpers, the run record of the time unit and the inline SVG.
#include "report/report_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "report/figure_style.h"
#include "report/report_html.h"
#include "report/time_axis.h"
#include "report/time_unit.h"
#include "text/printable.h"

namespace {

// Bytes that are not UTF-8 become U+FFFD, one for each byte; UTF-8 stays.
struct utf8_case {
  const char* name;
  std::string in, out;
};
void PrintTo(const utf8_case& c, std::ostream* os) { *os << c.name; }
const std::string fffd = "\xef\xbf\xbd";
const utf8_case utf8_cases[] = {
    {"ascii", "TWO.DAT", "TWO.DAT"},
    {"two_three_four_bytes", "\xc2\xb5s \xcf\x84 \xe2\x82\xac \xf0\x9f\x94\xac",
     "\xc2\xb5s \xcf\x84 \xe2\x82\xac \xf0\x9f\x94\xac"},
    {"latin1_byte", "m\xe9sure.dat", "m" + fffd + "sure.dat"},
    {"lone_ff", "\xff", fffd},
    {"stray_continuation", "a\x80" "b", "a" + fffd + "b"},
    {"overlong_slash", "\xc0\xaf", fffd + fffd},
    {"surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
    {"above_10ffff", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
    {"cut_at_the_end", "ab\xe2\x82", "ab" + fffd + fffd},
};

class ValidUtf8 : public ::testing::TestWithParam<utf8_case> {};

TEST_P(ValidUtf8, ReplacesEveryByteThatIsNotUtf8) {
  const utf8_case& c = GetParam();
  EXPECT_EQ(valid_utf8(c.in), c.out);
  EXPECT_EQ(json_string(c.in), "\"" + c.out + "\"");
  EXPECT_EQ(html_escape(c.in), c.out);
  EXPECT_EQ(pl_text(c.in), c.out);
}

INSTANTIATE_TEST_SUITE_P(Table, ValidUtf8, ::testing::ValuesIn(utf8_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One value with its expected text in both formats; the two differ just for values that are not
// finite.
struct number_case {
  const char* name;
  double v;
  const char* csv;
  const char* json;
};
// GoogleTest finds this overload through the namespace of the type and prints the case name on a
// failure instead of raw bytes.
void PrintTo(const number_case& c, std::ostream* os) { *os << c.name; }
// The first case widens a float to double: nine significant digits show 0.0157321002, the value
// the float really holds, not the literal's 0.0157321.
const number_case number_cases[] = {
    {"float_digits", static_cast<double>(0.0157321f), "0.0157321002", "0.0157321002"},
    {"whole", 168, "168", "168"},
    {"tiny", 4e-7, "4e-07", "4e-07"},
    {"negative_exponent_large", -2.385e12, "-2.385e+12", "-2.385e+12"},
    {"nan", std::nan(""), "nan", "null"},
    {"inf", std::numeric_limits<double>::infinity(), "inf", "null"},
    {"minus_inf", -std::numeric_limits<double>::infinity(), "-inf", "null"},
};
class Numbers : public ::testing::TestWithParam<number_case> {};
TEST_P(Numbers, CsvKeepsAFloatsDigitsJsonHasNoNonFiniteNumber) {
  const number_case& c = GetParam();
  EXPECT_EQ(num9(c.v), c.csv);
  EXPECT_EQ(json_number(c.v), c.json);
}
// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Numbers, ::testing::ValuesIn(number_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Numbers, AFloatReadBackFromItsCsvTextIsTheSameFloat) {
  // Nine significant digits are enough to identify any 32-bit float, hence the exact comparison.
  // The list includes a value that is about the smallest normal float.
  for (const float v : {0.0157321f, 1.0f / 3.0f, 6.02214e23f, 1.17549435e-38f, 0.1f})
    EXPECT_EQ(std::strtof(num9(v).c_str(), nullptr), v) << num9(v);
}

TEST(Text, JsonAndHtmlEscapes) {
  EXPECT_EQ(json_string("A\"B\\C\nD\tE\x01"), "\"A\\\"B\\\\C\\nD\\tE\\u0001\"");
  // The ampersands of the inserted entities must not be escaped again, or &lt; would turn into
  // &amp;lt;.
  EXPECT_EQ(html_escape("a<b & \"c\">"), "a&lt;b &amp; &quot;c&quot;&gt;");
}

TEST(RunRecord, TheLineTimeUnitAnywhereInTheRecord) {
  EXPECT_EQ(parse_run_record("time_unit=us\n"), "us");
  // Other lines are passed over, and the carriage return must not end up in the unit.
  EXPECT_EQ(parse_run_record("# made by korvel-import\r\ntime_unit=ms\r\n"), "ms");
  // The key has to match in full; without it the result is empty.
  EXPECT_EQ(parse_run_record("unit=us\n"), "");
  EXPECT_EQ(parse_run_record(""), "");
  EXPECT_TRUE(is_time_unit("ns"));
  EXPECT_FALSE(is_time_unit("µs"));
  EXPECT_FALSE(is_time_unit(""));
}

TEST(RunRecord, TheUnitOfTheDataIsTheRecordsElseTheFallback) {
  std::string problem;
  EXPECT_EQ(run_time_unit("time_unit=us\n", "ns", problem), "us");
  EXPECT_EQ(problem, "");
  EXPECT_EQ(run_time_unit("", "ms", problem), "ms");
  EXPECT_EQ(problem, "");
  EXPECT_EQ(run_time_unit("time_unit=fortnights\n", "ns", problem), "ns");
  EXPECT_EQ(problem, "korvel-run.txt names the time unit 'fortnights', which is not s, ms, us or ns; the data are "
                     "taken to be in ns");
}

// Powers of ten, both ways; a float's digits survive a round trip.
TEST(TimeUnit, ConvertsByThePowerOfTenBetweenTheUnits) {
  struct row {
    const char *from, *to;
    double v, want;
    int decades;
  };
  const row rows[] = {{"ns", "us", 1488195, 1488.195, -3}, {"us", "ns", 1488.195, 1488195, 3},
                      {"ns", "s", 200, 2e-7, -9},         {"s", "ns", 2e-7, 200, 9},
                      {"ms", "ms", 0.5, 0.5, 0},          {"us", "ms", 0, 0, -3}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
    EXPECT_DOUBLE_EQ(in_time_unit(r.v, r.from, r.to), r.want);
    EXPECT_EQ(time_unit_decades(r.from, r.to), r.decades);
  }
  const float f = 1215.47388f;
  EXPECT_EQ(static_cast<float>(in_time_unit(in_time_unit(f, "ns", "s"), "s", "ns")), f);
}

struct readable_case {
  double v;
  const char* unit;
  const char* want;
};

// Three significant digits in the unit that keeps the time between 1 and
// 1000, whatever unit it comes in, from 0.1 us to 10 s and beyond.
const readable_case readable_cases[] = {
    {100, "ns", "100 ns"},          {1e-7, "s", "100 ns"},       {0.1, "us", "100 ns"},
    {999, "ns", "999 ns"},          {999.6, "ns", "1.00 us"},    {1000, "ns", "1.00 us"},
    {27712, "ns", "27.7 us"},       {27.7e-6, "s", "27.7 us"},   {0.0277, "ms", "27.7 us"},
    {9.996, "us", "10.0 us"},       {348, "us", "348 us"},       {999.7, "us", "1.00 ms"},
    {4.7e6, "ns", "4.70 ms"},       {0.82, "ms", "820 us"},      {1.49, "ms", "1.49 ms"},
    {0.36, "s", "360 ms"},          {1e9, "ns", "1.00 s"},       {10, "s", "10.0 s"},
    {2.684e11, "ns", "268 s"},      {2684, "s", "2680 s"},       {0.5, "ns", "0.500 ns"},
    {-27.7, "us", "-27.7 us"},      {0, "ms", "0 ms"},
};

TEST(TimeUnit, ATimeReadsInTheUnitThatKeepsItBetweenOneAndAThousand) {
  for (const readable_case& c : readable_cases) EXPECT_EQ(readable_time(c.v, c.unit), c.want) << c.v << " " << c.unit;
  EXPECT_EQ(readable_time(std::nan(""), "us"), "nan");
  EXPECT_EQ(readable_time(INFINITY, "us"), "inf");
  EXPECT_EQ(readable_unit(std::nan(""), "us"), "us");
}

// A log-time axis labels its decades as times, each in the unit that suits
// it, whatever unit the report's times are in; where the labels would touch,
// only every thousandfold.
TEST(TimeAxis, DecadesReadAsTimesInTheirOwnUnit) {
  const struct {
    double x;
    const char* unit;
    const char* want;
  } rows[] = {{2, "ns", "100 ns"}, {3, "ns", "1 \xc2\xb5s"},   {4, "ns", "10 \xc2\xb5s"}, {6, "ns", "1 ms"},
              {9, "ns", "1 s"},    {10, "ns", "10 s"},           {-1, "ms", "100 \xc2\xb5s"}, {0, "s", "1 s"},
              {-7, "s", "100 ns"}, {2.0000001, "us", "100 \xc2\xb5s"}};
  for (const auto& r : rows) EXPECT_EQ(time_tick_label(r.x, r.unit), r.want) << r.x << " " << r.unit;
  EXPECT_EQ(time_tick_step(2, 10, 0.8, 0.05), 1);   // 0.1 of the page per decade
  EXPECT_EQ(time_tick_step(2, 10, 0.5, 0.06), 3);   // 0.0625 per decade: too close
  EXPECT_EQ(time_tick_step(2, 20, 0.2, 0.06), 6);
  EXPECT_EQ(time_tick_step(3, 3, 0.8, 0.05), 1);    // an empty range
}

TEST(InlineSvg, IdsAndTheirReferencesGetThePrefixAndTheDeclarationGoes) {
  // Ids are shared by a whole HTML page, so two inlined figures that both define clip1 would
  // clash. Both reference forms, href and url(), must follow the renamed ids.
  const std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg><defs><symbol id=\"glyph0-1\"/><clipPath id=\"clip1\"/>"
      "</defs><use xlink:href=\"#glyph0-1\"/><g clip-path=\"url(#clip1)\"/></svg>\n";
  // The line break after the XML declaration goes with it, while the one at the end stays.
  EXPECT_EQ(inline_svg(svg, "fit"),
            "<svg><defs><symbol id=\"fit-glyph0-1\"/><clipPath id=\"fit-clip1\"/></defs>"
            "<use xlink:href=\"#fit-glyph0-1\"/><g clip-path=\"url(#fit-clip1)\"/></svg>\n");
}

TEST(Figures, TheCairoDeviceIsThereAndAnUnknownOneIsSaidToBeMissing) {
  EXPECT_TRUE(figure_device_available(figure_device)) << figure_device;
  EXPECT_FALSE(figure_device_available("no-such-device"));
  EXPECT_EQ(unit_label("us"), "\xc2\xb5s");
  EXPECT_EQ(unit_label("ms"), "ms");
}

// Labels that would touch go to rows of their own, and so does a label that
// a higher label's line would run through; a label clear of the others
// stays in the first row. Spans in any unit, pad 0.1; "classic 2" and
// "classic 3" once stood run together in one row.
TEST(Figures, LabelsThatWouldTouchAreStackedInRows) {
  const double none = NAN;
  const struct {
    const char* what;
    std::vector<double> from, to, mark;
    std::vector<int> rows;
    int count;
  } cases[] = {
      {"apart", {0, 2}, {1, 3}, {none, none}, {0, 0}, 1},
      {"overlapping", {0, 0.5}, {1, 1.5}, {none, none}, {0, 1}, 2},
      {"closer than the pad", {0, 1.05}, {1, 2}, {none, none}, {0, 1}, 2},
      {"the third fits the first row again", {0, 0.5, 1.2}, {1, 1.5, 2}, {none, none, none}, {0, 1, 0}, 2},
      {"given out of order", {4, 0, 0.2}, {5, 1, 1.2}, {none, none, none}, {0, 0, 1}, 2},
      {"three on one place", {1, 1, 1}, {2, 2, 2}, {none, none, none}, {0, 1, 2}, 3},
      // The second's line at 0.5 would cross the first below it: the first
      // goes down a row past it instead of the second.
      {"a line through a lower label", {0, 0.5}, {1, 1.5}, {0, 0.5}, {0, 1}, 2},
      {"a line under a label of the row", {0, 2, 0.6}, {1, 3, 0.9}, {0, 2, 0.6}, {0, 0, 1}, 2},
      {"a later label's line through an earlier one below", {0, 0.2, 0.6}, {0.4, 1.2, 1.0}, {0, 0.2, 0.6},
       {0, 1, 2}, 3},
      // Each over the other's line: no row clears both lines (this once
      // looked for one for ever); the lines go through.
      {"each over the other's line", {0, 0}, {1, 1}, {0.5, 0.5}, {0, 1}, 2},
      {"none", {}, {}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    std::vector<int> row;
    EXPECT_EQ(stack_spans(c.from, c.to, c.mark, 0.1, row), c.count) << c.what;
    EXPECT_EQ(row, c.rows) << c.what;
  }
}

TEST(Figures, AnAxisNeedingAPowerOfTenCarriesItInItsTitle) {
  const struct {
    double lo, hi;
    int e;
  } cases[] = {{0, 0.5, 0}, {0, 0.1, 0}, {-3, 3, 0}, {0, 999, 0}, {0, 0.042, -2}, {-0.003, 0.001, -3},
               {0, 1500, 3}, {0, 0, 0}, {0, NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(axis_exponent(c.lo, c.hi), c.e) << c.lo << " " << c.hi;
  EXPECT_EQ(scaled_label("G(t)", 0), "G(t)");
  EXPECT_EQ(scaled_label("G(t)", -2), "G(t) (\xc3\x97" "10#u-2#d)");
}

// At least four labelled ticks wherever the range allows: a colour bar over
// 1.4e5 .. 2e6 once had one (the decade 10^6).
TEST(Figures, AxisTicksGiveAtLeastTheLabelsAsked) {
  const struct {
    const char* what;
    double lo, hi;
    bool log_scale;
    std::vector<double> ticks;  // values (not log10) for a log axis
  } cases[] = {
      {"log, a decade and more", std::log10(1.4e5), std::log10(2e6), true, {2e5, 5e5, 1e6, 2e6}},
      {"log, four decades", 1, 5, true, {10, 100, 1000, 1e4, 1e5}},
      {"log, under a decade", std::log10(3e3), std::log10(2e4), true, {3e3, 4e3, 5e3, 6e3, 7e3, 8e3, 9e3, 1e4, 2e4}},
      {"log, narrow: linear in the value", std::log10(1200), std::log10(1300), true, {1200, 1220, 1240, 1260, 1280, 1300}},
      {"linear 0 .. 1", 0, 1, false, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      {"linear 0.9 .. 2.35", 0.9, 2.35, false, {1, 1.2, 1.4, 1.6, 1.8, 2, 2.2}},
      {"linear -3 .. 3", -3, 3, false, {-3, -2, -1, 0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    std::vector<double> t = axis_ticks(c.lo, c.hi, c.log_scale, 4);
    if (c.log_scale)
      for (double& v : t) v = std::pow(10.0, v);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.what;
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-9 * std::fabs(c.ticks[i]) + 1e-12) << c.what;
  }
  EXPECT_EQ(axis_ticks(2, 2, false, 4).size(), 1u);  // nothing to divide
  EXPECT_EQ(tick_label(0.4, 0.2), "0.4");
  EXPECT_EQ(tick_label(2.2, 0.2), "2.2");
  EXPECT_EQ(tick_label(-2, 2), "-2");
  EXPECT_EQ(tick_label(1260, 20), "1260");
  EXPECT_EQ(tick_label(500, 0), "500");
  EXPECT_EQ(tick_label(2e5, 0), "2\xc3\x97" "10#u5#d");
  EXPECT_EQ(tick_label(1e6, 0), "10#u6#d");
  EXPECT_EQ(tick_label(1e-4, 0), "10#u-4#d");
}

}  // namespace
