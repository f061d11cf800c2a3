// The second-order level step on the CPU: MUSCL-Hancock with the cell and face bodies
// of common/second_order.h on SIMD lanes along z.
//
// Two passes with a barrier between them:
// 1. Every cell's primitive state goes to FluxX (each row as five runs of 252 floats,
//    one per component, at the row's place in the state layout), and whether it is
//    open to reconstruction (a lane mask: all bits set, or zero for a ghost or wall
//    cell) to FluxY, one float's room per cell, so that pass 2 loads the masks as
//    they are rather than comparing. The fine level also sums its cells into the
//    coarse block here, as it is at the start of the step.
// 2. The level is cut into 50 slabs of x planes (whole coarse cells). A slab is swept
//    row by row in y, its planes in x inside each row, and every face flux is formed
//    once from the primitive states: the low x face from the record of the plane
//    below, the low y face from the record of the row below, the z faces from lanes
//    shifted by one. A row is updated as soon as the row above has supplied its high
//    y face. The records live in FluxZ, per thread. The x faces between slabs need
//    the neighbour's border plane: a slab publishes the x face records of its first
//    and last planes row by row, and a neighbour that finds a row published takes it;
//    one that does not reconstructs that row itself, with the same bits, rather
//    than wait. The even slabs are swept first, then the odd ones, which so find
//    both borders published.
// Pass 2 reads the state nowhere: it writes each row of the state once, from the
// primitive copy, so slabs need no order among themselves and every division of the
// work gives the same bits. Subnormal values are flushed to zero throughout
// (solver/flush_subnormals.h).
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <omp.h>

#include "common/grid.h"
#include "common/second_order.h"
#include "solver/flush_subnormals.h"
#include "solver/local_step.h"
#include "solver/partition.h"
#include "solver/row_lanes.h"
#include "solver/simd.h"
#include "solver/solver.h"

