#include "core/setting_rules.h"

#include <cmath>

#include "core/format.h"

namespace zpr {

double LowerEnd(Setting s) { return fmt::roundHalfEven(RuleOf(s).lower, RuleOf(s).decimals); }
double UpperEnd(Setting s) { return fmt::roundHalfEven(RuleOf(s).upper, RuleOf(s).decimals); }

double RoundToRule(Setting s, double value) {
  const double v = fmt::roundHalfEven(value, RuleOf(s).decimals);
  // Written as a negation because NaN fails the >= test and so lands on the lower end. Rounding
  // came first, so Mach 0.0996 is already 0.1 here and passes.
  if (!(v >= LowerEnd(s))) return LowerEnd(s);
  return v > UpperEnd(s) ? UpperEnd(s) : v;
}

bool InRange(Setting s, double value) {
  // The float an end is held as counts as that end too, so that a value read
  // back from a setting (1.01f lies below 1.01) can be set again.
  const SettingRule& rule = RuleOf(s);
  return std::isfinite(value) && (value >= LowerEnd(s) || value == double(rule.lower)) &&
         (value <= UpperEnd(s) || value == double(rule.upper));
}

std::string RangeText(Setting s, std::string_view name) {
  const SettingRule& rule = RuleOf(s);
  return std::string(name) + " must be between " + fmt::shortest(rule.lower) + " and " + fmt::shortest(rule.upper);
}

std::string RangeText(Setting s) { return RangeText(s, RuleOf(s).name); }

const char* StabilityName(int stability) {
  if (stability <= 1) return kStabilityNames[0];
  if (stability == 2) return kStabilityNames[1];
  return kStabilityNames[2];
}

std::optional<int> StabilityFromName(std::string_view name) {
  // Index i stands for stability i + 1, so "Medium" at index 1 gives 2; the match is
  // case-sensitive.
  for (int i = 0; i < kStabilityCount; ++i)
    if (name == kStabilityNames[i]) return i + 1;
  return std::nullopt;
}

}  // namespace zpr
