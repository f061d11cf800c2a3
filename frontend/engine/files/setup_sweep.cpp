/*
 * Turns textual sweep options into sets of session values. ParseSweepAxis looks the name up in one
 * table, expands a list or a range into doubles, and passes each through checked(), which yields
 * the value with its text. SweepPoints then multiplies the axes into combinations, building each
 * name suffix as it goes, and ApplySweepPoint writes one combination into a session. Bad input
 * leaves through refuse() as a SweepError, so the later two steps do no checking of their own and
 * rely on axes that came from the parser.
 */
#include "files/setup_sweep.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "core/format.h"
#include "model/model.h"

namespace zpr {
namespace {

// More points than any sweep a machine could run: a mistyped step, not a plan.
constexpr std::size_t kMostValues = 10000;
// The refusal in checked() spells this bound out as -50 to 50, so the two must change together.
constexpr int kMostDegrees = 50;  // the Attitude Angles dialog's sliders

// `choice` and `setting` pick the test checked() applies, `choice` first; an entry with neither is
// tested in the switch there.
struct VariableInfo {
  SweepVariable variable;
  const char* name;
  std::optional<Setting> setting;  // a typed setting: its values must lie in the window's range
  const SchemeChoice* choice = nullptr;  // a scheme choice: its two values only
};
// Names are matched exactly, case included, and variableNames() lists them in this order.
constexpr VariableInfo kVariables[] = {
    {SweepVariable::Mach, "mach", Setting::Mach},
    {SweepVariable::Pressure, "pressure", Setting::Pressure},
    {SweepVariable::Temperature, "temperature", Setting::Temperature},
    {SweepVariable::Roll, "roll", std::nullopt},
    {SweepVariable::Pitch, "pitch", std::nullopt},
    {SweepVariable::Yaw, "yaw", std::nullopt},
    {SweepVariable::Stability, "stability", std::nullopt},
    {SweepVariable::Stop, "stop", Setting::StopTime},
    {SweepVariable::Order, ChoiceOf(SchemeChoiceId::Order).name, std::nullopt, &ChoiceOf(SchemeChoiceId::Order)},
    {SweepVariable::Steady, ChoiceOf(SchemeChoiceId::Steady).name, std::nullopt, &ChoiceOf(SchemeChoiceId::Steady)},
};

// "mach, pressure, ... stop, order or steady"
std::string variableNames() {
  std::string text;
  for (std::size_t k = 0; k < std::size(kVariables); ++k)
    text += (k == 0 ? "" : k + 1 == std::size(kVariables) ? " or " : ", ") + std::string(kVariables[k].name);
  return text;
}

// "Low, Medium, High or 1 to 3"
std::string stabilityChoices() {
  std::string text;
  for (const char* name : kStabilityNames) text += std::string(name) + ", ";
  // The loop leaves a trailing ", ", and these two characters are what gets replaced.
  text.replace(text.size() - 2, 2, " or 1 to " + std::to_string(kStabilityCount));
  return text;
}

// A number as typed; `decimals` gets how many places after the point it holds.
std::optional<double> number(std::string text, int& decimals) {
  // from_chars takes a leading minus but no plus, so a typed plus is dropped first.
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end test rejects trailing characters, as in "1.2x"; isfinite rejects "inf" and "nan",
  // which from_chars reads as numbers.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  const std::size_t point = text.find('.'), exponent = text.find_first_of("eE");
  int places = 0;
  // With no exponent, `exponent` is npos and min() falls back to the text's length. "1.25e-3" has
  // 2 digits after the point, and the exponent raises that to 5 places.
  if (point != std::string::npos) places = int(std::min(exponent, text.size()) - point - 1);
  if (exponent != std::string::npos) places -= std::atoi(text.c_str() + exponent + 1);
  // Only ever raised, so one variable passed through several calls ends with the finest precision
  // among them.
  decimals = std::max(decimals, places);
  return v;
}

// Empty pieces are kept and there is at least one part: "1,,2" gives three, and number() then
// rejects the middle one.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(by, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// Being noreturn, it lets callers go on as if the condition held, as valueOf() does when it
// dereferences its optional.
[[noreturn]] void refuse(const std::string& what) { throw SweepError(what); }

double valueOf(const std::string& name, const std::string& text, int& decimals) {
  const std::optional<double> v = number(text, decimals);
  if (!v) refuse(name + ": '" + text + "' is not a number");
  return *v;
}

// start:stop:step, each value rounded to the places the three were typed with,
// so that 0.1 steps give 0.3 rather than 0.30000000000000004.
std::vector<double> range(const std::string& name, const std::vector<std::string>& parts) {
  int decimals = 0;
  const double start = valueOf(name, parts[0], decimals), stop = valueOf(name, parts[1], decimals),
               step = valueOf(name, parts[2], decimals);
  const std::string form = parts[0] + ":" + parts[1] + ":" + parts[2];
  if (step == 0) refuse(name + ": '" + form + "' has a step of zero");
  // Signed, so a falling range works with a negative step: 5:1:-2 gives 2 steps and the values 5,
  // 3, 1.
  const double steps = (stop - start) / step;
  if (steps < -1e-9) refuse(name + ": '" + form + "' steps away from its stop");
  // The small allowance keeps the stop value when division lands just under a whole number. A stop
  // between steps is not reached: 0:1:0.3 gives 3.33 steps, so 4 values ending at 0.9.
  const double count = std::floor(steps + 1e-9) + 1;
  // Compared as a double, before the loop casts the count to int, since a tiny step could give a
  // count no int holds.
  if (count > double(kMostValues)) refuse(name + ": '" + form + "' gives more than 10000 values");
  const double scale = std::pow(10.0, std::min(decimals, 15));
  std::vector<double> values;
  for (int i = 0; i < int(count); ++i) values.push_back(std::round((start + i * step) * scale) / scale);
  return values;
}

// The value checked against what the window accepts for the variable.
SweepValue checked(const VariableInfo& variable, double v) {
  const std::string name = variable.name, text = fmt::shortest(v);
  if (variable.choice) {
    // The bound of 9 comes before the cast, so int(v) is evaluated only for small whole numbers.
    if (v != std::round(v) || std::fabs(v) > 9 || !ValidValue(*variable.choice, int(v)))
      refuse(ChoiceRangeText(*variable.choice, name) + ", not '" + text + "'");
    return {v, text};
  }
  if (variable.setting) {
    if (!InRange(*variable.setting, v))
      refuse(name + ": '" + text + "' is out of range: " + RangeText(*variable.setting, name));
    return {v, text};
  }
  switch (variable.variable) {
    case SweepVariable::Roll:
    case SweepVariable::Pitch:
    case SweepVariable::Yaw:
      // Whole degrees are required because ApplySweepPoint casts the angle to int.
      if (v != std::round(v) || std::fabs(v) > kMostDegrees)
        refuse(name + ": '" + text + "' is not a whole number of degrees from -50 to 50");
      break;
    case SweepVariable::Stability:
      if (v != std::round(v) || !(v >= 1 && v <= kStabilityCount))
        refuse(name + ": '" + text + "' is not " + stabilityChoices());
      // The text is the level's name, not its number, so a point's suffix carries the name
      // whichever way it was typed.
      return {v, StabilityName(int(v))};
    case SweepVariable::Order:
    case SweepVariable::Steady:  // scheme choices, checked above
    case SweepVariable::Mach:
    case SweepVariable::Pressure:
    case SweepVariable::Temperature:
    case SweepVariable::Stop: break;  // typed settings, checked above
  }
  return {v, text};
}

}  // namespace

SweepAxis ParseSweepAxis(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) refuse("'" + text + "' is not NAME=VALUES");
  SweepAxis axis;
  axis.name = text.substr(0, equals);
  const auto known = std::find_if(std::begin(kVariables), std::end(kVariables),
                                  [&](const VariableInfo& v) { return axis.name == v.name; });
  if (known == std::end(kVariables))
    refuse("'" + axis.name + "' is not " + variableNames());
  axis.variable = known->variable;
  const std::string values = text.substr(equals + 1);
  if (values.empty()) refuse(axis.name + ": no values");

