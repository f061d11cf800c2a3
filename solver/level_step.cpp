// The level step: van Leer face fluxes and the forward-Euler update of one level.
//
// The fluxes are not stored as whole arrays. Each thread owns a contiguous range of
// x planes and streams through it in blocks of rows: every cell's quantities and its
// six split fluxes are formed once, the face fluxes and their differences are kept
// in a small per-row record, and a cell is updated as soon as the plane above it has
// supplied its high x face. On the borders between threads the split fluxes are
// handed over, block of rows by block: the thread below publishes the positive x
// split flux of its last plane, the thread above the negative one of its first
// plane, and each forms the face from both when it reaches it. A thread that gets
// there before its neighbour has published forms the missing split flux itself from
// the neighbour's plane, which the neighbour then does not update until it is done:
// waiting for the neighbour instead would chain the threads into a wavefront, which
// a team larger than the machine's cores runs badly.
// Rows are processed as structure-of-arrays lanes; all values are bit-identical to
// forming every face flux into the full flux arrays first.
//
// The two sub-steps of the boundary step that belong to the coarse level run here
// as well, so that the fine level is read once per step: the fine level step sums
// its cells into the coarse block while it reads them (the thread ranges and row
// blocks hold whole coarse cells, so each sum keeps its x, y, z order), and the
// coarse level step first mirrors the ground.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include <omp.h>

#include "common/grid.h"
#include "solver/flux.h"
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

// One row of five component lanes, z = 0 .. kRowLanes - 1 (0 .. 251 hold cells, the
// rest padding that the last vector of a row runs into).
constexpr int kRowLanes = 256;
constexpr int kRowSet = kStateComponents * kRowLanes;
constexpr int kRowCells = grid::kCells;  // 252
// Rows per block: a block's records stay in the core's cache while the thread runs
// through its planes. A multiple of five keeps coarse cells inside one block.
constexpr int kBlockRows = 25;
static_assert(kBlockRows % kRatio == 0);
constexpr std::size_t kPlaneSet = std::size_t(kLastInterior) * kRowSet;  // one plane of split fluxes

// Restriction buffers: a row's components (read in groups of five cells, so padded
// to whole vectors of coarse cells) and the running sums of the coarse cells.
constexpr int kSumLanes = 64;                            // coarse cells 1..50, padded
constexpr int kCellRowLanes = 1 + kRatio * kSumLanes;    // fine z = 0 .. 320
constexpr int kSumsPerBlock = kBlockRows / kRatio * kStateComponents * kSumLanes;

// Per-row record of the plane being finished: its low x face flux, its positive x
// split flux (for the next plane's face) and its y and z face-flux differences.
// kBorderX holds a border split flux that the thread formed itself.
enum RecordSet : int { kFaceX, kPlusXKept, kDiffY, kDiffZ, kBorderX, kRecordSets };
// Thread work area in FluxY: the block's records, then the rolling y rows, the
// interleaved increments of one row and the restriction buffers.
constexpr std::size_t kRecordFloats = std::size_t(kBlockRows) * kRecordSets * kRowSet;
constexpr std::size_t kPrevPlusYAt = kRecordFloats;
constexpr std::size_t kPrevFaceYAt = kPrevPlusYAt + kRowSet;
constexpr std::size_t kIncrementsAt = kPrevFaceYAt + kRowSet;
constexpr std::size_t kCellRowAt = kIncrementsAt + kRowSet;
constexpr std::size_t kSumsAt = kCellRowAt + std::size_t(kStateComponents) * kCellRowLanes;
constexpr std::size_t kMeansAt = kSumsAt + kSumsPerBlock;
// The quantities of one row's cells (nine per cell), formed in a pass of their own.
constexpr int kCellQuantities = FluxKernel<4>::kQuantities;
constexpr std::size_t kQuantitiesAt = (kMeansAt + std::size_t(kStateComponents) * kSumLanes + 15) / 16 * 16;
constexpr std::size_t kQuantitySet = std::size_t(kCellQuantities) * kRowLanes;
// A stage's steps of the cells of the row it updates (solver/steady.h).
constexpr std::size_t kStepsAt = kQuantitiesAt + kQuantitySet;
constexpr std::size_t kThreadWork = kStepsAt + kRowLanes;

