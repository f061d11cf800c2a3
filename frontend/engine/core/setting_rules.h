// The settings a person types or chooses, with their accepted ranges, the places
// they are rounded to, their defaults and their names: one table that the
// window's boxes, the setup sweep, the batch table, the menus and the Python
// setters all read, so that no driver accepts what another refuses.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/scheme.h"

namespace zpr {

// The typed settings. The first seven are TunnelSettings fields; the particle
// diameter is a display setting; the CAD deflection is how finely STEP and IGES
// surfaces are tessellated when read (grid units: a fine cell is 1).
enum class Setting {
  Mach, Pressure, Temperature, GasConstant, Gamma, TimeStep, StopTime, ParticleDiameter, CadDeflection
};
inline constexpr int kSettingCount = 9;

struct SettingRule {
  Setting setting;
  const char* name;      // as scripts and command lines name it ("mach", "static_pressure", ...)
  const char* unit;      // "" for a ratio
  float lower, upper;    // accepted range, in `unit`
  int decimals;          // places a box shows and rounds to
  float defaultValue;    // the value of a new session
};

inline constexpr std::array<SettingRule, kSettingCount> kSettingRules{{
    {Setting::Mach, "mach", "", 0.1f, 25.0f, 3, 0.2f},
    {Setting::Pressure, "static_pressure", "hPa", 0.1f, 9500.0f, 1, 1013.25f},
    {Setting::Temperature, "static_temperature", "K", 100.0f, 1000.0f, 1, 288.15f},
    {Setting::GasConstant, "gas_constant", "J/(kg K)", 10.0f, 9000.0f, 1, 287.0f},
    {Setting::Gamma, "heat_ratio", "", 1.01f, 1.99f, 3, 1.4f},
    {Setting::TimeStep, "time_step", "ms", 0.01f, 950.0f, 2, 5.0f},
    {Setting::StopTime, "stop_time", "s", 0.001f, 95.0f, 3, 0.1f},
    {Setting::ParticleDiameter, "particle_diameter", "gu", 0.2f, 5.0f, 1, 1.0f},
    {Setting::CadDeflection, "cad_deflection", "gu", 0.01f, 1.0f, 2, 0.25f},
}};

constexpr const SettingRule& RuleOf(Setting s) { return kSettingRules[static_cast<std::size_t>(s)]; }
constexpr float DefaultOf(Setting s) { return RuleOf(s).defaultValue; }

// The ends of the range as the decimal numbers the table means (0.1, not the
// float nearest to it, which lies above 0.1), so that a script's 0.1 is in range.
double LowerEnd(Setting s);
double UpperEnd(Setting s);

// The box rule for a typed value: rounded half to even to the rule's places,
// then clamped to its range (a NaN ends at the lower end). The double form is
// for a setting held in double precision (the particle diameter).
double RoundToRule(Setting s, double value);
inline float ClampToRule(Setting s, double value) { return static_cast<float>(RoundToRule(s, value)); }

// For values that arrive from a script, where clamping would hide a typo: true
// when the value is finite and inside the range, ends included.
bool InRange(Setting s, double value);
// "mach must be between 0.1 and 25" with the caller's name for the setting.
std::string RangeText(Setting s, std::string_view name);
std::string RangeText(Setting s);

// Stability: the divisor of the solver's step. The values are the Run menu's
// item numbers and what setup files store.
enum class Stability : int { Low = 1, Medium = 2, High = 3 };
inline constexpr int kStabilityCount = 3;
inline constexpr Stability kDefaultStability = Stability::Medium;
inline constexpr std::array<const char*, kStabilityCount> kStabilityNames{"Low", "Medium", "High"};

// "Low", "Medium" or "High"; "High" for anything above (a damaged file's value is shown, never indexed).
const char* StabilityName(int stability);
// 1..3 from "Low", "Medium", "High" (as written); nothing for another text.
std::optional<int> StabilityFromName(std::string_view name);
constexpr bool ValidStability(int stability) { return stability >= 1 && stability <= kStabilityCount; }

}  // namespace zpr
