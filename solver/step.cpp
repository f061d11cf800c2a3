// The time-step loop shared by both exports.
#include "solver/solver.h"

namespace zpr::solver {

int runSteps(const Arrays& arrays, float dt, float gamma, int steps, int ground, int threads) {
  while (steps > 0) {
    if (threads > 0) {
      boundaryStepParallel(arrays, ground, threads);
      levelStepParallel(arrays.fine, arrays, dt, gamma, threads);
      levelStepParallel(arrays.coarse, arrays, dt, gamma, threads);
    } else {
      boundaryStep(arrays, ground);
      levelStep(arrays.fine, arrays, dt, gamma);
      levelStep(arrays.coarse, arrays, dt, gamma);
    }
    --steps;
  }
  return steps;
}

}  // namespace zpr::solver
