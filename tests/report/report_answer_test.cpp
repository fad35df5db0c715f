// The answer in words: how each kind of answer opens, and which readings it
// names.
#include <gtest/gtest.h>

#include <string>

#include "report/report_answer.h"

namespace {

report_reading reading(const char* model, double p, int n) {
  report_reading r{model, p, {}};
  for (int k = 0; k < n; ++k) r.populations.push_back({"species", true, 4.0 + k, 0.01, 1.0 / n, 0.01, 0, 0});
  return r;
}

struct sentence_case {
  const char* name;
  report_answer answer;
  const char* opening;  // what the sentences start with
  const char* absent;   // what they must not hold ("" for nothing)
};

const sentence_case sentence_cases[] = {
    {"decided", {true, 1, 2, 0.99, true, 0, {reading("two_species", 0.99, 2), reading("one_lognormal", 0.01, 1)}, {}},
     "Two species a factor 10.0 apart (probability 0.990): 10.0 us", "either"},
    {"number_decided_two_readings",
     {false, 2, 1, 1.0, true, 0, {reading("one_species", 0.6, 1), reading("one_lognormal", 0.4, 1)}, {}},
     "One population inside the grid (probability 1.000), either one species (p 0.60: ", ""},
    // The second reading of that number is below the level the text names:
    // one reading alone is not a choice between "either" and nothing.
    {"number_decided_one_reading",
     {false, 1, 2, 0.805, true, 0, {reading("two_species", 0.80, 2), reading("two_lognormals", 0.005, 2)}, {}},
     "Two populations inside the grid (probability 0.805): two species a factor 10.0 apart (p 0.80: ",
     "either"},
    {"undecided", {false, 2, 2, 0.6, false, 0, {reading("two_species", 0.6, 2), reading("one_lognormal", 0.4, 1)}, {}},
     "Undecided: the data cannot tell two species a factor 10.0 apart (p 0.60: ", "either"},
};

class AnswerSentences : public ::testing::TestWithParam<sentence_case> {};

TEST_P(AnswerSentences, OpenAsTheirKindOfAnswerDoes) {
  const sentence_case& c = GetParam();
  const std::string s = answer_sentences(c.answer, "ns");
  EXPECT_EQ(s.rfind(c.opening, 0), 0u) << s;
  if (*c.absent != '\0') {
    EXPECT_EQ(s.find(c.absent), std::string::npos) << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerSentences, ::testing::ValuesIn(sentence_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
