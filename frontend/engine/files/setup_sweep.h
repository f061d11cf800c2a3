// Sweeps from one setup: "name=values" options read into axes, every
// combination of their values as one point, and a point applied to a session
// read from a setup file, so that it can be written as a setup of its own.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/session.h"

namespace zpr {

// What an axis varies, in the units the window shows: Mach number, static
// pressure in hPa, static temperature in K, attitude angles in whole degrees
// (as the Attitude Angles dialog's sliders), stability 1 to 3 (Low, Medium,
// High), stop time in s, and each scheme choice (core/scheme.h) by its values:
// order 1 or 2, steady 0 or 1.
enum class SweepVariable { Mach, Pressure, Temperature, Roll, Pitch, Yaw, Stability, Stop, Order, Steady };

struct SweepValue {
  double value = 0;
  std::string text;  // as it appears in a point's name: the shortest form that reads back as `value`
};

struct SweepAxis {
  SweepVariable variable = SweepVariable::Mach;
  std::string name;  // "mach", "pitch", ...
  std::vector<SweepValue> values;
};

// A value or a form that cannot be read; what() names the part at fault.
struct SweepError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads "name=a,b,c" or "name=start:stop:step" (the range holds stop when a
// whole number of steps lands on it within rounding). Stability also takes the
// names Low, Medium and High. Mach, pressure, temperature and stop must lie in
// the ranges the window's boxes accept (core/setting_rules.h). Throws SweepError.
SweepAxis ParseSweepAxis(const std::string& text);

// One combination: a value of each axis, in the axes' order.
struct SweepPoint {
  std::vector<std::pair<SweepVariable, double>> values;
  std::string suffix;  // "_mach1.2_pitch-2"
};

// Every combination; the first axis varies slowest.
std::vector<SweepPoint> SweepPoints(const std::vector<SweepAxis>& axes);

// Sets the point's values in a session holding a setup. An attitude turns the
// model from its present position by the point's roll, pitch and yaw (those
// not varied are 0), as the Attitude Angles dialog does; the run meshes it anew.
void ApplySweepPoint(Session& s, const SweepPoint& point);

}  // namespace zpr