namespace zpr::solver {
namespace {

using grid::kBlockCells;
using grid::kCoarseBlockBase;
using grid::kLastInterior;
using grid::kRatio;
using grid::kStateComponents;
namespace so = zpr::second_order;

constexpr int kRowLanes = 256;  // z = 0..255: 252 cells, then padding
constexpr int kRowCells = grid::kCells;
constexpr int kSlabs = kBlockCells;  // five planes each
constexpr int kSlabPlanes = kRatio;

// One record of a row: a face side (primitive state, extrapolated state, open mask).
enum SideSet : int { kSideW = 0, kSideFace = 5, kSideOpen = 10, kSideSets = 11 };
// Per plane of a slab: the record of the row below (its high y side), the row's low
// y face flux, and its x and z flux differences until the row is updated.
enum PlaneSet : int { kBelowY = 0, kFaceYLow = kSideSets, kDiffX = kFaceYLow + 5, kDiffZ = kDiffX + 5,
                      kPlaneSets = kDiffZ + 5 };
// The thread's area in FluxZ: the record of the plane below (high x side), the low x
// face flux of the plane below, the planes' records, then the interleaved increments.
constexpr std::size_t kBelowXAt = 0;
constexpr std::size_t kFaceXAt = kBelowXAt + std::size_t(kSideSets) * kRowLanes;
constexpr std::size_t kPlanesAt = kFaceXAt + std::size_t(5) * kRowLanes;
constexpr std::size_t kIncrementsAt = kPlanesAt + std::size_t(kSlabPlanes) * kPlaneSets * kRowLanes;
constexpr std::size_t kThreadArea = kIncrementsAt + std::size_t(kStateComponents) * kRowLanes;
static_assert(std::size_t(kMaxThreads) * kThreadArea <= grid::kStateFloats, "records exceed FluxZ");
static_assert(grid::kCellCount + kRowLanes <= grid::kStateFloats, "open masks exceed FluxY");

// The published x face records: per slab its first plane's (low x side) and its last
// plane's (high x side), row by row, after the threads' areas.
constexpr std::size_t kRecordRow = std::size_t(kSideSets) * kRowLanes;
constexpr std::size_t kPublishedAt = std::size_t(kMaxThreads) * kThreadArea;
static_assert(kPublishedAt + std::size_t(2 * kSlabs) * kLastInterior * kRecordRow <= grid::kStateFloats,
              "published records exceed FluxZ");

// Rows published per slab (release after the records are written, acquire before
// they are read).
struct alignas(64) Published {
  std::atomic<int> rows{0};
};
struct Borders {
  Published low[kSlabs], high[kSlabs];
};

// Restriction sums of one coarse x layer (per coarse row Y, per component, 50 coarse
// cells in z padded to kSumLanes) and the conserved components of the fine row being
// summed (runs of kSumRun floats, zero past the row). Pass 1 only, so they may share
// the rows' records of pass 2.
constexpr int kSumLanes = 64;
constexpr int kSumRun = 1 + kRatio * kSumLanes;
constexpr std::size_t kSumsAt = 0;
constexpr std::size_t kSumRowAt = kSumsAt + std::size_t(kBlockCells) * kStateComponents * kSumLanes;
static_assert(kSumRowAt + std::size_t(kStateComponents) * kSumRun <= kThreadArea, "sums exceed the thread area");

struct Context {
  float* state;
  float* prim;     // FluxX
  float* openMask;  // FluxY
  float* work;     // FluxZ
  const float* geometry;
  float* restrictInto;
  GasConstants gas;
  float dt, halfDt;
  Borders* borders;
  const StageUpdate* stage;  // the steady mode's update in place of Q + dt R, or null
};

// Slab s's published record of row y: its first plane's low x side or its last
// plane's high x side.
float* publishedRow(const Context& c, int s, bool high, int y) {
  return c.work + kPublishedAt + ((std::size_t(s) * 2 + (high ? 1 : 0)) * kLastInterior + std::size_t(y - 1)) * kRecordRow;
}
bool isPublished(const Published& p, int y) { return p.rows.load(std::memory_order_acquire) >= y; }

Range slabPlanes(int s) { return {kSlabPlanes * s + 1, kSlabPlanes * s + kSlabPlanes}; }

// The steady mode's row (x, y) from its net fluxes R (interleaved, dt = 1): the
// stage's update from the starting state, or R itself.
void stageRow(const StageUpdate& u, const GasConstants& g, int x, int y, const float* r) {
  const std::size_t row = grid::stateIndex(x, y, 0);
  constexpr std::size_t first = kStateComponents, last = kStateComponents * (kLastInterior + 1);
  float* out = u.out + row;
  if (!u.start) {
    std::copy(r + first, r + last, out + first);
    return;
  }
  const float* q0 = u.start + row;
  for (std::size_t i = first; i < last; i += kStateComponents) {
    const float step = u.coefficient * (u.localSteps ? localStep(q0 + i, g.gamma, g.c2, u.cfl) : u.cfl);
    for (int k = 0; k < kStateComponents; ++k) out[i + k] = q0[i + k] + step * r[i + k];
  }
}

template <int W>
struct Ops {
  using S = Simd<W>;
  using T = typename S::F;
  using Mask = typename S::M;
  // A blend of bits rather than `m ? a : b`: the masks are all-ones or zero lanes, and
  // GCC turns some conditional selects on combined masks into one scalar test per lane.
  ZPR_INLINE static T select(Mask m, T a, T b) {
    Mask ai, bi;
    std::memcpy(&ai, &a, sizeof a);
    std::memcpy(&bi, &b, sizeof b);
    const Mask r = (ai & m) | (bi & ~m);
    T out;
    std::memcpy(&out, &r, sizeof out);
    return out;
  }
  ZPR_INLINE static T min(T a, T b) { return a < b ? a : b; }
  ZPR_INLINE static T abs(T a) { return a < 0.0f ? -a : a; }
  ZPR_INLINE static T sqrt(T a) { return S::sqrt(a); }
  // The empty asm keeps each mask a vector register: left to itself, GCC folds the
  // compares behind `a & b` into a scalar test per lane inside the AVX-512 sweep.
  ZPR_INLINE static Mask both(Mask a, Mask b) {
    asm("" : "+v"(a), "+v"(b));
    return a & b;
  }
  ZPR_INLINE static T zero() { return T{}; }
};

template <int W>
struct Kernel {
  static constexpr auto kLanes = std::make_integer_sequence<int, W>{};
  using S = Simd<W>;
  using O = Ops<W>;
  using F = typename S::F;
  using M = typename S::M;
  using Rec = so::Reconstruction<O>;
  static constexpr int kChunks = kRowLanes / W;