  std::vector<double> numbers;
  // Colons decide the form: three parts make a range, one part a list (a lone number is a list of
  // one), any other count is refused.
  if (const std::vector<std::string> parts = split(values, ':'); parts.size() == 3) {
    numbers = range(axis.name, parts);
  } else if (parts.size() != 1) {
    refuse(axis.name + ": '" + values + "' is not a list a,b,c or a range start:stop:step");
  } else {
    for (const std::string& item : split(values, ',')) {
      // valueOf() needs somewhere to put the places, but list values are not rounded, so the
      // result is dropped.
      int decimals = 0;
      const std::optional<int> stability = StabilityFromName(item);
      if (axis.variable == SweepVariable::Stability && stability)
        numbers.push_back(double(*stability));
      else
        numbers.push_back(valueOf(axis.name, item, decimals));
    }
  }
  // Checked after expansion, so a single range value outside the limits refuses the whole axis.
  for (double v : numbers) axis.values.push_back(checked(*known, v));
  return axis;
}

std::vector<SweepPoint> SweepPoints(const std::vector<SweepAxis>& axes) {
  // The one empty point is the seed the axes multiply: axes of 2 and 3 values grow the list from 1
  // to 2 to 6. Starting from an empty list would leave nothing to extend.
  std::vector<SweepPoint> points{SweepPoint{}};
  for (const SweepAxis& axis : axes) {
    std::vector<SweepPoint> next;
    for (const SweepPoint& p : points)
      for (const SweepValue& v : axis.values) {
        SweepPoint q = p;
        q.values.emplace_back(axis.variable, v.value);
        q.suffix += "_" + axis.name + v.text;
        next.push_back(std::move(q));
      }
    points = std::move(next);
  }
  // Without axes the seed would remain as a point that varies nothing, so an empty list is
  // returned instead.
  return axes.empty() ? std::vector<SweepPoint>{} : points;
}

