// The time-step loop shared by both exports.
#include "solver/solver.h"

namespace zpr::solver {

int runSteps(const Arrays& arrays, float dt, float gamma, int steps, int ground, int threads) {
  while (steps > 0) {
    const LevelCoupling fine{arrays.coarse, false}, coarse{nullptr, ground == 1};
    if (threads > 0) {
      boundaryStepParallel(arrays, ground, threads);
      levelStepParallel(arrays.fine, arrays, dt, gamma, threads, fine);
      levelStepParallel(arrays.coarse, arrays, dt, gamma, threads, coarse);
    } else {
      boundaryStep(arrays, ground);
      levelStep(arrays.fine, arrays, dt, gamma, fine);
      levelStep(arrays.coarse, arrays, dt, gamma, coarse);
    }
    --steps;
  }
  return steps;
}

}  // namespace zpr::solver
