// Flow initialisation: the free stream and the start or continuation of a test.
// The time-step and settle rules are in run/time_step.cpp.
#include <algorithm>
#include <cmath>

#include "common/grid.h"
#include "core/format.h"
#include "run/run.h"

namespace zpr {

std::array<float, 5> FreeStream(const TunnelSettings& t) {
  const float m = t.machNumber;
  const float g = t.specificHeatRatio;
  return {1.0f, -m, 0.0f, 0.0f, 1.0f / (g * (g - 1.0f)) + m * m / 2.0f};
}

void InitFlow(Session& s) {
  // A stopped or restored test is continued from its present state.
  if (s.run.flowInitialised) return;
  // A new test starts a new force history; a restored one keeps what was loaded with it.
  if (!s.run.restorePending) s.history.clear();
  // A restored steady test's residuals are taken relative to its first cycle after the restore.
  s.run.steady = {};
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
  if (s.run.restorePending) {
    const float* savedCoarse = s.arrays.coarseProperties.get();
    const float* savedFine = s.arrays.fineProperties.get();
    constexpr std::size_t run = std::size_t(grid::kInteriorCells) * grid::kStateComponents;
#pragma omp parallel for schedule(static)
    for (int x = grid::kFirstInterior; x <= grid::kLastInterior; ++x) {
      for (int y = grid::kFirstInterior; y <= grid::kLastInterior; ++y) {
        const std::size_t first = grid::stateIndex(x, y, grid::kFirstInterior);
        std::copy_n(savedCoarse + first, run, coarse + first);
        std::copy_n(savedFine + first, run, fine + first);
      }
    }
  }
  s.run.flowInitialised = true;
}

}  // namespace zpr
