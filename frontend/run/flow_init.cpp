// Flow initialisation, the time-step quantities of a run and the convergence estimate.
#include <algorithm>
#include <cmath>

#include "common/grid.h"
#include "core/format.h"
#include "run/run.h"

namespace zpr {

// Prepares a run and judges how long it should last. StartTest first passes StopTimeChecks, which
// measures the stop time against ConvergenceTime and can have AdviseStopTime replace it. InitFlow
// then fills the coarse and fine states from FreeStream or a restored test, and the loops take
// their step sizes from ComputeTimeStep. The state is scaled to density 1 and sound speed 1, so
// the speed equals the Mach number and the flow runs towards negative x.
std::array<float, 5> FreeStream(const TunnelSettings& t) {
  const float m = t.machNumber;
  const float g = t.specificHeatRatio;
  return {1.0f, -m, 0.0f, 0.0f, 1.0f / (g * (g - 1.0f)) + m * m / 2.0f};
}

void InitFlow(Session& s) {
  // A stopped or restored test is continued from its present state.
  if (s.run.flowInitialised == 1) return;
  if (!s.arrays.allocated()) s.arrays.allocate();

  const std::array<float, 5> q = FreeStream(s.settings);
  float* coarse = s.arrays.coarseState.get();
  float* fine = s.arrays.fineState.get();
  const long cells = static_cast<long>(grid::kCellCount);
#pragma omp parallel for schedule(static)
  for (long i = 0; i < cells; ++i) {
    for (int c = 0; c < grid::kStateComponents; ++c) {
      coarse[i * grid::kStateComponents + c] = q[c];
      fine[i * grid::kStateComponents + c] = q[c];
    }
  }

  // A test read from a file waits in the property arrays; its ghost layers are
  // not restored, they keep the free stream.
  if (s.run.restorePending == 1) {
    // This must follow the free-stream fill, because only interior cells are overwritten here.
    const float* savedCoarse = s.arrays.coarseProperties.get();
    const float* savedFine = s.arrays.fineProperties.get();
    constexpr std::size_t run = std::size_t(grid::kInteriorCells) * grid::kStateComponents;
#pragma omp parallel for schedule(static)
    for (int x = grid::kFirstInterior; x <= grid::kLastInterior; ++x) {
      for (int y = grid::kFirstInterior; y <= grid::kLastInterior; ++y) {
        // One copy moves a whole interior row, which relies on z varying fastest and a cell's
        // components lying together.
        const std::size_t first = grid::stateIndex(x, y, grid::kFirstInterior);
        std::copy_n(savedCoarse + first, run, coarse + first);
        std::copy_n(savedFine + first, run, fine + first);
      }
    }
  }
  // Also keeps a later call from copying the saved state again, since restorePending stays set
  // here. ResetSession clears both.
  s.run.flowInitialised = 1;
}

TimeStepQuantities ComputeTimeStep(const Session& s) {
  const TunnelSettings& t = s.settings;
  TimeStepQuantities q;
  q.displayInterval = t.timeStep / 1000.0f;
  const double soundSpeed =
      std::sqrt(double(t.specificHeatRatio) * double(t.gasConstant) * double(t.staticTemperature));  // m/s
  // Time sound needs to cross D/250 metres (250, not the 240 gu the diameter spans).
  const float crossing = static_cast<float>(double(s.modelValues.modelDiameter) / (250.0 * soundSpeed));
  // A higher Mach number or stability shortens the step: Mach 0.5 with stability 2 gives 1 / 2 / 2
  // = 0.25.
  q.dt = 1.0f / (2.0f * t.machNumber + 1.0f) / static_cast<float>(t.stability);
  q.solverTimeStep = crossing * q.dt;
  // The first multiple of the interval after the run time, so a continued test keeps the same
  // rhythm: 0.05 s at 0.02 s intervals gives 0.06 s.
  q.nextRefresh = (std::floor(t.runTime / q.displayInterval) + 1.0f) * q.displayInterval;
  return q;
}

// Enough steps to pass the refresh time: 0.1 s ahead with steps of 0.03 s gives 3 + 1 = 4.
int GpuSteps(float nextRefresh, float runTime, float solverTimeStep) {
  return static_cast<int>(std::floor((nextRefresh - runTime) / solverTimeStep)) + 1;
}

float ConvergenceTime(const Session& s) {
  const TunnelSettings& t = s.settings;
  const float m = t.machNumber;
  // Time the free stream needs to travel one model diameter.
  const float flowThrough = static_cast<float>(
      double(s.modelValues.modelDiameter) /
      (std::sqrt(double(t.gasConstant) * double(t.specificHeatRatio) * double(t.staticTemperature)) * double(m)));
  // Later tests override earlier ones, so their order matters: Mach 0.25 goes through 6 and 5 and
  // ends at 4. Only 0.8 to 1.2 keeps 7.
  float k = 7;
  if (m < 0.8f || m > 1.2f) k = 6;
  if (m < 0.5f) k = 5;
  if (m < 0.3f) k = 4;
  if (m < 0.2f) k = 3;
  return k * flowThrough;
}

void AdviseStopTime(Session& s, Ui& ui) {
  TunnelSettings& t = s.settings;
  float stop = static_cast<float>(fmt::roundHalfEven(ConvergenceTime(s), 3));
  if (stop < t.runTime) stop = t.runTime;
  if (stop < 0.001f) stop = 0.001f;
  if (stop > 95.0f) stop = 95.0f;
  t.stopTime = stop;

  // A refresh every tenth of the stop time; one refresh at the end on the GPU.
  float step = static_cast<float>(fmt::roundHalfEven(t.stopTime * 100.0f, 2));
  if (t.processor == 3) step *= 10.0f;
  // The upper limit takes over above a stop time of 9.5 s, or 0.95 s on the GPU; refreshes then
  // come more often.
  step = std::clamp(step, 0.01f, 950.0f);
  t.timeStep = step;
  ui.notify(Notice::TunnelBoxes);
}

bool StopTimeChecks(Session& s, Ui& ui) {
  const TunnelSettings& t = s.settings;
  if (t.stopTime <= t.runTime) {
    ui.message(MsgIcon::Exclamation, MsgButtons::Ok, kTitle,
               std::string("The Stop Time must be greater than the  ") + kCR + "Run Time for the tunnel to start. " +
                   kCR,
               true);
    return false;
  }
  const double convergence = ConvergenceTime(s);
  // With a convergence time of 0.2 s, stop times from 0.18 to 0.3 s raise no question. OK keeps
  // the user's value; Cancel stores the advised one and does not start the test.
  if (0.9 * convergence > t.stopTime) {
    if (ui.message(MsgIcon::Exclamation, MsgButtons::OkCancel, kTitle,
                   std::string("The Stop Time should be greater  ") + kCR + " for the flow to converge. " + kCR,
                   true) == MsgAnswer::Cancel) {
      AdviseStopTime(s, ui);
      return false;
    }
  }
  if (1.5 * convergence < t.stopTime) {
    if (ui.message(MsgIcon::Exclamation, MsgButtons::OkCancel, kTitle,
                   std::string("The Stop Time is greater than necessary ") + kCR + " for the flow to fully converge.  " +
                       kCR,
                   true) == MsgAnswer::Cancel) {
      AdviseStopTime(s, ui);
      return false;
    }
  }
  return true;
}

}  // namespace zpr