static_assert(std::size_t(2 * (kBlockCells + 1)) * kPlaneSet <= grid::kStateFloats, "border planes exceed FluxX");
static_assert(std::size_t(kBlockCells) * kThreadWork <= grid::kStateFloats, "work areas exceed FluxY");
static_assert(std::size_t(grid::kCells) * kRowSet <= grid::kStateFloats, "block faces exceed FluxZ");

// The thread borders of one level step. Border s lies below the first plane of
// thread s; border 0 is the low ghost plane's, border n (n working threads) the high
// ghost plane's, and their split fluxes are formed by the one thread beside them.
// Counters hold row blocks (1 = the first block); a reading mark is the block whose
// rows a neighbour is reading, or 0.
struct alignas(64) Mark {
  std::atomic<int> blocks{0};
};
struct Borders {
  Mark plus[kBlockCells + 1];      // thread s - 1 published F+ along x of its last plane
  Mark minus[kBlockCells + 1];     // thread s published F- along x of its first plane
  Mark readingLow[kBlockCells + 1];   // thread s reads the last plane of thread s - 1
  Mark readingHigh[kBlockCells + 1];  // thread s - 1 reads the first plane of thread s
};

// Publication and reading marks are sequentially consistent: a thread sets its mark
// before it looks at the other's, so at least one of the two sees the other.
bool published(const Mark& m, int blocks) { return m.blocks.load() >= blocks; }
void publish(Mark& m, int blocks) { m.blocks.store(blocks); }
// Sets the reading mark unless the split flux is published meanwhile; true when the
// caller is to read the neighbour's plane and then call endReading.
bool beginReading(Mark& reading, const Mark& publication, int blocks) {
  reading.blocks.store(blocks);
  if (!published(publication, blocks)) return true;
  reading.blocks.store(0);
  reading.blocks.notify_all();
  return false;
}
void endReading(Mark& reading) {
  reading.blocks.store(0);
  reading.blocks.notify_all();
}
// Before a thread updates the block's rows of a border plane.
void awaitNoReader(const Mark& reading, int blocks) {
  while (reading.blocks.load() == blocks) reading.blocks.wait(blocks);
}

struct LevelContext {
  float* state;
  GasConstants gas;
  float dt;
  float* planes;      // FluxX: the borders' published planes, F+ then F-
  Borders* borders;
  float* work;        // FluxY: per-thread work areas
  float* blockFaces;  // FluxZ: y faces between row blocks, one row set per plane
  float* restrictInto;  // the coarse level whose block receives this level's means, or null
  // The steady mode's stage: what an update writes, and from which state (Write).
  const StageUpdate* stage = nullptr;
};

// What the update of a row writes: the time step's state + dt R; a stage's
// start + (coefficient * step) R, with each cell's own step from the starting state
// (or the uniform one); or R itself (dt 1).
enum class Write { kStep, kStage, kResidual };

// Thread t's planes: whole coarse cells, divided statically. Threads past the 50th
// get none.
Range planesOf(int t, int n) {
  const Range blocks = share(1, kBlockCells, t, n);
  return {kRatio * blocks.first - (kRatio - 1), kRatio * blocks.last};
}
int workingThreads(int n) { return std::min(n, kBlockCells); }

template <int W>
struct LevelKernel {
  static constexpr auto kLanes = std::make_integer_sequence<int, W>{};
  using S = Simd<W>;
  using K = FluxKernel<W>;
  using F = typename S::F;
  using D = typename S::D;
  using Cell = typename K::Cell;
  using Wide = typename K::Wide;
  static constexpr int kChunks = kRowLanes / W;

  ZPR_INLINE static const float* row(const LevelContext& c, int x, int y) {
    return c.state + grid::stateIndex(x, y, 0);
  }
  ZPR_INLINE static F lane(const float* set, int comp, int z) { return S::load(set + comp * kRowLanes + z); }
  ZPR_INLINE static void put(float* set, int comp, int z, F v) { S::store(set + comp * kRowLanes + z, v); }

