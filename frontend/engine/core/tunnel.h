// Rules of the tunnel settings: the grid unit, the solver's time step, the
// convergence estimate and the stop time it advises.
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

// Quantities computed at the start of every run.
struct TimeStepQuantities {
  float displayInterval = 0;  // s
  float dt = 0;               // non-dimensional solver step
  float solverTimeStep = 0;   // s
  float nextRefresh = 0;      // s
};
TimeStepQuantities ComputeTimeStep(const Session& s);
// Solver steps of one GPU call: up to and including the next refresh.
int GpuSteps(float nextRefresh, float runTime, float solverTimeStep);
// Simulated time the flow needs to converge around the model (s).
float ConvergenceTime(const Session& s);
// Sets the stop time from the convergence estimate and the refresh interval
// (Time Step) to a tenth of it (the whole of it on the GPU); with the stop when
// settled on, to SettleTimeStep, so that the monitor sees enough refreshes.
void AdviseStopTimeSettings(Session& s);
// The Time Step (ms) that gives the convergence monitor three windows of
// refreshes (3K) before the stop time, and refreshes no further apart than one
// flow pass over the body, rounded to hundredths of a ms.
float SettleTimeStep(const Session& s);

// A batch item's Time Step when the stop when settled is on: a setup whose Time
// Step is longer than SettleTimeStep would let the stop time end the run before
// the monitor could see the forces settle, so the step is shortened to it (below
// the Time Step box's hundredths the exact value is taken: rounding would give
// no step at all). Returns the new Time Step (ms), or nothing when the setup's
// one is kept.
std::optional<float> ShortenTimeStepToSettle(Session& s);

// "Time Step shortened to 0.15 ms so that the forces can be seen to settle."
std::string TimeStepShortenedLine(float timeStep);

// What the stop-time checks of Start Test find.
enum class StopTimeVerdict { Fine, NotAfterRunTime, TooShort, TooLong };
StopTimeVerdict CheckStopTime(const Session& s);

}  // namespace zpr
