#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/format.h"
#include "core/setting_rules.h"

using namespace zpr;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each range as a person or a script writes its ends.
struct RangeRow {
  Setting setting;
  double lower, upper;
  const char* rangeText;  // with the setting's own name
};
const RangeRow kRanges[] = {
    {Setting::Mach, 0.1, 25, "mach must be between 0.1 and 25"},
    {Setting::Pressure, 0.1, 9500, "static_pressure must be between 0.1 and 9500"},
    {Setting::Temperature, 100, 1000, "static_temperature must be between 100 and 1000"},
    {Setting::GasConstant, 10, 9000, "gas_constant must be between 10 and 9000"},
    {Setting::Gamma, 1.01, 1.99, "heat_ratio must be between 1.01 and 1.99"},
    {Setting::TimeStep, 0.01, 950, "time_step must be between 0.01 and 950"},
    {Setting::StopTime, 0.001, 95, "stop_time must be between 0.001 and 95"},
    {Setting::ParticleDiameter, 0.2, 5, "particle_diameter must be between 0.2 and 5"},
    {Setting::CadDeflection, 0.01, 1, "cad_deflection must be between 0.01 and 1"},
};

}  // namespace

// The ends themselves are in range, however far the float nearest to 0.1 lies
// from the 0.1 a script types; the next double beyond either end is not.
TEST(SettingRules, InRangeHoldsBothEndsAndNothingBeyondThem) {
  ASSERT_EQ(std::size(kRanges), std::size_t(kSettingCount));
  for (const RangeRow& r : kRanges) {
    const std::string row = RuleOf(r.setting).name;
    EXPECT_TRUE(InRange(r.setting, r.lower)) << row;
    EXPECT_TRUE(InRange(r.setting, r.upper)) << row;
    EXPECT_TRUE(InRange(r.setting, 0.5 * (r.lower + r.upper))) << row;
    EXPECT_FALSE(InRange(r.setting, std::nextafter(r.lower, -kInf))) << row;
    EXPECT_FALSE(InRange(r.setting, std::nextafter(r.upper, kInf))) << row;
    EXPECT_FALSE(InRange(r.setting, -r.upper)) << row;
    for (double bad : {kNaN, kInf, -kInf}) EXPECT_FALSE(InRange(r.setting, bad)) << row << " " << bad;
    EXPECT_EQ(LowerEnd(r.setting), r.lower) << row;
    EXPECT_EQ(UpperEnd(r.setting), r.upper) << row;
  }
}

TEST(SettingRules, RangeTextNamesTheSettingAndItsEnds) {
  for (const RangeRow& r : kRanges) {
    EXPECT_EQ(RangeText(r.setting), r.rangeText);
    EXPECT_EQ(RangeText(r.setting, "pressure"),
              "pressure" + std::string(r.rangeText).substr(std::string(RuleOf(r.setting).name).size()));
  }
}

// A new session's values lie in the ranges a script is held to.
TEST(SettingRules, EveryDefaultIsInRange) {
  for (const SettingRule& rule : kSettingRules) {
    EXPECT_TRUE(InRange(rule.setting, rule.defaultValue)) << rule.name;
    EXPECT_EQ(&RuleOf(rule.setting), &rule) << rule.name << ": the table is in the order of Setting";
  }
}

TEST(SettingRules, ClampToRuleRoundsHalfToEvenThenClamps) {
  struct Row {
    Setting setting;
    double typed;
    float stored;
  };
  const Row rows[] = {
      {Setting::Mach, 0.12345, 0.123f},       {Setting::Mach, 30, 25.0f},
      {Setting::Mach, 25.0004, 25.0f},        {Setting::Mach, 0.0996, 0.1f},
      {Setting::Mach, kNaN, 0.1f},            {Setting::Mach, -kInf, 0.1f},
      {Setting::Mach, kInf, 25.0f},           {Setting::Pressure, 1013.25, 1013.2f},  // the tie goes to the even digit
      {Setting::Pressure, 1013.35, 1013.4f},  {Setting::Pressure, -1, 0.1f},
      {Setting::Temperature, 99.94, 100.0f},  {Setting::GasConstant, 1e9, 9000.0f},
      {Setting::Gamma, 1.0, 1.01f},           {Setting::Gamma, 1.9951, 1.99f},
      {Setting::TimeStep, 0.125, 0.12f},      {Setting::TimeStep, 0.004, 0.01f},
      {Setting::StopTime, 0.0004, 0.001f},    {Setting::Mach, 1.0625, 1.062f},  // a tie on the binary value
      {Setting::StopTime, 100, 95.0f},        {Setting::ParticleDiameter, 2.25, 2.2f},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ClampToRule(r.setting, r.typed), r.stored) << RuleOf(r.setting).name << " typed " << r.typed;
}

// The particle diameter is held in double precision: its ends are the decimal
// numbers, not the floats nearest to them.
TEST(SettingRules, RoundToRuleKeepsDoublePrecision) {
  EXPECT_EQ(RoundToRule(Setting::ParticleDiameter, 0), 0.2);
  EXPECT_EQ(RoundToRule(Setting::ParticleDiameter, 9), 5.0);
  EXPECT_EQ(RoundToRule(Setting::ParticleDiameter, 1.35), 1.4);
  EXPECT_EQ(RoundToRule(Setting::ParticleDiameter, kNaN), 0.2);
  EXPECT_EQ(RoundToRule(Setting::Mach, 0.05), 0.1);
}

TEST(SettingRules, StabilityNamesReadBackAndOddValuesShowAnEnd) {
  for (int stability = 1; stability <= kStabilityCount; ++stability) {
    EXPECT_TRUE(ValidStability(stability));
    EXPECT_EQ(StabilityFromName(StabilityName(stability)), stability);
  }
  EXPECT_STREQ(StabilityName(static_cast<int>(Stability::Low)), "Low");
  EXPECT_STREQ(StabilityName(static_cast<int>(Stability::Medium)), "Medium");
  EXPECT_STREQ(StabilityName(static_cast<int>(Stability::High)), "High");
  // A damaged file's value is shown, never used as an index.
  EXPECT_STREQ(StabilityName(0), "Low");
  EXPECT_STREQ(StabilityName(9), "High");
  EXPECT_FALSE(ValidStability(0));
  EXPECT_FALSE(ValidStability(4));
  for (const char* text : {"medium", "HIGH", "", "Low ", "2"}) EXPECT_EQ(StabilityFromName(text), std::nullopt) << text;
  EXPECT_EQ(kDefaultStability, Stability::Medium);
}