  ZPR_INLINE static F lane(const float* set, int comp, int z0) { return S::load(set + comp * kRowLanes + z0); }
  ZPR_INLINE static void put(float* set, int comp, int z0, F v) { S::store(set + comp * kRowLanes + z0, v); }
  ZPR_INLINE static M mask(const float* set, int comp, int z0) {
    M m;
    std::memcpy(&m, set + comp * kRowLanes + z0, sizeof m);
    return m;
  }
  ZPR_INLINE static void putMask(float* set, int comp, int z0, M m) {
    std::memcpy(set + comp * kRowLanes + z0, &m, sizeof m);
  }

  ZPR_INLINE static M open(const float* openRow, int z0) { return mask(openRow, 0, z0); }
  // The primitive lanes of a row from z0. Lanes past z = 251 read into the next run
  // or row and are never used: they only meet lanes that are closed or not written.
  ZPR_INLINE static void loadPrim(const float* row, int z0, F w[5]) {
    for (int k = 0; k < 5; ++k) w[k] = S::load(row + k * kRowCells + z0);
  }

  // ---- Pass 1 --------------------------------------------------------------------

  // sumRow: where to keep the row's conserved components for the restriction, or null.
  ZPR_INLINE static void primitiveRow(const Context& c, int x, int y, float* sumRow) {
    const float* q = c.state + grid::stateIndex(x, y, 0);
    float* w = c.prim + grid::stateIndex(x, y, 0);
    for (int z0 = 0; z0 < kRowCells; z0 += W) {
      F Q[5], P[5];
      loadRowCells<W>(q, z0, Q);
      if (sumRow)
        for (int k = 0; k < 5; ++k) S::store(sumRow + k * kSumRun + z0, Q[k]);
      so::primitiveOf<O>(Q, c.gas, P);
      for (int k = 0; k < 5; ++k) {
        if (z0 + W <= kRowCells) {
          S::store(w + k * kRowCells + z0, P[k]);
        } else {
          float tail[W];
          S::store(tail, P[k]);
          std::copy(tail, tail + (kRowCells - z0), w + k * kRowCells + z0);
        }
      }
    }
    // As so::closedCell, a row at a time: ghost rows and the ghost ends are closed,
    // the rest open unless the geometry flags a wall.
    std::int32_t open[kRowCells];
    const bool ghostRow = x < grid::kFirstInterior || x > kLastInterior || y < grid::kFirstInterior || y > kLastInterior;
    open[0] = open[kRowCells - 1] = 0;
    if (ghostRow) {
      std::fill(open + 1, open + kRowCells - 1, 0);
    } else if (!c.geometry) {
      std::fill(open + 1, open + kRowCells - 1, -1);
    } else {
      const float* flags = c.geometry + grid::geometryIndex(x, y, 0, grid::kFlag);
      for (int z = 1; z < kRowCells - 1; ++z) open[z] = flags[z * grid::kGeometryStrideZ] == grid::kWallFlag ? 0 : -1;
    }
    std::memcpy(c.openMask + grid::cellIndex(x, y, 0), open, sizeof open);
  }

  // Rows come in x, y order, so every coarse sum adds its cells in x, y, z order.
  ZPR_INLINE static void sumRow(const float* row, float* sums) { sumCoarseCells<W, kSumRun, kSumLanes>(row, sums); }

  // Stores the means of coarse layer X's sums in the coarse block.
  ZPR_INLINE static void storeMeans(const Context& c, int X, const float* sums) {
    for (int Y = 1; Y <= kBlockCells; ++Y) {
      float* to = c.restrictInto + grid::stateIndex(kCoarseBlockBase + X, kCoarseBlockBase + Y, kCoarseBlockBase + 1);
      const float* from = sums + std::size_t(Y - 1) * kStateComponents * kSumLanes;
      for (int Z = 0; Z < kBlockCells; ++Z)
        for (int k = 0; k < kStateComponents; ++k) to[Z * kStateComponents + k] = from[k * kSumLanes + Z] * 0.008f;  // 1/125 in single
    }
  }

  // ---- Pass 2 --------------------------------------------------------------------

