// The level step: van Leer face fluxes and the forward-Euler update of one level.
//
// The fluxes are not stored as whole arrays. Each thread owns a contiguous range of
// x planes and streams through it in blocks of rows: every cell's quantities and its
// six split fluxes are formed once, the face fluxes and their differences are kept
// in a small per-row record, and a cell is updated as soon as the plane above it has
// supplied its high x face. The x faces on the borders between threads are formed
// first, in a phase of their own, so that no thread updates a plane that another
// still reads. Rows are processed as structure-of-arrays lanes; all values are
// bit-identical to forming every face flux into the full flux arrays first.
#include <algorithm>
#include <cstddef>

#include <omp.h>

#include "common/grid.h"
#include "solver/flux.h"
#include "solver/simd.h"
#include "solver/partition.h"
#include "solver/solver.h"

namespace zpr::solver {
namespace {

using grid::kLastInterior;
using grid::kStateComponents;

// One row of five component lanes, z = 0 .. kRowLanes - 1 (0 .. 251 hold cells; the
// rest is padding read by the last vector of a row).
constexpr int kRowLanes = 272;
constexpr int kRowSet = kStateComponents * kRowLanes;
constexpr int kRowCells = grid::kCells;  // 252
// Rows per block: a block's records stay in the core's cache while the thread runs
// through its planes.
constexpr int kBlockRows = 25;
constexpr std::size_t kPlaneSet = std::size_t(kLastInterior) * kRowSet;  // one x-face plane

// Split-flux row sets, in this order, inside a thread's work area.
enum SplitSet : int { kPlusX, kMinusX, kPlusY, kMinusY, kPlusZ, kMinusZ, kSplitSets };
enum PartMask : unsigned {
  kMaskPlusX = 1u << kPlusX,
  kMaskMinusX = 1u << kMinusX,
  kMaskPlusY = 1u << kPlusY,
  kMaskMinusY = 1u << kMinusY,
  kMaskPlusZ = 1u << kPlusZ,
  kMaskMinusZ = 1u << kMinusZ,
  kMaskAll = (1u << kSplitSets) - 1,
};

// Per-row record of the plane being finished: its low x face flux, its positive x
// split flux (for the next plane's face) and its y and z face-flux differences.
enum RecordSet : int { kFaceX, kPlusXKept, kDiffY, kDiffZ, kRecordSets };
// Thread work area in FluxY: the block's records, the split rows, the rolling y rows
// and the interleaved increments of one row.
enum WorkSet : int { kPrevPlusY = kSplitSets, kPrevFaceY, kIncrements, kWorkSets };
constexpr std::size_t kRecordFloats = std::size_t(kBlockRows) * kRecordSets * kRowSet;
constexpr std::size_t kThreadWork = kRecordFloats + std::size_t(kWorkSets) * kRowSet;

static_assert(std::size_t(kMaxThreads + 1) * kPlaneSet <= grid::kStateFloats, "x-face planes exceed FluxX");
static_assert(std::size_t(kMaxThreads) * kThreadWork <= grid::kStateFloats, "work areas exceed FluxY");
static_assert(std::size_t(grid::kCells) * kRowSet <= grid::kStateFloats, "block faces exceed FluxZ");
static_assert(kRowCells * kStateComponents <= kRowSet, "increments exceed a row set");

struct LevelContext {
  float* state;
  GasConstants gas;
  float dt;
  float* planes;      // FluxX: x-face plane of each thread's first x (and of x = 251)
  float* work;        // FluxY: per-thread work areas
  float* blockFaces;  // FluxZ: y faces between row blocks, one row set per plane
};

template <int W>
struct LevelKernel {
  using S = Simd<W>;
  using K = FluxKernel<W>;
  using F = typename S::F;
  using D = typename S::D;

  ZPR_INLINE static float* row(const LevelContext& c, int x, int y) {
    return c.state + grid::stateIndex(x, y, 0);
  }
  ZPR_INLINE static F lane(const float* set, int comp, int z) { return S::load(set + comp * kRowLanes + z); }
  ZPR_INLINE static void put(float* set, int comp, int z, F v) { S::store(set + comp * kRowLanes + z, v); }

