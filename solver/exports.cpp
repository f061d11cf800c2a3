// The exports of libzpr-cpu.so. Everything else in the library is hidden.
#include "solver/exports.h"

#include <omp.h>

#include "solver/solver.h"
#include "solver/steady.h"

namespace {

// Plain C entry points gather the caller's array pointers into one Arrays value and pass it to the
// solver. The time-stepping entries call runSteps directly and differ only in thread count and
// order. The steady ones share runSteady, which checks the arguments, builds the scheme and turns
// exceptions into a result code.
zpr::solver::Arrays arraysOf(float* coarse, float* fine, const float* geometry, float* fluxX, float* fluxY,
                             float* fluxZ) {
  // Values are matched by position, and several are plain float pointers, so the compiler would
  // not notice a swapped pair.
  return {coarse, fine, geometry, fluxX, fluxY, fluxZ};
}

int runSteady(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY, float* fluxZ, float gamma,
              int cycles, int ground, int order, float cfl, float* residuals, int threads) {
  // Tested before the order, so cycles 0 with order 3 gives 0, not -2. A negative result is an
  // error code only when cycles was positive.
  if (cycles <= 0) return cycles;
  // Needed because the choice below takes anything but 2 as first order: order 3 would silently
  // run as 1.
  if (order != 1 && order != 2) return -2;
  zpr::solver::SteadyScheme scheme =
      zpr::solver::exportScheme(order == 2 ? zpr::solver::Order::kSecond : zpr::solver::Order::kFirst);
  // A NaN also fails this comparison and leaves the scheme's own value in place.
  if (cfl > 0) scheme.cfl = cfl;
  try {
    return zpr::solver::runSteadyCycles(arraysOf(coarse, fine, geometry, fluxX, fluxY, fluxZ), gamma, cycles,
                                        ground, threads, scheme, residuals);
  } catch (...) {  // the library's arrays could not be had; nothing crosses the export
    return -1;
  }
}

}  // namespace

extern "C" ZPR_CPU_EXPORT int ST3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                  float* fluxZ, float dt, float gamma, int steps, int ground) {
  // Thread count 0 selects the calling thread; the omitted order falls back to runSteps' default.
  return zpr::solver::runSteps(arraysOf(coarse, fine, geometry, fluxX, fluxY, fluxZ), dt, gamma, steps, ground, 0);
}

extern "C" ZPR_CPU_EXPORT int HT3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                  float* fluxZ, float dt, float gamma, int steps, int ground) {
  // A fixed team size, unlike HS3, which asks OpenMP.
  return zpr::solver::runSteps(arraysOf(coarse, fine, geometry, fluxX, fluxY, fluxZ), dt, gamma, steps, ground,
                               zpr::solver::kExportThreads);
}

extern "C" ZPR_CPU_EXPORT int ST3O2(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                    float* fluxZ, float dt, float gamma, int steps, int ground) {
  return zpr::solver::runSteps(arraysOf(coarse, fine, geometry, fluxX, fluxY, fluxZ), dt, gamma, steps, ground, 0,
                               zpr::solver::Order::kSecond);
}

extern "C" ZPR_CPU_EXPORT int HT3O2(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                    float* fluxZ, float dt, float gamma, int steps, int ground) {
  return zpr::solver::runSteps(arraysOf(coarse, fine, geometry, fluxX, fluxY, fluxZ), dt, gamma, steps, ground,
                               zpr::solver::kExportThreads, zpr::solver::Order::kSecond);
}

extern "C" ZPR_CPU_EXPORT int SS3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                  float* fluxZ, float gamma, int cycles, int ground, int order, float cfl,
                                  float* residuals) {
  return runSteady(coarse, fine, geometry, fluxX, fluxY, fluxZ, gamma, cycles, ground, order, cfl, residuals, 0);
}

extern "C" ZPR_CPU_EXPORT int HS3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY,
                                  float* fluxZ, float gamma, int cycles, int ground, int order, float cfl,
                                  float* residuals) {
  // Read at each call, so an earlier omp_set_num_threads on the calling thread also counts.
  return runSteady(coarse, fine, geometry, fluxX, fluxY, fluxZ, gamma, cycles, ground, order, cfl, residuals,
                   omp_get_max_threads());
}
