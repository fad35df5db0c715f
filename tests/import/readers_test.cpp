// The format readers against the sample files of tests/data/formats:
// curves, points, units and baselines as the samples' READMEs state them,
// values at known rows, and the quirks the samples hold.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "import/bad_lags.h"
#include "import/curve_checks.h"
#include "import/read_curves.h"
#include "import/select_curves.h"
#include "import/text_file.h"

namespace {

std::string sample(const std::string& rel) { return std::string(IMPORT_SAMPLES_DIR) + "/" + rel; }

file_curves read(const std::string& rel) {
  file_curves f;
  read_curves(sample(rel), read_options(), f);
  return f;
}

const curve& by_name(const file_curves& f, const std::string& name) {
  for (const curve& c : f.curves)
    if (c.name == name) return c;
  ADD_FAILURE() << "no curve " << name << " in " << f.path;
  return f.curves.front();
}

bool has_note(const file_curves& f, const std::string& part) {
  for (const std::string& n : f.notes)
    if (n.find(part) != std::string::npos) return true;
  return false;
}

// Lags are the file's digits times a unit factor: equal to a few ulps.
constexpr double lag_rel = 1e-12;

struct sample_case {
  const char* name;
  const char* path;
  const char* format;
  std::vector<const char*> curves;  // names in file order
  int rows, valid;
  double first_lag_s, last_valid_lag_s;
  double tail_bound;  // |tail mean| of every curve below this: the baseline is 0 after conversion
  bool sd;
};
void PrintTo(const sample_case& c, std::ostream* os) { *os << c.name; }

const sample_case sample_cases[] = {
    {"alv_7004_four_curves", "alv-asc/ALV-7004USB_ac01_cc01_10.ASC", "ALV .ASC", {"AC0", "AC1", "CC0-1", "CC1-0"},
     215, 215, 2.5e-8, 12.5829, 5e-4, false},
    {"alv_7004_dls_zero_slots", "alv-asc/080622_3_0027_0001.ASC", "ALV .ASC", {"CC0-1", "CC1-0"}, 199, 199, 2.5e-8,
     3.14573, 5e-3, false},
    {"sin_integer_mode", "correlator-sin/Correlator.com_Integer-Mode.SIN", "Correlator.com .SIN",
     {"CC2-3", "CC3-2", "CC0-1", "CC1-0"}, 272, 239, 1.25e-8, 50.33164, 5e-4, false},
    {"sin_single_auto", "correlator-sin/Correlator.com_Single-Auto_excerpt.SIN", "Correlator.com .SIN", {"AC1"}, 1088,
     1088, 1.5625e-9, 429.4963, 5e-4, false},
    {"confocor3_four_entries", "confocor3-fcs/002_A488_excerpt.fcs", "Zeiss ConfoCor3 .fcs",
     {"AC1", "AC2", "CC2-1", "CC1-2"}, 200, 200, 2e-7, 26.84354560, 1e-4, false},
    {"picoquant_cor", "picoquant-cor/1_nM_Great_Correlation_Curve_121622.cor", "PicoQuant .cor",
     {"ACA", "ACB", "CCA-B"}, 145, 145, 1.5e-7, 0.0983037750, 5e-3, false},
    {"pycorrfit_weights", "pycorrfit-csv/PyCorrFit_CC_A488_withVariance.csv", "PyCorrFit .csv", {"CC"}, 200, 200, 2e-7,
     26.843545600, 1e-4, true},
    {"pycorrfit_traces", "pycorrfit-csv/PyCorrFit_CC_A488_withTrace.csv", "PyCorrFit .csv", {"CC"}, 200, 200, 2e-7,
     26.843545600, 1e-4, false},
};

class SampleFile : public ::testing::TestWithParam<sample_case> {};

TEST_P(SampleFile, ConvertsToTheCurvesItsReadmeStates) {
  const sample_case& s = GetParam();
  const file_curves f = read(s.path);
  EXPECT_EQ(f.format, s.format);
  ASSERT_EQ(f.curves.size(), s.curves.size());
  for (std::size_t k = 0; k < s.curves.size(); ++k) {
    const curve& c = f.curves[k];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.name, s.curves[k]);
    EXPECT_EQ(c.n, s.rows);
    EXPECT_EQ(c.nvalid, s.valid);
    EXPECT_NEAR(c.t[1], s.first_lag_s, lag_rel * s.first_lag_s);
    EXPECT_NEAR(c.t[c.nvalid], s.last_valid_lag_s, 1e-6 * s.last_valid_lag_s);
    EXPECT_LT(std::fabs(tail_mean(c)), s.tail_bound);
    EXPECT_EQ(c.sd.size() > 0, s.sd);
    EXPECT_EQ(c.type, std::string(s.curves[k]).substr(0, 2));
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleFile, ::testing::ValuesIn(sample_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AlvSample, FourSlotsByModeWithTheDeadTimeDipAtTheFirstLag) {
  const file_curves f = read("alv-asc/ALV-7004USB_ac01_cc01_10.ASC");
  EXPECT_EQ(f.encoding, "Windows-1252");
  EXPECT_EQ(f.line_ends, "CRLF");
  // Row 1: lag 2.5e-5 ms; G stored with baseline 0, unchanged.
  EXPECT_DOUBLE_EQ(by_name(f, "AC0").g[1], -0.945478);
  EXPECT_DOUBLE_EQ(by_name(f, "AC1").g[1], -1.0);
  EXPECT_DOUBLE_EQ(by_name(f, "CC0-1").g[1], 0.0522761);
  EXPECT_DOUBLE_EQ(by_name(f, "CC1-0").g[1], 0.0305477);
  // Row 100 (line 130): 6.14400E-001 ms.
  const curve& cc = by_name(f, "CC1-0");
  EXPECT_NEAR(cc.t[100], 6.144e-4, lag_rel);
  EXPECT_DOUBLE_EQ(cc.g[100], 0.0372537);
  EXPECT_EQ(cc.line[100], 130);
  EXPECT_EQ(cc.channels, "1-0");
  // The window skips the dip (AC0) and the no-count lag (AC1) and the
  // afterpulsing that follows, but never a clean cross-correlation lag.
  std::vector<std::string> why;
  const dvec none;
  EXPECT_GT(first_usable_row(by_name(f, "AC0"), none, why), 2);
  EXPECT_NE(why.front().find("dead-time dip"), std::string::npos);
  why.clear();
  EXPECT_GT(first_usable_row(by_name(f, "AC1"), none, why), 2);
  EXPECT_NE(why.front().find("no counts"), std::string::npos);
  why.clear();
  EXPECT_EQ(first_usable_row(by_name(f, "CC0-1"), none, why), 1);
  EXPECT_EQ(first_usable_row(by_name(f, "CC1-0"), none, why), 1);
}

TEST(AlvSample, AllZeroSlotsAreSkippedAndTheSingleSdColumnIsNotGuessed) {
  const file_curves f = read("alv-asc/080622_3_0027_0001.ASC");
  EXPECT_DOUBLE_EQ(f.curves[0].g[1], 0.893007);
  EXPECT_DOUBLE_EQ(f.curves[1].g[199], -0.0141288);
  EXPECT_TRUE(has_note(f, "slot 3"));
  EXPECT_TRUE(has_note(f, "slot 4"));
  EXPECT_TRUE(has_note(f, "one SD column for 2 active curves"));
}

TEST(SinSample, IntegerModeNamesColumnsByChannelPairsAndDropsTheTail) {
  const file_curves f = read("correlator-sin/Correlator.com_Integer-Mode.SIN");
  EXPECT_EQ(f.line_ends, "LF");
  const curve& c23 = by_name(f, "CC2-3");
  EXPECT_EQ(c23.channels, "2-3");
  EXPECT_NEAR(c23.g[1], 0.275611, 1e-12);  // g2 1.275611 - 1
  EXPECT_NEAR(by_name(f, "CC3-2").g[1], 0.158314, 1e-12);
  // 32 rows of exact zeros beyond the 60 s measurement, and the all-1 row before them.
  EXPECT_EQ(c23.nvalid, 272 - 32 - 1);
  EXPECT_NEAR(c23.t[c23.nvalid], 50.33164, 1e-5);
  EXPECT_TRUE(has_note(f, "0 in every column"));
  EXPECT_TRUE(has_note(f, "exactly 1 in every column"));
  // Channels 0/1 have too few photons: not taken by default; there is no
  // AC curve, so the default takes the cross-correlations with enough counts.
  EXPECT_TRUE(sparse_curve(by_name(f, "CC0-1")));
  EXPECT_TRUE(sparse_curve(by_name(f, "CC1-0")));
  EXPECT_FALSE(sparse_curve(c23));
  std::vector<file_curves> files{f};
  std::vector<const curve*> chosen;
  std::vector<std::string> notes;
  select_curves(files, "", chosen, notes);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0]->name, "CC2-3");
  EXPECT_EQ(chosen[1]->name, "CC3-2");
}

