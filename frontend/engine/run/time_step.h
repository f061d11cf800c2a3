// The rules of a run's time: the solver step and the refresh interval, the
// convergence estimate and the stop time it advises, and the Time Step that lets
// the settle monitor see the forces settle. Every runner (the window, its batch,
// zpr-run, the Python module) applies these and no others.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/tunnel.h"

namespace zpr {

// The factor the second-order step's solver step is multiplied by, beside the
// stability's divisor. At the first order's step the second-order step goes
// unstable where an expansion speeds the flow well past the free stream (behind
// a wedge's base at Mach 2 on Low, within 150 steps); at 0.8 that case runs
// steady. Every runner's step comes from ComputeTimeStep, so this is the one
// place the factor applies.
inline constexpr float kSecondOrderStepFactor = 0.8f;
// The factor of an order: kSecondOrderStepFactor for the second, 1 for the first.
float OrderStepFactor(int order);
// The log line of Start Test that names the order, and, when its step factor is
// not 1, says so: "Order of Accuracy : Second" (+ ", solver step x 0.800").
std::string OrderLine(int order);

// A steady test's clock. A cycle counts as one solver step of simulated time, so
// that Run Time, Stop Time and the checkpoints keep their meaning and the stop
// bounds the cycles by the time steps a time-accurate test would take to it; the
// log and the history count cycles. The forces are refreshed every
// kSteadyRefreshCycles cycles, whatever the Time Step: the settle monitor's
// window then spans a number of cycles, not of flow passes. Every cycle: a
// refresh costs a few per cent of a cycle, and the monitor's window of 20
// refreshes ends on the sample sphere about 80 cycles sooner than at every fifth.
inline constexpr int kSteadyRefreshCycles = 1;
// "a refresh every cycle" (or "every N cycles").
std::string SteadyRefreshText();
// The cycles a steady test has run (its run time in solver steps, rounded).
long SteadyCycles(const Session& s);
// The most cycles its Stop Time allows.
long SteadyMostCycles(const Session& s);
// "Flow : Steady, a refresh every cycle, at most 5412 cycles (to Stop Time)";
// empty for a time-accurate test.
std::string FlowLine(const Session& s);
// The log lines of Start Test that name the scheme: OrderLine, then FlowLine
// when the test is steady.
std::vector<std::string> SchemeLines(const Session& s);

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

// What the stop-time checks of Start Test find (a steady test's stop only
// bounds its cycles: Fine once it lies after the run time).
enum class StopTimeVerdict { Fine, NotAfterRunTime, TooShort, TooLong };
StopTimeVerdict CheckStopTime(const Session& s);

}  // namespace zpr
