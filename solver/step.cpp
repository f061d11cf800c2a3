// The time-step loop shared by the exports.
#include "solver/solver.h"

namespace zpr::solver {

// Each pass runs the boundary step first, then the fine level, then the coarse one. A positive
// thread count picks the parallel versions. The result is 0 after a run, or the given count
// unchanged if it was not positive.
int runSteps(const Arrays& arrays, float dt, float gamma, int steps, int ground, int threads, Order order) {
  const bool second = order == Order::kSecond;
  while (steps > 0) {
    // The fine level is handed the coarse array, while the coarse level has no neighbour array and
    // its flag is set for ground 1 alone.
    const LevelCoupling fine{arrays.coarse, false}, coarse{nullptr, ground == 1};
    if (threads > 0) {
      boundaryStepParallel(arrays, ground, threads);
      if (second) {
        levelStep2Parallel(arrays.fine, arrays, arrays.geometry, dt, gamma, threads, fine);
        levelStep2Parallel(arrays.coarse, arrays, nullptr, dt, gamma, threads, coarse);
      } else {
        levelStepParallel(arrays.fine, arrays, dt, gamma, threads, fine);
        levelStepParallel(arrays.coarse, arrays, dt, gamma, threads, coarse);
      }
    } else {
      boundaryStep(arrays, ground);
      if (second) {
        levelStep2(arrays.fine, arrays, arrays.geometry, dt, gamma, fine);
        levelStep2(arrays.coarse, arrays, nullptr, dt, gamma, coarse);
      } else {
        levelStep(arrays.fine, arrays, dt, gamma, fine);
        levelStep(arrays.coarse, arrays, dt, gamma, coarse);
      }
    }
    --steps;
  }
  return steps;
}

}  // namespace zpr::solver
