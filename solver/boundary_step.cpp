// The fine side of the boundary step: wall reflection, the fine ghost faces from the
// coarse level, and the fine ground mirror. (The restriction into the coarse block and
// the coarse ground mirror run inside the level steps.)
#include <algorithm>
#include <cmath>
#include <cstring>

#include <omp.h>

#include "common/grid.h"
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

// Offset of the mirror cell on one axis: trunc(i + n + 0.5) - i, formed in double.
// A normal outside [-1, 1] is clamped to a neighbour and a NaN component counts as 0,
// so a damaged normal never leads outside the array.
int mirrorOffset(int i, float n) {
  const double sum = (double(i) + double(std::isnan(n) ? 0.0f : n)) + 0.5;
  const double offset = std::trunc(sum) - double(i);
  return offset < -1.0 ? -1 : offset > 1.0 ? 1 : int(offset);
}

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
  return {c.x + mirrorOffset(c.x, n[grid::kNormalX]), c.y + mirrorOffset(c.y, n[grid::kNormalY]),
          c.z + mirrorOffset(c.z, n[grid::kNormalZ])};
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

// Overwrites wall cell c with the reflected state of its mirror as the mirror is now.
void reflectCell(float* fine, const float* geometry, Cell c) {
  float q[5];
  const Cell m = mirrorOf(geometry, c);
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
// A wall cell whose mirror is not a wall cell reads a state nobody writes, so its
// result does not depend on the order: those cells are reflected in parallel at the
// end. Only the cells whose mirror is itself a wall cell (which may lie in another
// thread's range) are reflected in sweep order, on one thread. The cell lists live in
// FluxX, which the level steps overwrite afterwards; a cell index below 2^24 is exact
// as a float.
static_assert(grid::kCellCount <= (std::size_t(1) << 24), "cell indices must be exact in single precision");

struct WallLists {
  float* cells;      // chained cells from the front, the others from the back
  int chained = 0;   // mirror is a wall cell
  int free = 0;      // mirror is not a wall cell
  std::size_t capacity = 0;
  float chainedAt(int i) const { return cells[i]; }
  float freeAt(int i) const { return cells[capacity - 1 - std::size_t(i)]; }
};

WallLists listWalls(const float* geometry, float* area, std::size_t capacity, Range xs) {
  WallLists lists{area, 0, 0, capacity};
  for (int x = xs.first; x <= xs.last; ++x)
    for (int y = 1; y <= kLastInterior; ++y)
      for (int z = 1; z <= kLastInterior; ++z) {
        if (!isWall(geometry, x, y, z)) continue;
        const Cell m = mirrorOf(geometry, {x, y, z});
        const float index = float(grid::cellIndex(x, y, z));
        if (isInteriorWall(geometry, m.x, m.y, m.z))
          area[lists.chained++] = index;
        else
          area[capacity - 1 - std::size_t(lists.free++)] = index;
      }
  return lists;
}

// A chained wall cell in sweep order: a mirror earlier in the sweep contributes its
// new state (already written if it is chained too, formed here if it is free, since
// free cells are written last), a later one its old state.
void reflectChained(float* fine, const float* geometry, Cell c) {
  const Cell m = mirrorOf(geometry, c);
  const float* n = geometry + geometryIndex(c.x, c.y, c.z);
  float q[5];
  const Cell mm = mirrorOf(geometry, m);
  if (flat(m) < flat(c) && !isInteriorWall(geometry, mm.x, mm.y, mm.z)) {
    float mirrorNew[5];
    reflect(fine + stateIndex(mm.x, mm.y, mm.z), geometry + geometryIndex(m.x, m.y, m.z), mirrorNew);
    reflect(mirrorNew, n, q);
  } else {
    reflect(fine + stateIndex(m.x, m.y, m.z), n, q);
  }
  std::memcpy(fine + stateIndex(c.x, c.y, c.z), q, sizeof q);
}

}  // namespace

void boundaryStep(const Arrays& a, int ground) {
  for (int x = 1; x <= kLastInterior; ++x)
    for (int y = 1; y <= kLastInterior; ++y)
      for (int z = 1; z <= kLastInterior; ++z)
        if (isWall(a.geometry, x, y, z)) reflectCell(a.fine, a.geometry, {x, y, z});
  for (int face = 0; face < kFaces; ++face)
    for (int i = 1; i <= kBlockCells; ++i) copyFace(a.fine, a.coarse, face, i);
  if (ground == 1)
    for (int x = 1; x <= kLastInterior; ++x) groundFinePlane(a.fine, x);
}

void boundaryStepParallel(const Arrays& a, int ground, int threads) {
  threads = std::clamp(threads, 1, kMaxThreads);
  WallLists lists[kMaxThreads];
#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num(), n = omp_get_num_threads();
    const Range xs = share(1, kLastInterior, t, n);
    const Range largest = share(1, kLastInterior, 0, n);
    const std::size_t capacity = std::size_t(largest.last - largest.first + 1) * kLastInterior * kLastInterior;
    lists[t] = listWalls(a.geometry, a.fluxX + std::size_t(t) * capacity, capacity, xs);
#pragma omp barrier
    if (t == 0)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < lists[i].chained; ++j)
          reflectChained(a.fine, a.geometry, cellAt(std::size_t(lists[i].chainedAt(j))));
#pragma omp barrier
    for (int j = 0; j < lists[t].free; ++j) reflectCell(a.fine, a.geometry, cellAt(std::size_t(lists[t].freeAt(j))));
#pragma omp barrier
    const Range blocks = share(1, kBlockCells, t, n);
    for (int face = 0; face < kFaces; ++face) {
      for (int i = blocks.first; i <= blocks.last; ++i) copyFace(a.fine, a.coarse, face, i);
#pragma omp barrier
    }
    if (ground == 1)
      for (int x = xs.first; x <= xs.last; ++x) groundFinePlane(a.fine, x);
  }
}

}  // namespace zpr::solver
