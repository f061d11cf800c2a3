// The exports of libzpr-cpu.so. Everything else in the library is hidden.
#include "solver/exports.h"

#include "solver/solver.h"

namespace {

// Four C-linkage entry points pack the caller's raw pointers into one Arrays value and pass it to
// runSteps, differing only in the thread count and order they choose.
zpr::solver::Arrays arraysOf(float* coarse, float* fine, const float* geometry, float* fluxX, float* fluxY,
                             float* fluxZ) {
  // Filled by position: five of the six pointers share the type float*, so swapping coarse and
  // fine, say, would still compile.
  return {coarse, fine, geometry, fluxX, fluxY, fluxZ};
}

}  // namespace

// C linkage leaves the parameter types out of the symbol, so a changed signature still binds by
// name and misreads its arguments.
extern "C" ZPR_CPU_EXPORT int ST3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                  float* fluxZ, float dt, float gamma, int steps, int ground) {
  // A thread count of 0 selects the calling thread; the order is left to its default.
  return zpr::solver::runSteps(arraysOf(coarse, fine, geometry, fluxX, fluxY, fluxZ), dt, gamma, steps, ground, 0);
}

extern "C" ZPR_CPU_EXPORT int HT3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                  float* fluxZ, float dt, float gamma, int steps, int ground) {
  return zpr::solver::runSteps(arraysOf(coarse, fine, geometry, fluxX, fluxY, fluxZ), dt, gamma, steps, ground,
                               zpr::solver::kExportThreads);
}

extern "C" ZPR_CPU_EXPORT int ST3O2(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                    float* fluxZ, float dt, float gamma, int steps, int ground) {
  // The order follows the thread count, so the 0 must be spelled out here.
  return zpr::solver::runSteps(arraysOf(coarse, fine, geometry, fluxX, fluxY, fluxZ), dt, gamma, steps, ground, 0,
                               zpr::solver::Order::kSecond);
}

extern "C" ZPR_CPU_EXPORT int HT3O2(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                    float* fluxZ, float dt, float gamma, int steps, int ground) {
  return zpr::solver::runSteps(arraysOf(coarse, fine, geometry, fluxX, fluxY, fluxZ), dt, gamma, steps, ground,
                               zpr::solver::kExportThreads, zpr::solver::Order::kSecond);
}