// Changes the session in place, and settings the point does not name keep their values. Turns add
// up if several points are applied to one session, so each point needs the model in its starting
// position.
void ApplySweepPoint(Session& s, const SweepPoint& point) {
  TunnelSettings& t = s.settings;
  std::array<int, 3> angles{0, 0, 0};
  for (const auto& [variable, v] : point.values) {
    switch (variable) {
      case SweepVariable::Mach: t.machNumber = float(v); break;
      case SweepVariable::Pressure: t.staticPressure = float(v); break;
      case SweepVariable::Temperature: t.staticTemperature = float(v); break;
      case SweepVariable::Roll: angles[0] = int(v); break;
      case SweepVariable::Pitch: angles[1] = int(v); break;
      case SweepVariable::Yaw: angles[2] = int(v); break;
      case SweepVariable::Stability: t.stability = int(v); break;
      case SweepVariable::Stop: t.stopTime = float(v); break;
      case SweepVariable::Order: t.scheme.order = int(v); break;
      case SweepVariable::Steady: t.scheme.steady = int(v); break;
    }
  }
  const bool attitudeVaried = std::any_of(point.values.begin(), point.values.end(), [](const auto& value) {
    return value.first == SweepVariable::Roll || value.first == SweepVariable::Pitch ||
           value.first == SweepVariable::Yaw;
  });
  // With no angle in the point, both the model and the stored attitude angles stay as they were.
  if (!attitudeVaried) return;
  // The dialog's turn: from a copy of the model by the angles; all zero keeps
  // the model bit for bit.
  s.modelValues.attitudeAngles = angles;
  if (angles == std::array<int, 3>{0, 0, 0}) return;
  // The copy must be taken before the turn; it is emptied afterwards, so the session does not go
  // on holding a second model.
  s.modelBackup = s.model;
  rotateModel(s);
  s.modelBackup = FacetModel{};
}

}  // namespace zpr
