// The sweep's values are held to what the window accepts: a typed setting to
// its box's range, the stability to its three choices.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/setup_sweep.h"

namespace zpr {
namespace {

// The values of an axis as they appear in the points' names.
std::vector<std::string> texts(const SweepAxis& axis) {
  std::vector<std::string> out;
  for (const SweepValue& v : axis.values) out.push_back(v.text);
  return out;
}

TEST(SetupSweep, ValuesOutsideTheWindowsRangesAreRefusedWithTheRange) {
  const std::pair<const char*, const char*> rows[] = {
      {"mach=30", "mach: '30' is out of range: mach must be between 0.1 and 25"},
      {"mach=0.5,0.05", "mach: '0.05' is out of range: mach must be between 0.1 and 25"},
      {"pressure=9500.5", "pressure: '9500.5' is out of range: pressure must be between 0.1 and 9500"},
      {"temperature=-5", "temperature: '-5' is out of range: temperature must be between 100 and 1000"},
      {"stop=0:1:0.5", "stop: '0' is out of range: stop must be between 0.001 and 95"},
      {"stability=4", "stability: '4' is not Low, Medium, High or 1 to 3"},
      {"stability=1.5", "stability: '1.5' is not Low, Medium, High or 1 to 3"},
      {"stability=medium", "stability: 'medium' is not a number"},
  };
  for (const auto& [text, message] : rows) {
    try {
      ParseSweepAxis(text);
      ADD_FAILURE() << text << " was accepted";
    } catch (const SweepError& e) {
      EXPECT_EQ(std::string(e.what()), message) << text;
    }
  }
}

TEST(SetupSweep, TheEndsOfEachRangeAndTheStabilityNamesAreAccepted) {
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"mach=0.1,25", {"0.1", "25"}},
      {"pressure=0.1:0.3:0.1", {"0.1", "0.2", "0.3"}},
      {"temperature=100,1000", {"100", "1000"}},
      {"stop=0.001,95", {"0.001", "95"}},
      {"stability=Low,2,High", {"Low", "Medium", "High"}},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(texts(ParseSweepAxis(text)), want) << text;
}

}  // namespace
}  // namespace zpr