  // Set 2a is the positive and 2a + 1 the negative split flux along axis a.
  template <unsigned Parts, int Set>
  ZPR_INLINE static void splitInto(const typename K::Cell& cell, const GasConstants& g, float* sets, int z) {
    if constexpr ((Parts & (1u << Set)) != 0) {
      F f[5];
      K::template split<Set / 2, Set % 2 == 0 ? Part::kPlus : Part::kMinus>(cell, g, f);
      for (int comp = 0; comp < 5; ++comp) put(sets + Set * kRowSet, comp, z, f[comp]);
    }
  }

  // The requested split fluxes of W cells of a row starting at z.
  template <unsigned Parts>
  ZPR_INLINE static void splitChunk(const float* cells, const GasConstants& g, float* sets, int z) {
    F q[5];
    S::deinterleave5(cells + kStateComponents * z, q);
    const typename K::Cell cell = K::cell(q, g);
    splitInto<Parts, kPlusX>(cell, g, sets, z);
    splitInto<Parts, kMinusX>(cell, g, sets, z);
    splitInto<Parts, kPlusY>(cell, g, sets, z);
    splitInto<Parts, kMinusY>(cell, g, sets, z);
    splitInto<Parts, kPlusZ>(cell, g, sets, z);
    splitInto<Parts, kMinusZ>(cell, g, sets, z);
  }

  // Split fluxes of all 252 cells of a row; the last vector overlaps the one before
  // it, which only writes the same values twice.
  template <unsigned Parts>
  ZPR_INLINE static void splitRow(const float* cells, const GasConstants& g, float* sets) {
    int z = 0;
    for (; z + W <= kRowCells; z += W) splitChunk<Parts>(cells, g, sets, z);
    if (z < kRowCells) splitChunk<Parts>(cells, g, sets, kRowCells - W);
  }

  // dt * ((dx + dy) + dz), the sum kept in double until the product is rounded.
  ZPR_INLINE static F increment(F dx, F dy, F dz, float dt) {
    return S::narrow(((S::wide(dx) + S::wide(dy)) + S::wide(dz)) * double(dt));
  }

  // Adds the interleaved increments of z = 1..250 to a state row.
  ZPR_INLINE static void addRow(float* cells, const float* inc) {
    constexpr int n = kLastInterior * kStateComponents;
    float* q = cells + kStateComponents;  // z = 1
    int i = 0;
    for (; i + W <= n; i += W) S::store(q + i, S::load(q + i) + S::load(inc + i));
    for (; i < n; ++i) q[i] = q[i] + inc[i];
  }

  static void zeroWork(float* w) { std::fill(w, w + kThreadWork, 0.0f); }

  // Phase A: the x face plane between planes x - 1 and x, all y and z interior.
  ZPR_INLINE static void facePlane(const LevelContext& c, int x, float* plane, float* sets) {
    for (int y = 1; y <= kLastInterior; ++y) {
      splitRow<kMaskPlusX>(row(c, x - 1, y), c.gas, sets);
      splitRow<kMaskMinusX>(row(c, x, y), c.gas, sets);
      float* out = plane + std::size_t(y - 1) * kRowSet;
      for (int z = 1; z <= kLastInterior; z += W)
        for (int comp = 0; comp < 5; ++comp)
          put(out, comp, z, lane(sets + kPlusX * kRowSet, comp, z) + lane(sets + kMinusX * kRowSet, comp, z));
    }
  }

