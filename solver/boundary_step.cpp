// The fine side of the boundary step: wall reflection, the fine ghost faces from the
// coarse level, and the fine ground mirror. (The restriction into the coarse block and
// the coarse ground mirror run inside the level steps.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <omp.h>

#include "common/grid.h"
#include "common/wall_mirror.h"
#include "solver/partition.h"
#include "solver/solver.h"

namespace zpr::solver {
namespace {

using grid::geometryIndex;
using grid::kBlockCells;
using grid::kCoarseBlockBase;
using grid::kLastInterior;
using grid::kRatio;
using grid::kStateComponents;
using grid::stateIndex;

bool isWall(const float* geometry, int x, int y, int z) {
  return geometry[geometryIndex(x, y, z, grid::kFlag)] == grid::kWallFlag;
}
// The solver looks at flags in the fine interior only.
bool isInteriorWall(const float* geometry, int x, int y, int z) {
  return x >= 1 && x <= kLastInterior && y >= 1 && y <= kLastInterior && z >= 1 && z <= kLastInterior &&
         isWall(geometry, x, y, z);
}

struct Cell {
  int x, y, z;
};

Cell mirrorOf(const float* geometry, Cell c) {
  const float* n = geometry + geometryIndex(c.x, c.y, c.z);
  using grid::solverMirrorOffset;
  return {c.x + solverMirrorOffset(c.x, n[grid::kNormalX]), c.y + solverMirrorOffset(c.y, n[grid::kNormalY]),
          c.z + solverMirrorOffset(c.z, n[grid::kNormalZ])};
}

std::size_t flat(Cell c) { return grid::cellIndex(c.x, c.y, c.z); }
Cell cellAt(std::size_t i) {
  return {int(i / (grid::kCells * grid::kCells)), int(i / grid::kCells % grid::kCells), int(i % grid::kCells)};
}

// The state of a mirror cell m with its velocity reflected at the plane normal to n:
// density and specific total energy kept.
void reflect(const float* m, const float* n, float out[5]) {
  const float nx = n[grid::kNormalX], ny = n[grid::kNormalY], nz = n[grid::kNormalZ];
  const float rho = m[0];
  const float r = 1.0f / rho;
  const float u = m[1] * r, v = m[2] * r, w = m[3] * r, e = m[4] * r;
  const float d = float((double(ny) * double(v) + double(nx) * double(u)) + double(nz) * double(w));
  const double twoD = 2.0 * double(d);
  out[0] = rho;
  out[1] = rho * float(double(u) - double(nx) * twoD);
  out[2] = rho * float(double(v) - double(ny) * twoD);
  out[3] = rho * float(double(w) - double(nz) * twoD);
  out[4] = rho * e;
}

// Overwrites wall cell c with the reflected state of its mirror m as the mirror is now.
void reflectCell(float* fine, const float* geometry, Cell c, Cell m) {
  float q[5];
  reflect(fine + stateIndex(m.x, m.y, m.z), geometry + geometryIndex(c.x, c.y, c.z), q);
  std::memcpy(fine + stateIndex(c.x, c.y, c.z), q, sizeof q);
}

// Sub-step 3 for one face (0 x low, 1 x high, 2 y low, 3 y high, 4 z low, 5 z high)
// and one coarse index a along the face's first free axis.
void copyFace(float* fine, const float* coarse, int face, int a) {
  const int axis = face / 2;
  const bool high = face % 2 == 1;
  const int coarseFixed = high ? grid::kCoarseHighFace : grid::kCoarseLowFace;
  const int fineFixed = high ? grid::kHighGhost : 0;
  const int first = axis == 0 ? 1 : 0;  // the two free axes in increasing order
  const int second = axis == 2 ? 1 : 2;
  for (int b = 1; b <= kBlockCells; ++b) {
    int cc[3], fc[3];
    cc[axis] = coarseFixed;
    cc[first] = kCoarseBlockBase + a;
    cc[second] = kCoarseBlockBase + b;
    const float* src = coarse + stateIndex(cc[0], cc[1], cc[2]);
    fc[axis] = fineFixed;
    for (int i = kRatio * a - (kRatio - 1); i <= kRatio * a; ++i)
      for (int j = kRatio * b - (kRatio - 1); j <= kRatio * b; ++j) {
        fc[first] = i;
        fc[second] = j;
        std::memcpy(fine + stateIndex(fc[0], fc[1], fc[2]), src, kStateComponents * sizeof(float));
      }
  }
}

// Sub-step 4a for one fine x plane: ghost (x, y, 0) mirrors (x, y, 1).
void groundFinePlane(float* fine, int x) {
  for (int y = 1; y <= kLastInterior; ++y) {
    const float* src = fine + stateIndex(x, y, 1);
    float* dst = fine + stateIndex(x, y, 0);
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = -src[3];
    dst[4] = src[4];
  }
}

constexpr int kFaces = 6;

// The parallel reflection gives the sweep-order result of the single-thread form.
// Each thread sweeps its own x range in place, with three exceptions that keep the
// other threads' reads well defined:
// - The new states of its first plane go to a plane buffer (FluxZ) until every
//   thread is done, because the previous thread's last plane may read their old
//   states.
// - A cell whose mirror is an earlier wall cell in the previous thread's range needs
//   that cell's new state, which may not exist yet: it is deferred, and so is every
//   cell whose mirror is an earlier deferred cell. One thread finishes the deferred
//   cells in sweep order once all sweeps are done; they are few.
// - Mirrors in the next thread's range are read before anything there is written:
//   its first plane waits in its buffer, its other planes are never mirrors of ours.
// The lists (FluxX) hold cell indices, exact as floats below 2^24.
static_assert(grid::kCellCount <= (std::size_t(1) << 24), "cell indices must be exact in single precision");
constexpr std::size_t kCellsPerPlane = std::size_t(kLastInterior) * kLastInterior;
constexpr std::size_t kPlaneBuffer = kCellsPerPlane * kStateComponents;

struct Sweep {
  const float* geometry;
  float* fine;
  Range xs;             // the thread's planes
  float* planeBuffer;   // new states of the first plane's wall cells, by (y, z)
  float* firstWalls;    // wall cells of the first plane
  float* deferred;      // deferred cells, in sweep order
  int firstCount = 0, deferredCount = 0;

