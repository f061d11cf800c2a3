// Rules of the tunnel settings: the grid unit, the solver's time step, the
// convergence estimate and the stop time it advises.
#pragma once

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
// refreshes (3K) before `stopTime` (s), rounded to hundredths of a ms.
float SettleTimeStep(float stopTime, const SettleSettings& settle);

// A batch item's Time Step when the stop when settled is on: a setup whose Time
// Step leaves the monitor fewer than three windows of refreshes before the stop
// time would let the stop time end every run, so the step is shortened to
// SettleTimeStep (below the Time Step box's hundredths, for stop times of
// microseconds, the exact share is taken: rounding would give no step at all).
// Returns the new Time Step (ms), or nothing when the setup's one is kept.
std::optional<float> ShortenTimeStepToSettle(Session& s);

// "Time Step shortened to 0.15 ms so that the forces can be seen to settle."
std::string TimeStepShortenedLine(float timeStep);

// What the stop-time checks of Start Test find.
enum class StopTimeVerdict { Fine, NotAfterRunTime, TooShort, TooLong };
StopTimeVerdict CheckStopTime(const Session& s);

}  // namespace zpr