  // Phase B: updates planes x0..x1, given the x face planes at x0 and x1 + 1.
  ZPR_INLINE static void advance(const LevelContext& c, int x0, int x1, const float* lowFaces,
                                 const float* highFaces, float* work) {
    float* const records = work;
    float* const sets = work + kRecordFloats;
    float* const prevPlusY = sets + kPrevPlusY * kRowSet;
    float* const prevFaceY = sets + kPrevFaceY * kRowSet;
    float* const inc = sets + kIncrements * kRowSet;
    const float* const plusX = sets + kPlusX * kRowSet;
    const float* const minusX = sets + kMinusX * kRowSet;
    const float* const plusY = sets + kPlusY * kRowSet;
    const float* const minusY = sets + kMinusY * kRowSet;
    const float* const plusZ = sets + kPlusZ * kRowSet;
    const float* const minusZ = sets + kMinusZ * kRowSet;
    auto record = [records](int r, int set) { return records + (std::size_t(r) * kRecordSets + set) * kRowSet; };

    for (int yb0 = 1; yb0 <= kLastInterior; yb0 += kBlockRows) {
      const int yb1 = std::min(kLastInterior, yb0 + kBlockRows - 1);
      for (int x = x0; x <= x1; ++x) {
        float* const blockFace = c.blockFaces + std::size_t(x) * kRowSet;
        const bool update = x > x0;
        // The y face below the block: from the ghost row, or kept by the block before,
        // whose rows are already updated.
        if (yb0 == 1) {
          splitRow<kMaskPlusY>(row(c, x, 0), c.gas, sets);
          std::copy(plusY, plusY + kRowSet, prevPlusY);
        }
        for (int y = yb0; y <= yb1; ++y) {
          splitRow<kMaskAll>(row(c, x, y), c.gas, sets);
          const int r = y - yb0;
          float* const faceX = record(r, kFaceX);
          float* const keptPlusX = record(r, kPlusXKept);
          float* const diffY = record(r, kDiffY);
          float* const diffZ = record(r, kDiffZ);
          float* const prevDiffY = r > 0 ? record(r - 1, kDiffY) : nullptr;
          const bool faceFromBlock = r == 0 && yb0 > 1;
          const float* const lowFaceRow = lowFaces + std::size_t(y - 1) * kRowSet;
          for (int z = 1; z <= kLastInterior; z += W) {
            F dInc[5];
            for (int comp = 0; comp < 5; ++comp) {
              const F fy = faceFromBlock ? lane(blockFace, comp, z)
                                         : lane(prevPlusY, comp, z) + lane(minusY, comp, z);
              if (prevDiffY) put(prevDiffY, comp, z, lane(prevFaceY, comp, z) - fy);
              put(prevFaceY, comp, z, fy);
              put(prevPlusY, comp, z, lane(plusY, comp, z));
              const F dz = (lane(plusZ, comp, z - 1) + lane(minusZ, comp, z)) -
                           (lane(plusZ, comp, z) + lane(minusZ, comp, z + 1));
              F fx;
              if (update) {
                fx = lane(keptPlusX, comp, z) + lane(minusX, comp, z);
                dInc[comp] =
                    increment(lane(faceX, comp, z) - fx, lane(diffY, comp, z), lane(diffZ, comp, z), c.dt);
              } else {
                fx = lane(lowFaceRow, comp, z);
              }
              put(faceX, comp, z, fx);
              put(keptPlusX, comp, z, lane(plusX, comp, z));
              put(diffZ, comp, z, dz);
            }
            if (update) S::interleave5(dInc, inc + kStateComponents * (z - 1));
          }
          if (update) addRow(row(c, x - 1, y), inc);
        }
        // The y face above the block completes the last row's difference.
        splitRow<kMaskMinusY>(row(c, x, yb1 + 1), c.gas, sets);
        float* const lastDiffY = record(yb1 - yb0, kDiffY);
        for (int z = 1; z <= kLastInterior; z += W)
          for (int comp = 0; comp < 5; ++comp) {
            const F fy = lane(prevPlusY, comp, z) + lane(minusY, comp, z);
            put(lastDiffY, comp, z, lane(prevFaceY, comp, z) - fy);
            if (yb1 < kLastInterior) put(blockFace, comp, z, fy);
          }
      }
      // The last plane takes its high x face from the plane formed in phase A.
      for (int y = yb0; y <= yb1; ++y) {
        const int r = y - yb0;
        const float* const highFaceRow = highFaces + std::size_t(y - 1) * kRowSet;
        for (int z = 1; z <= kLastInterior; z += W) {
          F dInc[5];
          for (int comp = 0; comp < 5; ++comp)
            dInc[comp] = increment(lane(record(r, kFaceX), comp, z) - lane(highFaceRow, comp, z),
                                   lane(record(r, kDiffY), comp, z), lane(record(r, kDiffZ), comp, z), c.dt);
          S::interleave5(dInc, inc + kStateComponents * (z - 1));
        }
        addRow(row(c, x1, y), inc);
      }
    }
  }