  // The reconstruction of W cells of row (x, y) from z0, with the masks of the axes it
  // is open on. prev/cur/next: the row's primitive lanes and open masks below, at
  // and above z0.
  struct Window {
    F w[3][5];
    M open[3];
  };
  ZPR_INLINE static void advanceWindow(Window& win, const float* primRow, const float* openRow, int z0) {
    for (int k = 0; k < 5; ++k) {
      win.w[0][k] = win.w[1][k];
      win.w[1][k] = win.w[2][k];
    }
    win.open[0] = win.open[1];
    win.open[1] = win.open[2];
    const int next = z0 + W;
    if (next < kRowLanes) {
      loadPrim(primRow, next, win.w[2]);
      win.open[2] = open(openRow, next);
    } else {
      for (int k = 0; k < 5; ++k) win.w[2][k] = F{};
      win.open[2] = M{};
    }
  }
  ZPR_INLINE static void startWindow(Window& win, const float* primRow, const float* openRow) {
    for (int k = 0; k < 5; ++k) win.w[1][k] = win.w[2][k] = F{};
    win.open[1] = win.open[2] = M{};
    loadPrim(primRow, 0, win.w[2]);
    win.open[2] = open(openRow, 0);
  }

  struct Cells {
    Rec rec;
    M open[3];
  };
  ZPR_INLINE static void reconstructChunk(const Context& c, int x, int y, int z0, const Window& win, Cells& out) {
    F below[3][5], above[3][5];
    for (int k = 0; k < 5; ++k) out.rec.W[k] = win.w[1][k];
    const float* xl = c.prim + grid::stateIndex(x - 1, y, 0);
    const float* xh = c.prim + grid::stateIndex(x + 1, y, 0);
    const float* yl = c.prim + grid::stateIndex(x, y - 1, 0);
    const float* yh = c.prim + grid::stateIndex(x, y + 1, 0);
    loadPrim(xl, z0, below[0]);
    loadPrim(xh, z0, above[0]);
    loadPrim(yl, z0, below[1]);
    loadPrim(yh, z0, above[1]);
    for (int k = 0; k < 5; ++k) {
      below[2][k] = lower(win.w[0][k], win.w[1][k], kLanes);
      above[2][k] = higher(win.w[1][k], win.w[2][k], kLanes);
    }
    const M here = win.open[1];
    out.open[0] = here & open(c.openMask + grid::cellIndex(x - 1, y, 0), z0) &
                  open(c.openMask + grid::cellIndex(x + 1, y, 0), z0);
    out.open[1] = here & open(c.openMask + grid::cellIndex(x, y - 1, 0), z0) &
                  open(c.openMask + grid::cellIndex(x, y + 1, 0), z0);
    out.open[2] = here & lower(win.open[0], win.open[1], kLanes) & higher(win.open[1], win.open[2], kLanes);
    so::reconstruct<O>(out.rec, below, above, out.open, c.halfDt, c.gas);
  }

  // A face side record: primitive state, extrapolated state, open mask.
  ZPR_INLINE static void putSide(float* set, int z0, const F w[5], const F face[5], M openMask) {
    for (int k = 0; k < 5; ++k) {
      put(set + kSideW * kRowLanes, k, z0, w[k]);
      put(set + kSideFace * kRowLanes, k, z0, face[k]);
    }
    putMask(set + kSideOpen * kRowLanes, 0, z0, openMask);
  }
  ZPR_INLINE static void getSide(const float* set, int z0, F w[5], F face[5], M& openMask) {
    for (int k = 0; k < 5; ++k) {
      w[k] = lane(set + kSideW * kRowLanes, k, z0);
      face[k] = lane(set + kSideFace * kRowLanes, k, z0);
    }
    openMask = mask(set + kSideOpen * kRowLanes, 0, z0);
  }
  // A ghost row as a face side: its own state, closed.
  ZPR_INLINE static void ghostSide(const Context& c, int x, int y, float* set) {
    const float* row = c.prim + grid::stateIndex(x, y, 0);
    for (int z0 = 0; z0 < kRowLanes; z0 += W) {
      F w[5];
      loadPrim(row, z0, w);
      putSide(set, z0, w, w, M{});
    }
  }

  template <int Axis>
  ZPR_INLINE static void flux(const float* lowSet, int z0, const F high[5], const F highFace[5], M highOpen,
                              const GasConstants& g, F out[5]) {
    F low[5], lowFace[5];
    M lowOpen;
    getSide(lowSet, z0, low, lowFace, lowOpen);
    so::faceFlux<O, Axis>(low, lowFace, high, highFace, lowOpen & highOpen, g, out);
  }

