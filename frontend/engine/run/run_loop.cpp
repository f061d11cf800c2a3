// The run loop shared by every driver: the window, a batch and the command line.
#include "run/run_loop.h"

#include <cmath>

#include "core/format.h"
#include "core/tunnel.h"
#include "run/time_step.h"
#include "run/convergence.h"
#include "run/solver_thread.h"

namespace zpr {
namespace {

void checkProbe(const Session& s) {
  // Density of the cell beside the low-x ghost face on the tunnel's centre line.
  const float density = s.arrays.fineState[grid::stateIndex(1, 125, 125, grid::kDensity)];
  if (std::isnan(density)) throw RunError(err::kUnstable, "Unstable computation");
}

// One statement of the loop under the observer's error policy.
template <class F>
void guarded(RunObserver& observer, F&& statement) {
  try {
    statement();
  } catch (const std::exception& e) {
    const Failure f = failureOf(e);
    if (f.unstable() || f.solverFault || !observer.continueAfter(f)) throw;
  }
}

// Marks a solver call in flight for the events processed while it runs; the
// observer hears of its return however it ends.
class InFlight {
 public:
  InFlight(Session& s, RunObserver& observer) : s_(s), observer_(observer) { s_.run.solverCallInFlight = true; }
  ~InFlight() {
    s_.run.solverCallInFlight = false;
    observer_.callReturned();
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  Session& s_;
  RunObserver& observer_;
};

void refresh(Session& s, RunObserver& observer, bool final) {
  observer.refreshStarting();
  const bool complete = RefreshFlow(s);
  observer.refreshed(complete, final);
}

// What a failed GPU call means for the user; the codes are the CUDA runtime's.
std::string gpuFailureText(int code) {
  constexpr int kMemoryAllocation = 2, kNoKernelImage = 209;
  switch (code) {
    case kMemoryAllocation: return "The GPU solver could not allocate its memory";
    case kNoKernelImage: return "The GPU solver has no kernel for this graphics card";
    default: return "The GPU solver failed with a CUDA runtime error";
  }
}

}  // namespace

RunPlan planRun(const Session& s, Pace pace) {
  const TimeStepQuantities q = ComputeTimeStep(s);
  RunPlan plan;
  plan.pace = pace;
  plan.dt = q.dt;
  plan.solverTimeStep = q.solverTimeStep;
  plan.displayInterval = q.displayInterval;
  plan.nextRefresh = q.nextRefresh;
  const std::optional<ResumeSchedule>& resume = s.run.resumeSchedule;
  // Kept even when it does not lie after the run time: a solver step longer
  // than the refresh interval leaves the loop's schedule behind, and the loop
  // catches up one refresh per step.
  if (resume && resume->timeStep == s.settings.timeStep) plan.nextRefresh = resume->nextRefresh;
  plan.stopTime = s.settings.stopTime;
  plan.settle = s.settle;
  return plan;
}

Stepper cpuStepper(CpuEntry entry) {
  return [entry](FlowArrays& a, float dt, float gamma, int steps, int ground) {
    // The result is the number of steps left undone, 0 after any call with
    // steps >= 1: ST3 and HT3 have no failure to report.
    entry(a.coarseState.get(), a.fineState.get(), a.cellGeometry.get(), a.coarseProperties.get(),
          a.fineProperties.get(), a.fluxZ.get(), dt, gamma, steps, ground);
  };
}

Stepper gpuStepper(GpuEntry entry) {
  return [entry](FlowArrays& a, float dt, float gamma, int steps, int ground) {
    const int code = entry(a.coarseState.get(), a.fineState.get(), a.cellGeometry.get(), dt, gamma, steps, ground);
    // A failed call moved the flow partly or not at all: going on would finish a
    // test whose numbers were never computed.
    if (code != 0) throw SolverFault(code, gpuFailureText(code));
  };
}

void recordHistory(Session& s, int refreshes) {
  const TestResults& r = s.results;
  s.history.push_back({s.settings.runTime, r.forces, r.moments, r.liftToDrag, std::nullopt});
  s.history.back().change = ForceChange(s.history, refreshes);
}

std::string historyLine(const Session& s, bool withChange) {
  std::string line = fmt::fixed(s.settings.runTime, 4) + " s  :  " + fmt::fixed(s.results.liftToDrag, 4);
  if (!withChange || s.history.empty()) return line;
  const std::optional<double> change = s.history.back().change;
  // A first point, or a drag of zero, has no change a person could read.
  if (change && std::isfinite(*change)) line += "  :  " + fmt::sci3(*change);
  return line;
}

RunOutcome runTest(Session& s, const RunPlan& plan, const Stepper& stepper, RunObserver& observer) {
  TunnelSettings& t = s.settings;
  s.run.displayInterval = plan.displayInterval;
  s.run.solverTimeStep = plan.solverTimeStep;
  s.run.resumeSchedule.reset();
  s.run.settledBy.reset();
  float nextRefresh = plan.nextRefresh;
  const bool oneStep = plan.pace == Pace::OneStep;
  const bool settleStop = plan.settle.stopWhenSettled;
  bool settled = false;

  observer.started();
  try {
    SolverThread solver;
    const float dt = plan.dt, gamma = t.specificHeatRatio;
    const auto wait = [&observer] { observer.waiting(); };
    do {
      observer.beforeCall();
      const int steps = oneStep ? 1 : GpuSteps(nextRefresh, t.runTime, plan.solverTimeStep);
      const int ground = s.modelValues.groundedFlag;
      guarded(observer, [&] {
        InFlight call(s, observer);
        solver.run(wait, [&s, &stepper, dt, gamma, steps, ground] { stepper(s.arrays, dt, gamma, steps, ground); });
      });
      bool due = true;
      if (oneStep) {
        checkProbe(s);
        t.runTime += plan.solverTimeStep;
        due = t.runTime >= nextRefresh;
      } else {
        t.runTime = static_cast<float>(double(t.runTime) + double(plan.solverTimeStep) * steps);
      }
      if (due) {
        nextRefresh += plan.displayInterval;
        guarded(observer, [&] { refresh(s, observer, false); });
        recordHistory(s, plan.settle.refreshes);
        guarded(observer, [&] { observer.historyLine(historyLine(s, settleStop)); });
        if (const std::optional<SettledBy> by = settleStop ? ForcesSettled(s, plan.settle) : std::nullopt) {
          settled = true;
          s.run.settledBy = by;
          guarded(observer, [&] { observer.settled(SettledLine(*by, t.runTime, plan.settle, s.history)); });
        }
        if (!settled && t.runTime < plan.stopTime) observer.resumable(nextRefresh);
      }
      if (observer.stopRequested()) {
        // A call to the next refresh ended on one: its results are current.
        if (oneStep) refresh(s, observer, true);
        observer.finished(RunOutcome::Stopped);
        return RunOutcome::Stopped;
      }
    } while (!settled && t.runTime < plan.stopTime);

    observer.callsEnded();
    if (oneStep) guarded(observer, [&] { refresh(s, observer, true); });
    observer.finished(RunOutcome::Completed);
    return RunOutcome::Completed;
  } catch (const std::exception& e) {
    observer.failed(failureOf(e));
    return RunOutcome::Failed;
  }
}

RunOutcome runOnProcessor(Session& s, const SolverBinding& solvers, RunObserver& observer) {
  const Processor processor = s.settings.processor;
  const bool gpu = processor == Processor::Gpu;
  const std::string entry = SolverEntryName(processor, s.settings.order);
  Stepper stepper;
  try {
    stepper = gpu ? gpuStepper(solvers.gpu(entry)) : cpuStepper(solvers.cpu(entry));
  } catch (const std::exception& e) {
    // Without its entry point the loop cannot run at all, in a batch either.
    observer.failed(failureOf(e));
    return RunOutcome::Failed;
  }
  return runTest(s, planRun(s, gpu ? Pace::ToRefresh : Pace::OneStep), stepper, observer);
}

}  // namespace zpr