  ZPR_INLINE static void phaseFaces(const LevelContext& c, int t, int n) {
    float* const work = c.work + std::size_t(t) * kThreadWork;
    zeroWork(work);
    const Range xs = share(1, kLastInterior, t, n);
    float* const sets = work + kRecordFloats;
    facePlane(c, xs.first, c.planes + std::size_t(t) * kPlaneSet, sets);
    if (t == n - 1) facePlane(c, grid::kHighGhost, c.planes + std::size_t(n) * kPlaneSet, sets);
  }

  ZPR_INLINE static void phaseAdvance(const LevelContext& c, int t, int n) {
    const Range xs = share(1, kLastInterior, t, n);
    advance(c, xs.first, xs.last, c.planes + std::size_t(t) * kPlaneSet, c.planes + std::size_t(t + 1) * kPlaneSet,
            c.work + std::size_t(t) * kThreadWork);
  }
};

// One instantiation per instruction set; the kernels are inlined into these.
__attribute__((target("avx512f"))) void facesAvx512(const LevelContext& c, int t, int n) {
  LevelKernel<16>::phaseFaces(c, t, n);
}
__attribute__((target("avx512f"))) void advanceAvx512(const LevelContext& c, int t, int n) {
  LevelKernel<16>::phaseAdvance(c, t, n);
}
__attribute__((target("avx2"))) void facesAvx2(const LevelContext& c, int t, int n) {
  LevelKernel<8>::phaseFaces(c, t, n);
}
__attribute__((target("avx2"))) void advanceAvx2(const LevelContext& c, int t, int n) {
  LevelKernel<8>::phaseAdvance(c, t, n);
}
void facesBase(const LevelContext& c, int t, int n) { LevelKernel<4>::phaseFaces(c, t, n); }
void advanceBase(const LevelContext& c, int t, int n) { LevelKernel<4>::phaseAdvance(c, t, n); }

void runFaces(Isa isa, const LevelContext& c, int t, int n) {
  switch (isa) {
    case Isa::kAvx512: return facesAvx512(c, t, n);
    case Isa::kAvx2: return facesAvx2(c, t, n);
    case Isa::kBase: return facesBase(c, t, n);
  }
}

void runAdvance(Isa isa, const LevelContext& c, int t, int n) {
  switch (isa) {
    case Isa::kAvx512: return advanceAvx512(c, t, n);
    case Isa::kAvx2: return advanceAvx2(c, t, n);
    case Isa::kBase: return advanceBase(c, t, n);
  }
}

LevelContext makeContext(float* state, const Arrays& scratch, float dt, float gamma) {
  return {state, makeGasConstants(gamma), dt, scratch.fluxX, scratch.fluxY, scratch.fluxZ};
}

}  // namespace

bool isaSupported(Isa isa) {
  __builtin_cpu_init();
  switch (isa) {
    case Isa::kAvx512: return __builtin_cpu_supports("avx512f");
    case Isa::kAvx2: return __builtin_cpu_supports("avx2");
    case Isa::kBase: return true;
  }
  return false;
}

Isa bestIsa() {
  return isaSupported(Isa::kAvx512) ? Isa::kAvx512 : isaSupported(Isa::kAvx2) ? Isa::kAvx2 : Isa::kBase;
}

void levelStep(float* state, const Arrays& scratch, float dt, float gamma, Isa isa) {
  const LevelContext c = makeContext(state, scratch, dt, gamma);
  runFaces(isa, c, 0, 1);
  runAdvance(isa, c, 0, 1);
}

void levelStep(float* state, const Arrays& scratch, float dt, float gamma) {
  levelStep(state, scratch, dt, gamma, bestIsa());
}

void levelStepParallel(float* state, const Arrays& scratch, float dt, float gamma, int threads) {
  const LevelContext c = makeContext(state, scratch, dt, gamma);
  const Isa isa = bestIsa();
  threads = std::clamp(threads, 1, kMaxThreads);
#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num(), n = omp_get_num_threads();
    runFaces(isa, c, t, n);
#pragma omp barrier
    runAdvance(isa, c, t, n);
  }
}

}  // namespace zpr::solver
