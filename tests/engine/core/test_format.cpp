/*
 * Pins the exact output of the fmt helpers for rounding, exponents, lenient parsing and clock
 * texts. The tests share no state, and the table-driven ones print the failing input.
 */
#include <gtest/gtest.h>

#include "core/format.h"

using namespace zpr;

// Ties go away from zero, so 2.5 gives 3 and -2.5 gives -3. A negative that rounds to zero loses
// its sign.
TEST(Format, FixedPatternsRoundOnTheBinaryValue) {
  struct Row { double v; int d; const char* want; } rows[] = {
      {0.2, 3, "0.200"},      {1013.25, 1, "1013.3"}, {288.15, 1, "288.2"}, {0.0, 4, "0.0000"},
      {-0.0001, 3, "0.000"},  {2.5, 0, "3"},          {-2.5, 0, "-3"},       {0.125, 2, "0.13"},
      {1191.0, 0, "1191"},    {5.9, 2, "5.90"},       {-65.0 / 240, 3, "-0.271"},
  };
  for (const auto& r : rows) EXPECT_EQ(fmt::fixed(r.v, r.d), r.want) << r.v << " with " << r.d;
}

TEST(Format, ScientificPatterns) {
  EXPECT_EQ(fmt::sci3(250), "2.500e2");
  EXPECT_EQ(fmt::sci3(-0.00125), "-1.250e-3");
  EXPECT_EQ(fmt::sci3(0), "0.000e0");
  // Rounding to 10.000 must carry into the exponent.
  EXPECT_EQ(fmt::sci3(9.9996), "1.000e1");
  EXPECT_EQ(fmt::sci6(0), "0.000000e+000");
  EXPECT_EQ(fmt::sci6(-0.5), "-5.000000e-001");
  EXPECT_EQ(fmt::sci6(123456.0), "1.234560e+005");
}

// Blanks are skipped even between digits, d works as an exponent mark, a dangling exponent is
// dropped, and text without digits gives 0.
TEST(Format, LeadingNumberTakesTheNumericPrefix) {
  struct Row { const char* text; double want; } rows[] = {
      {"abc", 0},     {"30", 30},        {" 1 2.5x", 12.5}, {"1.5E+00", 1.5}, {"-2d0", -2},
      {"3", 3},       {".5", 0.5},       {"1e", 1},         {"-", 0},         {"", 0},
      {"7.25kg", 7.25}, {"+4", 4},       {"1.#QNAN", 1},
  };
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(fmt::leadingNumber(r.text), r.want) << '"' << r.text << '"';
}

// 0.125, 0.375 and 2.5 are exact in binary, hence true ties.
TEST(Format, RoundHalfEvenTiesGoToTheEvenDigit) {
  EXPECT_DOUBLE_EQ(fmt::roundHalfEven(0.125, 2), 0.12);
  EXPECT_DOUBLE_EQ(fmt::roundHalfEven(0.375, 2), 0.38);
  EXPECT_DOUBLE_EQ(fmt::roundHalfEven(2.5, 0), 2.0);
  EXPECT_DOUBLE_EQ(fmt::roundHalfEven(0.05878, 3), 0.059);
}

TEST(Format, ClockTexts) {
  using namespace std::chrono;
  EXPECT_EQ(fmt::daysClock(seconds(0)), "0-00:00:00");
  // 90061 = 86400 + 3600 + 60 + 1.
  EXPECT_EQ(fmt::daysClock(seconds(90061)), "1-01:01:01");
  // Whole days are dropped, leaving one hour.
  EXPECT_EQ(fmt::clockTime(hours(25) + seconds(2)), "01:00:02");
}

TEST(Format, SinglePrecisionValuesFormatFromTheirShortestText) {
  // The float lies just below 288.15, so widening it to double first would give 288.1.
  EXPECT_EQ(fmt::fixed(288.15f, 1), "288.2");
  EXPECT_EQ(fmt::fixed(0.1f, 3), "0.100");
  EXPECT_EQ(fmt::fixed(4.198e-6f, 3), "0.000");
  EXPECT_EQ(fmt::fixed(999.9996f, 3), "1000.000");
  EXPECT_EQ(fmt::fixed(1.0f / 3.0f, 4), "0.3333");
}