TEST(SinSample, SingleAutoLeadingZerosAndSpikeAreSkippedByTheWindow) {
  const file_curves f = read("correlator-sin/Correlator.com_Single-Auto_excerpt.SIN");
  const curve& c = f.curves.front();
  EXPECT_EQ(c.first_usable, 33);  // FirstChannel= 32
  EXPECT_DOUBLE_EQ(c.g[1], -1.0);
  EXPECT_NEAR(c.g[27], 4.088773, 1e-12);
  EXPECT_NEAR(c.g[28], 5.416676, 1e-12);
  EXPECT_NEAR(c.g[1088], -1.4e-6, 1e-12);
  std::vector<std::string> why;
  const int first = first_usable_row(c, dvec(), why);
  EXPECT_GT(first, 33);
  for (int i = first; i < first + 8; ++i) EXPECT_LT(c.g[i], 0.2) << "row " << i;  // past the spike
}

TEST(ConfoCor3Sample, EntriesNamedByTheirOwnChannelNotTheSettingsOrder) {
  const file_curves f = read("confocor3-fcs/002_A488_excerpt.fcs");
  EXPECT_EQ(f.encoding, "Windows-1252");  // CorrelatorBinning = 0.200 µs
  EXPECT_NEAR(by_name(f, "AC1").g[1], 0.56756296, 1e-12);
  EXPECT_NEAR(by_name(f, "AC2").g[1], 0.52836244, 1e-12);
  EXPECT_NEAR(by_name(f, "CC2-1").g[1], 0.17316907, 1e-12);
  EXPECT_NEAR(by_name(f, "CC1-2").g[1], 0.16631141, 1e-12);
  EXPECT_NEAR(by_name(f, "CC1-2").g[200], 0.00000100, 1e-12);
  EXPECT_EQ(by_name(f, "AC1").line[1], 613);
  EXPECT_EQ(by_name(f, "AC1").repetition, 0);
  EXPECT_EQ(by_name(f, "CC2-1").label, "Cross-correlation detector 2 versus detector 1");
  // The first AC lag carries afterpulsing; the CC does not.
  std::vector<std::string> why;
  EXPECT_GE(first_usable_row(by_name(f, "AC1"), dvec(), why), 2);
  EXPECT_EQ(first_usable_row(by_name(f, "CC1-2"), dvec(), why), 1);
}