  // The record of row (x, y) as the low side of its high x face (x0 - 1 of a slab).
  ZPR_INLINE static void sideBelowX(const Context& c, int x, int y, float* set) {
    if (x == 0) return ghostSide(c, x, y, set);
    Window win;
    const float* primRow = c.prim + grid::stateIndex(x, y, 0);
    const float* openRow = c.openMask + grid::cellIndex(x, y, 0);
    startWindow(win, primRow, openRow);
    for (int z0 = 0; z0 < kRowLanes; z0 += W) {
      advanceWindow(win, primRow, openRow, z0);
      Cells cells;
      reconstructChunk(c, x, y, z0, win, cells);
      F face[5];
      so::faceState<O>(cells.rec, 0, true, face);
      putSide(set, z0, cells.rec.W, face, cells.open[0]);
    }
  }

  // The high x face of a slab (x the plane above it): completes the x differences of
  // the slab's last plane.
  // `published`: the plane's low x side as its slab published it, or null.
  ZPR_INLINE static void closeSlabX(const Context& c, int x, int y, float* work, float* diffX,
                                    const float* published) {
    const float* primRow = c.prim + grid::stateIndex(x, y, 0);
    const float* openRow = c.openMask + grid::cellIndex(x, y, 0);
    Window win;
    startWindow(win, primRow, openRow);
    const float* faceXLow = work + kFaceXAt;
    for (int z0 = 0; z0 < kRowLanes; z0 += W) {
      F high[5], highFace[5];
      M highOpen{};
      if (published) {
        getSide(published, z0, high, highFace, highOpen);
      } else if (x == grid::kHighGhost) {
        loadPrim(primRow, z0, high);
        for (int k = 0; k < 5; ++k) highFace[k] = high[k];
      } else {
        advanceWindow(win, primRow, openRow, z0);
        Cells cells;
        reconstructChunk(c, x, y, z0, win, cells);
        so::faceState<O>(cells.rec, 0, false, highFace);
        for (int k = 0; k < 5; ++k) high[k] = cells.rec.W[k];
        highOpen = cells.open[0];
      }
      F fx[5];
      flux<0>(work + kBelowXAt, z0, high, highFace, highOpen, c.gas, fx);
      for (int k = 0; k < 5; ++k) put(diffX, k, z0, lane(faceXLow, k, z0) - fx[k]);
    }
  }