  ZPR_INLINE static Cell cellsAt(const float* cells, int z0, const Wide& g) {
    F q[5];
    loadRowCells<W>(cells, z0, q);
    return K::cell(q, g);
  }

  template <int Axis, Part P>
  ZPR_INLINE static void split(const Cell& cell, const Wide& g, F out[5]) {
    K::template split<Axis, P>(cell, g, out);
  }

  // dt * ((dx + dy) + dz), the sum kept in double until the product is rounded.
  ZPR_INLINE static F increment(F dx, F dy, F dz, const D& dt) {
    return S::narrow(((S::wide(dx) + S::wide(dy)) + S::wide(dz)) * dt);
  }

  // The dt of a row's lanes: one for the whole level, or a stage's per cell.
  struct UniformDt {
    D dt;
    ZPR_INLINE const D& at(int) const { return dt; }
  };
  struct CellDt {
    const float* steps;
    ZPR_INLINE D at(int z0) const { return S::wide(S::load(steps + z0)); }
  };

  ZPR_INLINE static F absOf(F v) {
    typename S::M bits;
    std::memcpy(&bits, &v, sizeof v);
    bits &= 0x7fffffff;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  // coefficient * localStep of each cell of a row of the starting state, lane by lane
  // with the scalar body's operations in its order (the same bits); the lanes past
  // the row end are never stored.
  ZPR_INLINE static void stageSteps(const StageUpdate& u, const GasConstants& gas, const float* start, float* steps) {
    const F coefficient = S::splat(u.coefficient);
    if (!u.localSteps) {
      for (int z0 = 0; z0 < kRowLanes; z0 += W) S::store(steps + z0, coefficient * S::splat(u.cfl));
      return;
    }
    const F half = S::splat(0.5f), three = S::splat(3.0f), one = S::splat(1.0f);
    const F gamma = S::splat(gas.gamma), c2 = S::splat(gas.c2), cfl = S::splat(u.cfl);
    for (int z0 = 0; z0 < kRowLanes; z0 += W) {
      F q[5];
      loadRowCells<W>(start, z0, q);
      const F rho = q[0], r = one / rho;
      const F vx = q[1] * r, vy = q[2] * r, vz = q[3] * r;
      const F p = (q[4] - half * rho * ((vx * vx + vy * vy) + vz * vz)) * c2;
      const F a = S::sqrt(gamma * p * r);
      S::store(steps + z0, coefficient * (cfl / ((absOf(vx) + absOf(vy) + absOf(vz)) + three * a)));
    }
  }

  // The row (x, y) of the update's output from its increments.
  template <Write M>
  ZPR_INLINE static void writeRow(const LevelContext& c, int x, int y, const float* inc) {
    const std::size_t row = grid::stateIndex(x, y, 0);
    if constexpr (M == Write::kStep) {
      addRow<W>(c.state + row, inc);
    } else if constexpr (M == Write::kStage) {
      startRow<W>(c.stage->out + row, c.stage->start + row, inc);
    } else {
      constexpr int first = kStateComponents, last = kStateComponents * (kLastInterior + 1);
      std::copy(inc + first, inc + last, c.stage->out + row + first);
    }
  }

  // The dt of the row (x, y)'s update.
  template <Write M>
  ZPR_INLINE static auto rowDt(const LevelContext& c, int x, int y, const D& dt, float* steps) {
    if constexpr (M == Write::kStage) {
      stageSteps(*c.stage, c.gas, c.stage->start + grid::stateIndex(x, y, 0), steps);
      return CellDt{steps};
    } else {
      return UniformDt{dt};
    }
  }

  // One split flux along x of plane x, rows y0..y1, into rows `stride` floats apart:
  // the ghost planes' (never updated by a level step), and a neighbour's border plane
  // that it has not published yet.
  template <Part P>
  ZPR_INLINE static void planeSplits(const LevelContext& c, int x, int y0, int y1, float* out, std::size_t stride,
                                     float* quantities) {
    const Wide g = K::wideOf(c.gas);
    for (int y = y0; y <= y1; ++y, out += stride) {
      cellPass(row(c, x, y), quantities, g);
      for (int k = 0; k < kChunks; ++k) {
        F flux[5];
        split<0, P>(loadCell(quantities, k * W, g), g, flux);
        for (int comp = 0; comp < 5; ++comp) put(out, comp, k * W, flux[comp]);
      }
    }
  }

  // Rows yb0..yb1 of a border's split flux P along x, `stride` floats apart: as the
  // neighbour published them, or formed here from its plane x under a reading mark
  // when it has not yet. A ghost plane's (no publication) are always formed here.
  struct BorderRows {
    const float* at;
    std::size_t stride;
  };
  template <Part P>
  ZPR_INLINE static BorderRows borderSplits(const LevelContext& c, int x, int yb0, int yb1, int blocks,
                                            float* publishedRows, Mark* publication, Mark* reading, float* own,
                                            float* quantities) {
    if (!publication) {
      planeSplits<P>(c, x, yb0, yb1, publishedRows, kRowSet, quantities);
      return {publishedRows, kRowSet};
    }
    if (published(*publication, blocks) || !beginReading(*reading, *publication, blocks))
      return {publishedRows, kRowSet};
    constexpr std::size_t kOwnStride = kRecordSets * kRowSet;  // one record set per row
    planeSplits<P>(c, x, yb0, yb1, own, kOwnStride, quantities);
    endReading(*reading);
    return {own, kOwnStride};
  }

  // The quantities of a row's cells, chunk by chunk: their chains are long and
  // independent from chunk to chunk, so a pass of their own lets the processor
  // overlap them.
  ZPR_INLINE static void cellPass(const float* cells, float* quantities, const Wide& g) {
    for (int k = 0; k < kChunks; ++k) storeCell(quantities, k * W, cellsAt(cells, k * W, g));
  }

  struct RowState {
    float* faceX;      // record: FluxX at the row's low x face
    float* plusX;      // record: F+ along x of the row
    float* diffY;      // record: FluxY(y) - FluxY(y + 1)
    float* diffZ;      // record: FluxZ(z) - FluxZ(z + 1)
    float* prevDiffY;  // record of the row below, whose y difference this row completes
    float* prevPlusY;  // F+ along y of the row below
    float* prevFaceY;  // FluxY at the low y face of the row below
    const float* faceY;     // the row's low y face when the block below kept it
    float* firstMinusX;     // F- along x of a range's first plane, published
    float* lastPlusX;       // F+ along x of a range's last plane, published, or null
    float* inc;             // interleaved increments
    float* cellRow;         // the row's components, for the restriction
    float* quantities;      // the row's cell quantities
  };

  ZPR_INLINE static void storeCell(float* at, int z0, const Cell& c) { K::store(at, kRowLanes, z0, c); }
  // The stored quantities, with their double values formed again.
  ZPR_INLINE static Cell loadCell(const float* at, int z0, const Wide& g) { return K::load(at, kRowLanes, z0, g); }

  // Both split fluxes along Axis of the stored cells at z0.
  template <int Axis>
  ZPR_INLINE static void splitsAt(const float* quantities, int z0, const Wide& g, F plus[5], F minus[5]) {
    const Cell cell = loadCell(quantities, z0, g);
    split<Axis, Part::kPlus>(cell, g, plus);
    split<Axis, Part::kMinus>(cell, g, minus);
  }

  // One row of plane x: its fluxes, and (Update) the update of the same row of plane
  // x - 1, whose high x face this row supplies. Every cell's quantities and split
  // fluxes are formed once and used for all its faces. FaceYKept: the row's low y face
  // was kept by the block below; BelowInBlock: the row below is in this block;
  // Restrict: keep the row's components for the coarse means.
  template <bool Update, bool FaceYKept, bool BelowInBlock, bool Restrict, class Dt>
  ZPR_INLINE static void advanceRow(const float* cells, const RowState& r, const Wide& g, const Dt& dt) {
    // The cells' quantities first (see cellPass).
    for (int k = 0; k < kChunks; ++k) {
      const int z0 = k * W;
      F q[5];
      loadRowCells<W>(cells, z0, q);
      if constexpr (Restrict)
        for (int comp = 0; comp < 5; ++comp) S::store(r.cellRow + comp * kCellRowLanes + z0, q[comp]);
      storeCell(r.quantities, z0, K::cell(q, g));
    }
    // Then one pass per axis, each short enough for the processor to overlap chunks.
    // x first: the update of the row below in x reads the y and z differences of
    // the previous plane, which the y and z passes overwrite.
    for (int k = 0; k < kChunks; ++k) {
      const int z0 = k * W;
      F plus[5], minus[5];
      splitsAt<0>(r.quantities, z0, g, plus, minus);
      F inc[5];
      for (int comp = 0; comp < 5; ++comp) {
        if constexpr (Update) {
          const F fx = lane(r.plusX, comp, z0) + minus[comp];
          inc[comp] =
              increment(lane(r.faceX, comp, z0) - fx, lane(r.diffY, comp, z0), lane(r.diffZ, comp, z0), dt.at(z0));
          put(r.faceX, comp, z0, fx);
        } else {
          put(r.firstMinusX, comp, z0, minus[comp]);  // the low face is formed later
        }
        put(r.plusX, comp, z0, plus[comp]);
      }
      if (r.lastPlusX)
        for (int comp = 0; comp < 5; ++comp) put(r.lastPlusX, comp, z0, plus[comp]);
      if constexpr (Update) S::interleave5(inc, r.inc + kStateComponents * z0);
    }
    for (int k = 0; k < kChunks; ++k) {
      const int z0 = k * W;
      F plus[5], minus[5];
      splitsAt<1>(r.quantities, z0, g, plus, minus);
      for (int comp = 0; comp < 5; ++comp) {
        const F fy = FaceYKept ? lane(r.faceY, comp, z0) : lane(r.prevPlusY, comp, z0) + minus[comp];
        if constexpr (BelowInBlock) put(r.prevDiffY, comp, z0, lane(r.prevFaceY, comp, z0) - fy);
        put(r.prevFaceY, comp, z0, fy);
        put(r.prevPlusY, comp, z0, plus[comp]);
      }
    }
    // FluxZ of a chunk's low faces; the differences follow one chunk later, when the
    // next chunk supplies the face above the last lane.
    F carryPlusZ[5] = {}, prevFaceZ[5] = {};
    for (int k = 0; k < kChunks; ++k) {
      const int z0 = k * W;
      F plus[5], minus[5];
      splitsAt<2>(r.quantities, z0, g, plus, minus);
      for (int comp = 0; comp < 5; ++comp) {
        const F fz = lower(carryPlusZ[comp], plus[comp], kLanes) + minus[comp];
        if (k > 0) put(r.diffZ, comp, z0 - W, prevFaceZ[comp] - higher(prevFaceZ[comp], fz, kLanes));
        carryPlusZ[comp] = plus[comp];
        prevFaceZ[comp] = fz;
      }
    }
    for (int comp = 0; comp < 5; ++comp)
      put(r.diffZ, comp, kRowLanes - W, prevFaceZ[comp] - higher(prevFaceZ[comp], F{}, kLanes));
  }

  template <bool Update, bool Restrict, class Dt>
  ZPR_INLINE static void advanceRowAs(const float* cells, const RowState& r, const Wide& g, const Dt& dt) {
    if (r.faceY)
      advanceRow<Update, true, false, Restrict>(cells, r, g, dt);
    else if (r.prevDiffY)
      advanceRow<Update, false, true, Restrict>(cells, r, g, dt);
    else
      advanceRow<Update, false, false, Restrict>(cells, r, g, dt);
  }

  ZPR_INLINE static void sumRow(const float* cellRow, float* sums) {
    sumCoarseCells<W, kCellRowLanes, kSumLanes>(cellRow, sums);
  }

  // Stores the means of coarse cells (100 + X, 100 + Y, 101 .. 150) and clears the sums.
  ZPR_INLINE static void storeMeans(float* coarse, int X, int Y, float* sums, float* means) {
    for (int g = 0; g < kSumLanes; g += W) {
      F mean[5];
      for (int comp = 0; comp < 5; ++comp) {
        mean[comp] = S::load(sums + comp * kSumLanes + g) * 0.008f;  // 1/125 in single precision
        S::store(sums + comp * kSumLanes + g, F{});
      }
      S::interleave5(mean, means + kStateComponents * g);
    }
    std::copy(means, means + kStateComponents * kBlockCells,
              coarse + grid::stateIndex(kCoarseBlockBase + X, kCoarseBlockBase + Y, kCoarseBlockBase + 1));
  }

  // Updates the planes of thread t of n working threads.
  template <bool Restrict, Write M>
  ZPR_INLINE static void advance(const LevelContext& c, int t, int n, float* work) {
    const int x0 = planesOf(t, n).first, x1 = planesOf(t, n).last;
    // Border planes below and above the range.
    float* const lowPlus = c.planes + std::size_t(t) * kPlaneSet;
    float* const lowMinus = c.planes + std::size_t(kBlockCells + 1 + t) * kPlaneSet;
    float* const highPlus = lowPlus + kPlaneSet;
    float* const highMinus = lowMinus + kPlaneSet;
    const bool first = t == 0, last = t == n - 1;
    Borders& borders = *c.borders;
    const Wide g = K::wideOf(c.gas);
    const D dt = S::wide(S::splat(c.dt));
    auto record = [work](int r, int set) { return work + (std::size_t(r) * kRecordSets + set) * kRowSet; };
    float* const sums = work + kSumsAt;
    RowState rs{};
    rs.prevPlusY = work + kPrevPlusYAt;
    rs.prevFaceY = work + kPrevFaceYAt;
    rs.inc = work + kIncrementsAt;
    rs.cellRow = work + kCellRowAt;
    rs.quantities = work + kQuantitiesAt;
    float* const steps = work + kStepsAt;
    if constexpr (Restrict) {
      std::fill(rs.cellRow, rs.cellRow + kStateComponents * kCellRowLanes, 0.0f);
      std::fill(sums, sums + kSumsPerBlock, 0.0f);
    }

    for (int yb0 = 1; yb0 <= kLastInterior; yb0 += kBlockRows) {
      const int yb1 = std::min(kLastInterior, yb0 + kBlockRows - 1);
      const int blocks = (yb0 - 1) / kBlockRows + 1;  // published once this block is
      for (int x = x0; x <= x1; ++x) {
        // The first plane's low faces, before the second plane updates it. F+ of the
        // plane below: the ghost plane's, published, or formed here.
        if (x == x0 + 1) {
          const BorderRows low = borderSplits<Part::kPlus>(
              c, x0 - 1, yb0, yb1, blocks, lowPlus + std::size_t(yb0 - 1) * kRowSet,
              first ? nullptr : &borders.plus[t], &borders.readingLow[t], record(0, kBorderX), rs.quantities);
          const float* plus = low.at;
          for (int y = yb0; y <= yb1; ++y, plus += low.stride) {
            const float* const minus = lowMinus + std::size_t(y - 1) * kRowSet;
            float* const face = record(y - yb0, kFaceX);
            for (int i = 0; i < kRowSet; i += W) S::store(face + i, S::load(plus + i) + S::load(minus + i));
          }
          if (!first) awaitNoReader(borders.readingHigh[t], blocks);
        }
        float* const blockFace = c.blockFaces + std::size_t(x) * kRowSet;
        // The y face below the block: from the ghost row, or as the block below kept
        // it before updating its rows.
        if (yb0 == 1) {
          cellPass(row(c, x, 0), rs.quantities, g);
          for (int k = 0; k < kChunks; ++k) {
            F plus[5];
            split<1, Part::kPlus>(loadCell(rs.quantities, k * W, g), g, plus);
            for (int comp = 0; comp < 5; ++comp) put(rs.prevPlusY, comp, k * W, plus[comp]);
          }
        }
        for (int y = yb0; y <= yb1; ++y) {
          const int r = y - yb0;
          rs.faceX = record(r, kFaceX);
          rs.plusX = record(r, kPlusXKept);
          rs.diffY = record(r, kDiffY);
          rs.diffZ = record(r, kDiffZ);
          rs.prevDiffY = r > 0 ? record(r - 1, kDiffY) : nullptr;
          rs.faceY = r == 0 && yb0 > 1 ? blockFace : nullptr;
          rs.firstMinusX = lowMinus + std::size_t(y - 1) * kRowSet;
          rs.lastPlusX = x == x1 && !last ? highPlus + std::size_t(y - 1) * kRowSet : nullptr;
          if (x > x0) {
            advanceRowAs<true, Restrict>(row(c, x, y), rs, g, rowDt<M>(c, x - 1, y, dt, steps));
            writeRow<M>(c, x - 1, y, rs.inc);
          } else {
            advanceRowAs<false, Restrict>(row(c, x, y), rs, g, UniformDt{dt});
          }
          if constexpr (Restrict) sumRow(rs.cellRow, sums + (r / kRatio) * kStateComponents * kSumLanes);
        }
        // The y face above the block completes the last row's difference.
        float* const lastDiffY = record(yb1 - yb0, kDiffY);
        cellPass(row(c, x, yb1 + 1), rs.quantities, g);
        for (int k = 0; k < kChunks; ++k) {
          const int z0 = k * W;
          F minus[5];
          split<1, Part::kMinus>(loadCell(rs.quantities, z0, g), g, minus);
          for (int comp = 0; comp < 5; ++comp) {
            const F fy = lane(rs.prevPlusY, comp, z0) + minus[comp];
            put(lastDiffY, comp, z0, lane(rs.prevFaceY, comp, z0) - fy);
            if (yb1 < kLastInterior) put(blockFace, comp, z0, fy);
          }
        }
        if (x == x0 && !first) publish(borders.minus[t], blocks);
        if (x == x1 && !last) publish(borders.plus[t + 1], blocks);
        if constexpr (Restrict)
          if (x % kRatio == 0)
            for (int Y = 0; Y < kBlockRows / kRatio; ++Y)
              storeMeans(c.restrictInto, x / kRatio, (yb0 - 1) / kRatio + 1 + Y,
                         sums + Y * kStateComponents * kSumLanes, work + kMeansAt);
      }
      // The last plane, once no neighbour reads it. F- of the plane above: the ghost
      // plane's, published, or formed here.
      if (!last) awaitNoReader(borders.readingLow[t + 1], blocks);
      const BorderRows high = borderSplits<Part::kMinus>(
          c, x1 + 1, yb0, yb1, blocks, highMinus + std::size_t(yb0 - 1) * kRowSet,
          last ? nullptr : &borders.minus[t + 1], &borders.readingHigh[t + 1], record(0, kBorderX), rs.quantities);
      const float* minusX = high.at;
      for (int y = yb0; y <= yb1; ++y, minusX += high.stride) {
        const float* const faceX = record(y - yb0, kFaceX);
        const float* const plusX = record(y - yb0, kPlusXKept);
        const float* const diffY = record(y - yb0, kDiffY);
        const float* const diffZ = record(y - yb0, kDiffZ);
        const auto rowSteps = rowDt<M>(c, x1, y, dt, steps);
        for (int z0 = 0; z0 < kRowLanes; z0 += W) {
          F inc[5];
          for (int comp = 0; comp < 5; ++comp)
            inc[comp] = increment(lane(faceX, comp, z0) - (lane(plusX, comp, z0) + lane(minusX, comp, z0)),
                                  lane(diffY, comp, z0), lane(diffZ, comp, z0), rowSteps.at(z0));
          S::interleave5(inc, rs.inc + kStateComponents * z0);
        }
        writeRow<M>(c, x1, y, rs.inc);
      }
    }
  }

  ZPR_INLINE static void run(const LevelContext& c, int t, int n) {
    if (t >= workingThreads(n)) return;
    float* const work = c.work + std::size_t(t) * kThreadWork;
    if (!c.stage)
      runWriting<Write::kStep>(c, t, n, work);
    else if (c.stage->start)
      runWriting<Write::kStage>(c, t, n, work);
    else
      runWriting<Write::kResidual>(c, t, n, work);
  }
  template <Write M>
  ZPR_INLINE static void runWriting(const LevelContext& c, int t, int n, float* work) {
    if (c.restrictInto)
      advance<true, M>(c, t, workingThreads(n), work);
    else
      advance<false, M>(c, t, workingThreads(n), work);
  }
};

// One instantiation per instruction set; the kernels are inlined into these.
__attribute__((target("avx512f"))) void runAvx512(const LevelContext& c, int t, int n) {
  LevelKernel<16>::run(c, t, n);
}
__attribute__((target("avx2"))) void runAvx2(const LevelContext& c, int t, int n) { LevelKernel<8>::run(c, t, n); }
void runBase(const LevelContext& c, int t, int n) { LevelKernel<4>::run(c, t, n); }

void run(Isa isa, const LevelContext& c, int t, int n) {
  switch (isa) {
    case Isa::kAvx512: return runAvx512(c, t, n);
    case Isa::kAvx2: return runAvx2(c, t, n);
    case Isa::kBase: return runBase(c, t, n);
  }
}

LevelContext makeContext(float* state, const Arrays& scratch, float dt, float gamma, const LevelCoupling& coupling,
                         Borders& borders) {
  return {state,        makeGasConstants(gamma), dt, scratch.fluxX, &borders, scratch.fluxY, scratch.fluxZ,
          coupling.restrictInto};
}

}  // namespace