  float* buffered(Cell c) const {
    return planeBuffer + (std::size_t(c.y - 1) * kLastInterior + std::size_t(c.z - 1)) * kStateComponents;
  }
  bool isDeferred(Cell c) const {
    const float key = float(flat(c));
    return std::binary_search(deferred, deferred + deferredCount, key);
  }
  // Where the state of cell c is written: its first plane waits in the buffer.
  float* target(Cell c) const { return c.x == xs.first ? buffered(c) : fine + stateIndex(c.x, c.y, c.z); }
};

// The first wall cell of a geometry row at z or above (up to kLastInterior), or
// kLastInterior + 1. Most rows hold no wall cell at all, so eight flags are tested
// at a time without a branch between them; a flag is the wall flag exactly when
// its bits are those of 1.0f.
int nextWall(const float* row, int z) {
  static_assert(grid::kWallFlag == 1.0f);
  constexpr std::uint32_t kWallBits = 0x3f800000u;
  constexpr int kGroup = 8;
  auto bitsAt = [row](int z) {
    std::uint32_t bits;
    std::memcpy(&bits, row + z * grid::kGeometryComponents, sizeof bits);
    return bits;
  };
  for (; z + kGroup - 1 <= kLastInterior; z += kGroup) {
    bool any = false;
    for (int k = 0; k < kGroup; ++k) any |= bitsAt(z + k) == kWallBits;
    if (any) break;
  }
  for (; z <= kLastInterior; ++z)
    if (bitsAt(z) == kWallBits) return z;
  return z;
}

// Calls visit(wall, mirror) for every wall cell of planes xs in sweep order. The
// states and flags a wall cell reads and writes were last touched a whole step ago
// and are mostly not in cache: they are requested from memory a few wall cells
// ahead, so that the misses overlap instead of each waiting on its own.
template <class Visit>
void forEachWall(const float* geometry, const float* fine, Range xs, Visit visit) {
  constexpr int kAhead = 16;
  Cell wall[kAhead], mirror[kAhead];
  int first = 0, count = 0;
  for (int x = xs.first; x <= xs.last; ++x)
    for (int y = 1; y <= kLastInterior; ++y) {
      const float* const flags = geometry + geometryIndex(x, y, 0);
      for (int z = nextWall(flags, 1); z <= kLastInterior; z = nextWall(flags, z + 1)) {
        const Cell c{x, y, z}, m = mirrorOf(geometry, c);
        __builtin_prefetch(fine + stateIndex(m.x, m.y, m.z));
        __builtin_prefetch(geometry + geometryIndex(m.x, m.y, m.z));
        __builtin_prefetch(fine + stateIndex(x, y, z), 1);
        if (count == kAhead) {
          visit(wall[first], mirror[first]);
          wall[first] = c;
          mirror[first] = m;
          first = (first + 1) % kAhead;
        } else {
          wall[count] = c;
          mirror[count++] = m;
        }
      }
    }
  for (int i = 0; i < count; ++i) visit(wall[(first + i) % kAhead], mirror[(first + i) % kAhead]);
}

void sweepRange(Sweep& s) {
  forEachWall(s.geometry, s.fine, s.xs, [&s](Cell c, Cell m) {
    if (c.x == s.xs.first) s.firstWalls[s.firstCount++] = float(flat(c));
    const float* mirror = s.fine + stateIndex(m.x, m.y, m.z);  // old: later, or not a wall
    if (isInteriorWall(s.geometry, m.x, m.y, m.z) && flat(m) < flat(c)) {
      if (m.x < s.xs.first || s.isDeferred(m)) {
        s.deferred[s.deferredCount++] = float(flat(c));
        return;
      }
      mirror = s.target(m);  // its new state
    }
    reflect(mirror, s.geometry + geometryIndex(c.x, c.y, c.z), s.target(c));
  });
}

// The deferred cells of all threads in sweep order; their mirrors are earlier wall
// cells whose new states are known by now (in place, or in their owner's buffer).
void finishDeferred(const Sweep* sweeps, int n) {
  for (int t = 0; t < n; ++t)
    for (int i = 0; i < sweeps[t].deferredCount; ++i) {
      const Cell c = cellAt(std::size_t(sweeps[t].deferred[i]));
      const Cell m = mirrorOf(sweeps[t].geometry, c);
      const Sweep& owner = m.x < sweeps[t].xs.first ? sweeps[t - 1] : sweeps[t];
      reflect(owner.target(m), sweeps[t].geometry + geometryIndex(c.x, c.y, c.z), sweeps[t].target(c));
    }
}

void writeFirstPlane(const Sweep& s) {
  for (int i = 0; i < s.firstCount; ++i) {
    const Cell c = cellAt(std::size_t(s.firstWalls[i]));
    std::memcpy(s.fine + stateIndex(c.x, c.y, c.z), s.buffered(c), kStateComponents * sizeof(float));
  }
}

}  // namespace

void boundaryStep(const Arrays& a, int ground) {
  forEachWall(a.geometry, a.fine, {1, kLastInterior},
              [&a](Cell c, Cell m) { reflectCell(a.fine, a.geometry, c, m); });
  for (int face = 0; face < kFaces; ++face)
    for (int i = 1; i <= kBlockCells; ++i) copyFace(a.fine, a.coarse, face, i);
  if (ground == 1)
    for (int x = 1; x <= kLastInterior; ++x) groundFinePlane(a.fine, x);
}

void boundaryStepParallel(const Arrays& a, int ground, int threads) {
  threads = std::clamp(threads, 1, kMaxThreads);
  Sweep sweeps[kMaxThreads];
#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num(), n = omp_get_num_threads();
    const Range xs = share(1, kLastInterior, t, n);
    Sweep& s = sweeps[t];
    const std::size_t first = std::size_t(xs.first - 1) * kCellsPerPlane;  // disjoint areas per thread
    s = Sweep{a.geometry, a.fine, xs, a.fluxZ + std::size_t(t) * kPlaneBuffer, a.fluxX + first,
              a.fluxX + grid::kCellCount + first};
    sweepRange(s);
#pragma omp barrier
    if (t == 0) finishDeferred(sweeps, n);
#pragma omp barrier
    writeFirstPlane(s);
    // The six faces write disjoint ghost cells (their edges are not part of them) and
    // read only the coarse level, so they need no barrier after the reflection's own
    // planes nor one after each face. The ground mirror then overwrites the z = 0
    // ghost cells of the low z face, so it waits for all faces.
    const Range blocks = share(1, kBlockCells, t, n);
    for (int face = 0; face < kFaces; ++face)
      for (int i = blocks.first; i <= blocks.last; ++i) copyFace(a.fine, a.coarse, face, i);
    if (ground == 1) {
#pragma omp barrier
      for (int x = xs.first; x <= xs.last; ++x) groundFinePlane(a.fine, x);
    }
  }
}

}  // namespace zpr::solver
