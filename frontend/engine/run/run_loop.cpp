// The run loop shared by every driver: the window, a batch and the command line.
#include "run/run_loop.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
  if (s.settings.scheme.steady) {
    plan.steady = true;
    plan.pace = Pace::ToRefresh;
    plan.displayInterval = float(kSteadyRefreshCycles) * plan.solverTimeStep;
    if (!(resume && resume->timeStep == s.settings.timeStep))
      plan.nextRefresh = (std::floor(s.settings.runTime / plan.displayInterval) + 1.0f) * plan.displayInterval;
  }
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

Stepper steadyStepper(SteadyEntry entry, int order, SteadyProgress& progress) {
  return [entry, order, &progress](FlowArrays& a, float, float gamma, int cycles, int ground) {
    std::vector<float> figures(std::size_t(std::max(cycles, 0)) * kResidualFigures);
    const int code = entry(a.coarseState.get(), a.fineState.get(), a.cellGeometry.get(), a.coarseProperties.get(),
                           a.fineProperties.get(), a.fluxZ.get(), gamma, cycles, ground, order, 0.0f, figures.data());
    if (code == -1) throw SolverFault(code, "The steady solver could not allocate its buffers");
    if (code == -2)
      throw RunError(err::kEntryPointNotFound, std::string("Steady Flow in the ") + OrderName(order) +
                                                   " order not offered by the solver library: time-accurate only.");
    if (code != 0) throw SolverFault(code, "The steady solver failed");
    for (int c = 0; c < cycles; ++c) {
      Residuals r;
      std::copy_n(figures.data() + std::size_t(c) * kResidualFigures, kResidualFigures, r.begin());
      if (!progress.first) progress.first = r;
      for (int k = 0; k < kResidualFigures; ++k)
        progress.last[k] = (*progress.first)[k] > 0 ? r[k] / (*progress.first)[k] : 0.0f;
    }
  };
}

std::string ResidualText(const Residuals& r) {
  return "residual " + fmt::sci3(r[0]) + " " + fmt::sci3(r[1]) + " | " + fmt::sci3(r[2]) + " " + fmt::sci3(r[3]);
}

double ResidualOrders(const Residuals& relative, int level) {
  const float most = std::max(relative[2 * level], relative[2 * level + 1]);
  return most > 0 ? -std::log10(double(most)) : 0.0;
}

void recordHistory(Session& s, int refreshes) {
  const TestResults& r = s.results;
  s.history.push_back({s.settings.runTime, r.forces, r.moments, r.liftToDrag, std::nullopt});
  s.history.back().change = ForceChange(s.history, refreshes);
  if (s.settings.scheme.steady && s.run.steady.first) s.history.back().residual = s.run.steady.last;
}

std::string historyLine(const Session& s, bool withChange) {
  const bool steady = s.settings.scheme.steady;
  std::string line = (steady ? fmt::integer(SteadyCycles(s)) + " cycles" : fmt::fixed(s.settings.runTime, 4) + " s") +
                     "  :  " + fmt::fixed(s.results.liftToDrag, 4);
  const std::optional<double> change = s.history.empty() ? std::nullopt : s.history.back().change;
  // A first point, or a drag of zero, has no change a person could read.
  if (withChange && change && std::isfinite(*change)) line += "  :  " + fmt::sci3(*change);
  if (steady && !s.history.empty() && s.history.back().residual) line += "  :  " + ResidualText(*s.history.back().residual);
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
      // A steady call runs exactly the cycles to the next refresh (at least one).
      const int steps = oneStep      ? 1
                        : plan.steady ? std::max(1, int(std::lround((nextRefresh - t.runTime) / plan.solverTimeStep)))
                                      : GpuSteps(nextRefresh, t.runTime, plan.solverTimeStep);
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
          std::string at = fmt::fixed(t.runTime, 4) + " s";
          if (plan.steady) at = fmt::integer(SteadyCycles(s)) + " cycles";
          std::string line = SettledLine(*by, at, plan.settle, s.history);
          if (plan.steady && s.run.steady.first) {
            // A level whose residual grew (the limiter's chatter in second order) says so.
            const auto change = [&s](int level) {
              const double orders = ResidualOrders(s.run.steady.last, level);
              return std::string(orders < 0 ? "up " : "down ") + fmt::fixed(std::fabs(orders), 1);
            };
            line += " Residual " + change(0) + " orders on the fine level, " + change(1) + " on the coarse.";
          }
          guarded(observer, [&] { observer.settled(line); });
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
  const std::string entry = SolverEntryName(processor, s.settings.scheme);
  const bool steady = IsSteadyEntry(entry);
  Stepper stepper;
  try {
    if (!steady) {
      stepper = gpu ? gpuStepper(solvers.gpu(entry)) : cpuStepper(solvers.cpu(entry));
    } else {
      if (!solvers.steady) throw RunError(err::kEntryPointNotFound, entry + ": no steady entries bound");
      // A checkpoint of a steady test brings the figures its residuals were relative to.
      const std::optional<ResumeSchedule>& resume = s.run.resumeSchedule;
      if (resume && resume->firstResidual) s.run.steady.first = resume->firstResidual;
      stepper = steadyStepper(solvers.steady(entry), s.settings.scheme.order, s.run.steady);
    }
  } catch (const std::exception& e) {
    // Without its entry point the loop cannot run at all, in a batch either.
    observer.failed(failureOf(e));
    return RunOutcome::Failed;
  }
  return runTest(s, planRun(s, gpu ? Pace::ToRefresh : Pace::OneStep), stepper, observer);
}

}  // namespace zpr
