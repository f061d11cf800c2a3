#include "core/setting_rules.h"

#include <cmath>

#include "core/format.h"

namespace zpr {

float ClampToRule(Setting s, double value) {
  const SettingRule& rule = RuleOf(s);
  float v = static_cast<float>(fmt::roundHalfEven(value, rule.decimals));
  if (!(v >= rule.lower)) v = rule.lower;
  if (v > rule.upper) v = rule.upper;
  return v;
}

bool InRange(Setting s, double value) {
  // Judged as the single-precision value the setting will hold, so that a typed
  // 0.1 is the box's lower end 0.1f and not a hair below it.
  const SettingRule& rule = RuleOf(s);
  const float held = static_cast<float>(value);
  return std::isfinite(value) && held >= rule.lower && held <= rule.upper;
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
  for (int i = 0; i < kStabilityCount; ++i)
    if (name == kStabilityNames[i]) return i + 1;
  return std::nullopt;
}

}  // namespace zpr