void mirrorGround(float* coarse, Range xs) {
  for (int x = xs.first; x <= xs.last; ++x)
    for (int y = 1; y <= kLastInterior; ++y) {
      float* const cells = coarse + grid::stateIndex(x, y, 0);
      for (int k = 1; k <= kCoarseBlockBase; ++k) {
        const float* src = cells + (kCoarseBlockBase + k) * kStateComponents;
        float* dst = cells + (kCoarseBlockBase + 1 - k) * kStateComponents;
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = -src[3];
        dst[4] = src[4];
      }
    }
}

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

void levelStep(float* state, const Arrays& scratch, float dt, float gamma, const LevelCoupling& coupling, Isa isa) {
  if (coupling.groundMirror) mirrorGround(state, {1, kLastInterior});
  Borders borders;
  run(isa, makeContext(state, scratch, dt, gamma, coupling, borders), 0, 1);
}

void levelStep(float* state, const Arrays& scratch, float dt, float gamma, const LevelCoupling& coupling) {
  levelStep(state, scratch, dt, gamma, coupling, bestIsa());
}

namespace {
void runParallel(const LevelContext& c, float* state, int threads, const LevelCoupling& coupling) {
  const Isa isa = bestIsa();
  threads = std::clamp(threads, 1, kMaxThreads);
#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num(), n = omp_get_num_threads();
    if (coupling.groundMirror) {
      mirrorGround(state, share(1, kLastInterior, t, n));
#pragma omp barrier
    }
    run(isa, c, t, n);
  }
}
}  // namespace

void levelStepParallel(float* state, const Arrays& scratch, float dt, float gamma, int threads,
                       const LevelCoupling& coupling) {
  Borders borders;
  runParallel(makeContext(state, scratch, dt, gamma, coupling, borders), state, threads, coupling);
}

void levelStage(float* state, const Arrays& scratch, float gamma, const LevelCoupling& coupling,
                const StageUpdate& update, int threads) {
  Borders borders;
  // dt = 1 where R itself is written.
  LevelContext c = makeContext(state, scratch, 1.0f, gamma, coupling, borders);
  c.stage = &update;
  if (threads > 0) return runParallel(c, state, threads, coupling);
  if (coupling.groundMirror) mirrorGround(state, {1, kLastInterior});
  run(bestIsa(), c, 0, 1);
}

}  // namespace zpr::solver