  // Row (x, y) of plane p of the slab, y in 1..250, or the ghost row y = 251 (only its
  // low y face). Forms the row's low x, low y and z faces, keeps its records, and
  // updates row (x, y - 1).
  // lowSide: the record of the plane below (the thread's own, or the neighbour's as
  // published); publishLow/publishHigh: where to publish this row's x sides, or null.
  template <bool Ghost>
  ZPR_INLINE static void row(const Context& c, int x, int y, float* work, float* plane, bool firstPlane,
                             const float* lowSide = nullptr, float* publishLow = nullptr,
                             float* publishHigh = nullptr) {
    const float* primRow = c.prim + grid::stateIndex(x, y, 0);
    const float* openRow = c.openMask + grid::cellIndex(x, y, 0);
    float* const belowX = work + kBelowXAt;
    float* const faceXLow = work + kFaceXAt;
    float* const belowY = plane + kBelowY * kRowLanes;
    float* const faceYLow = plane + kFaceYLow * kRowLanes;
    float* const diffX = plane + kDiffX * kRowLanes;
    float* const diffZ = plane + kDiffZ * kRowLanes;
    float* const prevDiffX = plane - kPlaneSets * kRowLanes + kDiffX * kRowLanes;  // plane p - 1
    float* const inc = work + kIncrementsAt;
    const bool update = y > 1;
    Window win;
    startWindow(win, primRow, openRow);
    F carryFace[5] = {}, carryW[5] = {}, prevFaceZ[5] = {};
    M carryOpen{};
    // The rows this sweep meets next come from memory: the primitive row two rows up
    // (one row up is read as this row's high y neighbour) and the state row that
    // this row completes.
    const float* const aheadY = Ghost || y + 2 > grid::kHighGhost ? nullptr : primRow + 2 * kStateComponents * kRowCells;
    float* const updated = c.state + grid::stateIndex(x, y - 1, 0);
    for (int z0 = 0; z0 < kRowLanes; z0 += W) {
      if (aheadY)
        for (int k = 0; k < 5; ++k) __builtin_prefetch(aheadY + k * kRowCells + z0);
      if (update)
        for (int k = 0; k < 5; ++k) __builtin_prefetch(updated + kStateComponents * z0 + k * W, 1);
      Cells cells;
      F lowY[5];
      if constexpr (Ghost) {
        loadPrim(primRow, z0, cells.rec.W);
        for (int k = 0; k < 5; ++k) lowY[k] = cells.rec.W[k];
        cells.open[1] = M{};
      } else {
        advanceWindow(win, primRow, openRow, z0);
        reconstructChunk(c, x, y, z0, win, cells);
        so::faceState<O>(cells.rec, 1, false, lowY);
      }
      // Low y face; it completes row y - 1.
      F fy[5];
      flux<1>(belowY, z0, cells.rec.W, lowY, cells.open[1], c.gas, fy);
      if (update) {
        F d[5];
        for (int k = 0; k < 5; ++k) {
          const F dy = lane(faceYLow, k, z0) - fy[k];
          d[k] = c.dt * ((lane(diffX, k, z0) + dy) + lane(diffZ, k, z0));
        }
        S::interleave5(d, inc + kStateComponents * z0);
      }
      for (int k = 0; k < 5; ++k) put(faceYLow, k, z0, fy[k]);
      if constexpr (Ghost) continue;
      F highY[5];
      so::faceState<O>(cells.rec, 1, true, highY);
      putSide(belowY, z0, cells.rec.W, highY, cells.open[1]);

      // Low x face; it completes the x difference of the plane below.
      F lowX[5], highX[5], fx[5];
      so::faceState<O>(cells.rec, 0, false, lowX);
      so::faceState<O>(cells.rec, 0, true, highX);
      if (publishLow) putSide(publishLow, z0, cells.rec.W, lowX, cells.open[0]);
      if (publishHigh) putSide(publishHigh, z0, cells.rec.W, highX, cells.open[0]);
      flux<0>(lowSide ? lowSide : belowX, z0, cells.rec.W, lowX, cells.open[0], c.gas, fx);
      for (int k = 0; k < 5; ++k) {
        if (!firstPlane) put(prevDiffX, k, z0, lane(faceXLow, k, z0) - fx[k]);
        put(faceXLow, k, z0, fx[k]);
      }
      putSide(belowX, z0, cells.rec.W, highX, cells.open[0]);

      // Low z faces of the lanes: the high z side of the lane below, shifted in. Their
      // differences follow one chunk later, when the face above the last lane exists.
      F lowZ[5], highZ[5], shiftedW[5], shiftedFace[5], fz[5];
      so::faceState<O>(cells.rec, 2, false, lowZ);
      so::faceState<O>(cells.rec, 2, true, highZ);
      for (int k = 0; k < 5; ++k) {
        shiftedW[k] = lower(carryW[k], cells.rec.W[k], kLanes);
        shiftedFace[k] = lower(carryFace[k], highZ[k], kLanes);
      }
      const M shiftedOpen = lower(carryOpen, cells.open[2], kLanes);
      so::faceFlux<O, 2>(shiftedW, shiftedFace, cells.rec.W, lowZ, shiftedOpen & cells.open[2], c.gas, fz);
      for (int k = 0; k < 5; ++k) {
        if (z0 > 0) put(diffZ, k, z0 - W, prevFaceZ[k] - higher(prevFaceZ[k], fz[k], kLanes));
        prevFaceZ[k] = fz[k];
        carryW[k] = cells.rec.W[k];
        carryFace[k] = highZ[k];
      }
      carryOpen = cells.open[2];
    }
    if constexpr (!Ghost)
      for (int k = 0; k < 5; ++k)
        put(diffZ, k, kRowLanes - W, prevFaceZ[k] - higher(prevFaceZ[k], F{}, kLanes));
    if (update) {
      if (c.stage)
        stageRow(*c.stage, c.gas, x, y - 1, inc);
      else
        addRow<W>(c.state + grid::stateIndex(x, y - 1, 0), inc);
    }
  }

