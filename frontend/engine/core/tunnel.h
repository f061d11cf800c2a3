// Quantities of the tunnel and its free stream: the grid unit, the dynamic
// pressure, the stream speed, the body's extents and the time of one flow pass.
// The rules of a run's time step and stop time are in run/time_step.h.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "core/session.h"

namespace zpr {

// Metres per grid unit: the model diameter spans 240 gu.
inline double gridUnitMetres(const ModelValues& mv) { return double(mv.modelDiameter) / 240.0; }

// Free-stream dynamic pressure 1/2 gamma p M^2 in Pa (p in hPa, hence the 50).
// Two forms, each the arithmetic its log line or table cell has always shown
// (their rounding to a whole pascal can differ): the line after a run works in
// single precision from left to right; a loaded test and the batch table work in
// double with one Mach number factored out.
inline float RunDynamicPressure(const TunnelSettings& t) {
  return 50.0f * t.specificHeatRatio * t.staticPressure * t.machNumber * t.machNumber;
}
inline double DynamicPressure(const TunnelSettings& t) {
  const double mach = t.machNumber;
  return mach * (double(t.specificHeatRatio) * 50.0 * double(t.staticPressure) * mach);
}

// Free-stream speed M sqrt(gamma R T) in m/s.
inline double FreeStreamSpeed(const TunnelSettings& t) {
  return std::sqrt(double(t.gasConstant) * double(t.specificHeatRatio) * double(t.staticTemperature)) *
         double(t.machNumber);
}

// Extents of the body along x (the stream), y and z in metres, from its facets;
// all 0 without facets.
std::array<double, 3> BodyExtents(const Session& s);
// Extent of the body along x (the stream) in metres; 0 without facets.
double BodyLength(const Session& s);
// Time the free stream needs to pass the body's length (s); 0 without a body
// or a stream.
double FlowPassTime(const Session& s);

}  // namespace zpr
