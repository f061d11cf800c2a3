// The run loop: one driver for every way of running a test. It advances the
// flow arrays with a stepper (ST3, HT3, GP3 or a test's fake) as a plan says,
// refreshes the results on the plan's schedule and tells an observer what
// happens; the observer decides how failures are reported and when to stop.
#pragma once

#include <functional>
#include <string>

#include "core/errors.h"
#include "core/session.h"
#include "run/run.h"

namespace zpr {

// How far one solver call goes.
enum class Pace {
  OneStep,    // one step per call, the probe checked after each, a refresh when its time is reached
  ToRefresh,  // as many steps as reach the next refresh, a refresh after every call
};

struct RunPlan {
  Pace pace = Pace::OneStep;
  float dt = 0;               // non-dimensional step handed to the solver
  float solverTimeStep = 0;   // s of simulated time per step
  float displayInterval = 0;  // s between refreshes
  float nextRefresh = 0;      // s, the first refresh
  float stopTime = 0;         // s, the upper bound even when the forces may settle before
  SettleSettings settle;      // the convergence monitor; its stop ends the run as completed
  // Steady flow (run/time_step.h): each solver call runs the cycles to the next
  // refresh, one cycle per solver step of the clock.
  bool steady = false;
};
// The plan for the session's settings (the monitor's included) from where its
// run time stands; a checkpoint's schedule (s.run.resumeSchedule) gives the
// first refresh while the Time Step is the one it was made with.
RunPlan planRun(const Session& s, Pace pace);

// One solver call on the arrays: (arrays, dt, gamma, steps, ground switch).
// The GPU stepper throws SolverFault when GP3 returns a CUDA error.
using Stepper = std::function<void(FlowArrays&, float, float, int, int)>;
Stepper cpuStepper(CpuEntry entry);
Stepper gpuStepper(GpuEntry entry);
// The steady entries' stepper: a call of `steps` cycles at `order`, whose
// residual figures go to `progress` (the first cycle of a flow sets the figures
// the others are taken relative to). Throws SolverFault when the library cannot
// have its buffers and RunError when it does not run the order.
Stepper steadyStepper(SteadyEntry entry, int order, SteadyProgress& progress);

enum class RunOutcome { Completed, Stopped, Failed };

// What the loop tells and asks while it runs. Every method has a quiet default,
// so a batch or command-line observer overrides only what it needs.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Before the first solver call.
  virtual void started() {}
  // Before every solver call.
  virtual void beforeCall() {}
  // Every few milliseconds while a solver call runs on the worker thread.
  virtual void waiting() {}
  // The solver call returned (or failed): the arrays may be read again.
  virtual void callReturned() {}
  // Around every refresh of the results; `complete` is false when a property
  // had no range; `final` for the refresh after the last call or a stop.
  virtual void refreshStarting() {}
  virtual void refreshed(bool /*complete*/, bool /*final*/) {}
  // The line of the lift-to-drag history after each refresh inside the loop.
  virtual void historyLine(const std::string& /*line*/) {}
  // The monitor found the forces settled and the run ends as completed: the
  // log line that says so (by default a line like the history's).
  virtual void settled(const std::string& line) { historyLine(line); }
  // After a refresh from which the run goes on: the session and `nextRefresh`
  // (s, the loop's next refresh) hold all the run needs to go on exactly as it
  // will (a checkpoint's moment). Told before stopRequested.
  virtual void resumable(float /*nextRefresh*/) {}
  // After each call and its refresh: true ends the run (outcome Stopped).
  virtual bool stopRequested() { return false; }
  // The solver calls reached the stop time (before the final refresh).
  virtual void callsEnded() {}
  // A solver call, a refresh or a history line failed: true reports it here
  // and goes on with the run, false ends the run through failed(). An unstable
  // computation and a solver call that returned failure always end the run.
  virtual bool continueAfter(const Failure& /*f*/) { return false; }
  // The run is over (Completed or Stopped; results current).
  virtual void finished(RunOutcome) {}
  // The run ended by an error.
  virtual void failed(const Failure&) {}
};

// Runs the test from s.settings.runTime up to the plan's stop time. Solver calls
// run on a worker thread; everything else on the calling thread. A checkpoint's
// schedule is used up by the run's start.
RunOutcome runTest(Session& s, const RunPlan& plan, const Stepper& stepper, RunObserver& observer);

// runTest with the entry point of s.settings.processor for s.settings.scheme
// (SolverEntryName) at the processor's pace; an entry point that cannot be bound
// fails the run at once.
RunOutcome runOnProcessor(Session& s, const SolverBinding& solvers, RunObserver& observer);

// The lift-to-drag history line of the current results; with the monitor's
// stop on, followed by the change of the latest history point. A steady test's
// line starts with its cycles and ends with the residual figures relative to the
// first cycle's: "170 cycles  :  0.0001  :  8.255e-4  :  residual 1.385e-3 1.014e-3 | 3.732e-2 3.284e-2".
std::string historyLine(const Session& s, bool withChange = false);
// "residual 1.200e-3 9.800e-4 | 2.000e-3 1.600e-3": fine density and energy | coarse.
std::string ResidualText(const Residuals& r);
// By how many orders of ten the larger of a level's two residual figures (level
// 0 the fine, 1 the coarse) has fallen from the first cycle's.
double ResidualOrders(const Residuals& relative, int level);

// Appends the current results to the session's force history with their change
// over the last `refreshes` points (every refresh that writes a history line
// does so first).
void recordHistory(Session& s, int refreshes);

}  // namespace zpr