  // Pass 1 for slabs `slabs`: their planes (and the ghost planes beside the first and
  // the last slab of the level), and the restriction of their coarse layers.
  ZPR_INLINE static void primitives(const Context& c, Range slabs, float* work) {
    for (int s = slabs.first; s <= slabs.last; ++s) {
      const Range xs = slabPlanes(s);
      const int x0 = s == 0 ? 0 : xs.first, x1 = s == kSlabs - 1 ? grid::kHighGhost : xs.last;
      float* const sums = work + kSumsAt;
      float* const row = work + kSumRowAt;
      if (c.restrictInto) {
        std::fill(sums, sums + std::size_t(kBlockCells) * kStateComponents * kSumLanes, 0.0f);
        std::fill(row, row + std::size_t(kStateComponents) * kSumRun, 0.0f);
      }
      for (int x = x0; x <= x1; ++x)
        for (int y = 0; y < kRowCells; ++y) {
          const bool summed = c.restrictInto && x >= xs.first && x <= xs.last && y >= 1 && y <= kLastInterior;
          primitiveRow(c, x, y, summed ? row : nullptr);
          if (summed) sumRow(row, sums + std::size_t((y - 1) / kRatio) * kStateComponents * kSumLanes);
        }
      if (c.restrictInto) storeMeans(c, s + 1, sums);
    }
  }