TEST(PicoQuantSample, CurvesMappedByHeaderName) {
  const file_curves f = read("picoquant-cor/1_nM_Great_Correlation_Curve_121622.cor");
  EXPECT_DOUBLE_EQ(by_name(f, "ACA").g[1], 0.8375);
  EXPECT_DOUBLE_EQ(by_name(f, "ACB").g[1], 0.3556);
  EXPECT_DOUBLE_EQ(by_name(f, "CCA-B").g[1], 0.1708);
  EXPECT_DOUBLE_EQ(by_name(f, "CCA-B").g[145], 0.0038);
  EXPECT_EQ(by_name(f, "CCA-B").label, "G(A,B)");
  // The 7.5 s measurement's tail has not settled at 0.
  EXPECT_NEAR(tail_mean(by_name(f, "ACA")), 0.0035, 5e-4);
}

TEST(PyCorrFitSample, WeightsColumnIsTheSdAndTheTracesAreNotRead) {
  const file_curves w = read("pycorrfit-csv/PyCorrFit_CC_A488_withVariance.csv");
  const curve& c = w.curves.front();
  EXPECT_EQ(c.type, "CC");
  EXPECT_EQ(c.sd_from, "PyCorrFit weight");
  EXPECT_DOUBLE_EQ(c.g[1], 0.15649271);
  EXPECT_DOUBLE_EQ(c.sd[1], 8.0729478907e-03);
  EXPECT_DOUBLE_EQ(c.sd[200], 1.5274828594e-04);
  EXPECT_EQ(c.line[1], 84);
  EXPECT_EQ(c.label, "010_A488-PF-100.fcs CC12 3#9.csv r001-CC");  // a '#' inside a value
  const file_curves t = read("pycorrfit-csv/PyCorrFit_CC_A488_withTrace.csv");
  EXPECT_EQ(t.curves.front().n, 200);  // the curve ends at "# BEGIN TRACE"
  EXPECT_DOUBLE_EQ(t.curves.front().g[200], 9.8000000004e-07);
}

TEST(Recognition, TheContentDecidesNotTheExtension) {
  // The PyCorrFit export is named .csv but tab-separated with '#' comments;
  // an ALV file is an ALV file whatever its name.
  EXPECT_EQ(read("pycorrfit-csv/PyCorrFit_CC_A488_withTrace.csv").format, "PyCorrFit .csv");
  file_curves f;
  read_options as_generic;
  as_generic.format = "generic";
  as_generic.time_unit = "s";
  read_curves(sample("pycorrfit-csv/PyCorrFit_CC_A488_withVariance.csv"), as_generic, f);
  EXPECT_EQ(f.format, "generic CSV/TSV");
  read_options unknown;
  unknown.format = "excel";
  EXPECT_THROW(read_curves(sample("picoquant-cor/1_nM_Great_Correlation_Curve_121622.cor"), unknown, f), import_error);
}

}  // namespace