  // Pass 2 for slabs first, first + stride, ... up to last.
  ZPR_INLINE static void sweep(const Context& c, Range slabs, int stride, float* work) {
    Borders& b = *c.borders;
    for (int s = slabs.first; s <= slabs.last; s += stride) {
      const Range xs = slabPlanes(s);
      const bool firstSlab = s == 0, lastSlab = s == kSlabs - 1;
      auto plane = [&](int p) { return work + kPlanesAt + std::size_t(p) * kPlaneSets * kRowLanes; };
      for (int p = 0; p < kSlabPlanes; ++p) ghostSide(c, xs.first + p, 0, plane(p) + kBelowY * kRowLanes);
      for (int y = 1; y <= kLastInterior; ++y) {
        const float* lowSide = work + kBelowXAt;
        if (!firstSlab && isPublished(b.high[s - 1], y))
          lowSide = publishedRow(c, s - 1, true, y);
        else
          sideBelowX(c, xs.first - 1, y, work + kBelowXAt);
        float* const publishLow = firstSlab ? nullptr : publishedRow(c, s, false, y);
        float* const publishHigh = lastSlab ? nullptr : publishedRow(c, s, true, y);
        for (int p = 0; p < kSlabPlanes; ++p) {
          const bool first = p == 0, last = p == kSlabPlanes - 1;
          row<false>(c, xs.first + p, y, work, plane(p), first, first ? lowSide : nullptr,
                     first ? publishLow : nullptr, last ? publishHigh : nullptr);
          if (first && publishLow) b.low[s].rows.store(y, std::memory_order_release);
          if (last && publishHigh) b.high[s].rows.store(y, std::memory_order_release);
        }
        const bool above = !lastSlab && isPublished(b.low[s + 1], y);
        closeSlabX(c, xs.last + 1, y, work, plane(kSlabPlanes - 1) + kDiffX * kRowLanes,
                   above ? publishedRow(c, s + 1, false, y) : nullptr);
      }
      for (int p = 0; p < kSlabPlanes; ++p) row<true>(c, xs.first + p, grid::kHighGhost, work, plane(p), p == 0);
    }
  }
};

// One instantiation per instruction set; the kernels are inlined into these.
__attribute__((target("avx512f"))) void primitivesAvx512(const Context& c, Range s, float* w) {
  Kernel<16>::primitives(c, s, w);
}
__attribute__((target("avx512f"))) void sweepAvx512(const Context& c, Range s, int stride, float* w) {
  Kernel<16>::sweep(c, s, stride, w);
}
__attribute__((target("avx2"))) void primitivesAvx2(const Context& c, Range s, float* w) {
  Kernel<8>::primitives(c, s, w);
}
__attribute__((target("avx2"))) void sweepAvx2(const Context& c, Range s, int stride, float* w) {
  Kernel<8>::sweep(c, s, stride, w);
}
void primitivesBase(const Context& c, Range s, float* w) { Kernel<4>::primitives(c, s, w); }
void sweepBase(const Context& c, Range s, int stride, float* w) { Kernel<4>::sweep(c, s, stride, w); }

void primitives(Isa isa, const Context& c, Range slabs, float* work) {
  switch (isa) {
    case Isa::kAvx512: return primitivesAvx512(c, slabs, work);
    case Isa::kAvx2: return primitivesAvx2(c, slabs, work);
    case Isa::kBase: return primitivesBase(c, slabs, work);
  }
}
void sweep(Isa isa, const Context& c, Range slabs, int stride, float* work) {
  switch (isa) {
    case Isa::kAvx512: return sweepAvx512(c, slabs, stride, work);
    case Isa::kAvx2: return sweepAvx2(c, slabs, stride, work);
    case Isa::kBase: return sweepBase(c, slabs, stride, work);
  }
}

Context makeContext(float* state, const Arrays& scratch, const float* geometry, float dt, float gamma,
                    const LevelCoupling& coupling, Borders& borders) {
  return {state, scratch.fluxX, scratch.fluxY, scratch.fluxZ, geometry, coupling.restrictInto,
          makeGasConstantsSingle(gamma), dt, 0.5f * dt, &borders, nullptr};
}

void runSingle(const Context& c, bool groundMirror, Isa isa) {
  if (groundMirror) mirrorGround(c.state, {1, kLastInterior});
  const FlushSubnormals flush;
  primitives(isa, c, {0, kSlabs - 1}, c.work);
  // The even slabs first: they form their borders' records themselves; the odd ones
  // then find both published.
  sweep(isa, c, {0, kSlabs - 1}, 2, c.work);
  sweep(isa, c, {1, kSlabs - 1}, 2, c.work);
}

void runParallel(const Context& c, bool groundMirror, int threads) {
  const Isa isa = bestIsa();
  threads = std::clamp(threads, 1, kMaxThreads);
#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num(), n = omp_get_num_threads();
    const FlushSubnormals flush;
    if (groundMirror) {
      mirrorGround(c.state, share(1, kLastInterior, t, n));
#pragma omp barrier
    }
    const Range slabs = share(0, kSlabs - 1, t, n);
    float* const work = c.work + std::size_t(t) * kThreadArea;
    primitives(isa, c, slabs, work);
#pragma omp barrier
    // The even slabs, then the odd ones, as in the single-thread form: an odd slab
    // then finds both its borders published, and no border plane is formed more
    // than twice, however the threads are scheduled.
    constexpr int kPairs = kSlabs / 2;
    static_assert(kSlabs % 2 == 0);
    const Range pairs = share(0, kPairs - 1, t, n);
    sweep(isa, c, {2 * pairs.first, 2 * pairs.last}, 2, work);
#pragma omp barrier
    sweep(isa, c, {2 * pairs.first + 1, 2 * pairs.last + 1}, 2, work);
  }
}

}  // namespace

void levelStep2(float* state, const Arrays& scratch, const float* geometry, float dt, float gamma,
                const LevelCoupling& coupling, Isa isa) {
  Borders borders;
  runSingle(makeContext(state, scratch, geometry, dt, gamma, coupling, borders), coupling.groundMirror, isa);
}

void levelStep2(float* state, const Arrays& scratch, const float* geometry, float dt, float gamma,
                const LevelCoupling& coupling) {
  levelStep2(state, scratch, geometry, dt, gamma, coupling, bestIsa());
}

void levelStep2Parallel(float* state, const Arrays& scratch, const float* geometry, float dt, float gamma,
                        int threads, const LevelCoupling& coupling) {
  Borders borders;
  runParallel(makeContext(state, scratch, geometry, dt, gamma, coupling, borders), coupling.groundMirror, threads);
}

void levelStage2(float* state, const Arrays& scratch, const float* geometry, float gamma, const StageUpdate& update,
                 int threads) {
  Borders borders;
  // dt = 1: the net fluxes themselves, rounded once, reach the update.
  Context c = makeContext(state, scratch, geometry, 1.0f, gamma, {}, borders);
  c.halfDt = update.halfDt;
  c.stage = &update;
  if (threads > 0)
    runParallel(c, false, threads);
  else
    runSingle(c, false, bestIsa());
}

}  // namespace zpr::solver
