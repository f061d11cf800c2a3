// The boundary step: wall reflection, restriction into the coarse block, fine ghost
// faces from the coarse level, and the ground mirror.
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

// Overwrites wall cell (x, y, z) with the state of its mirror cell, velocity
// reflected at the plane normal to n; the mirror is read as it is now.
void reflectCell(float* fine, const float* geometry, int x, int y, int z) {
  const float* n = geometry + geometryIndex(x, y, z);
  const float nx = n[grid::kNormalX], ny = n[grid::kNormalY], nz = n[grid::kNormalZ];
  const float* m =
      fine + stateIndex(x + mirrorOffset(x, nx), y + mirrorOffset(y, ny), z + mirrorOffset(z, nz));
  const float rho = m[0];
  const float r = 1.0f / rho;
  const float u = m[1] * r, v = m[2] * r, w = m[3] * r, e = m[4] * r;
  const float d = float((double(ny) * double(v) + double(nx) * double(u)) + double(nz) * double(w));
  const double twoD = 2.0 * double(d);
  const float u2 = float(double(u) - double(nx) * twoD);
  const float v2 = float(double(v) - double(ny) * twoD);
  const float w2 = float(double(w) - double(nz) * twoD);
  float* q = fine + stateIndex(x, y, z);
  q[0] = rho;
  q[1] = rho * u2;
  q[2] = rho * v2;
  q[3] = rho * w2;
  q[4] = rho * e;
}

// Sub-step 2 for coarse block cells (100 + X, 100 + Y, 101 .. 150): each component
// summed in single precision over the 125 fine cells, x outermost, z innermost.
void restrictColumn(float* coarse, const float* fine, int X, int Y) {
  constexpr int n = kBlockCells * kStateComponents;
  float sum[n] = {};
  for (int i = 0; i < kRatio; ++i)
    for (int j = 0; j < kRatio; ++j) {
      const float* row = fine + stateIndex(kRatio * X - (kRatio - 1) + i, kRatio * Y - (kRatio - 1) + j, 1);
      for (int Z = 0; Z < kBlockCells; ++Z)
        for (int k = 0; k < kRatio; ++k)
          for (int c = 0; c < kStateComponents; ++c)
            sum[Z * kStateComponents + c] += row[(Z * kRatio + k) * kStateComponents + c];
    }
  constexpr float kMean = 0.008f;  // 1/125 in single precision
  float* out = coarse + stateIndex(kCoarseBlockBase + X, kCoarseBlockBase + Y, kCoarseBlockBase + 1);
  for (int i = 0; i < n; ++i) out[i] = sum[i] * kMean;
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
    for (int c = 0; c < kStateComponents; ++c) dst[c] = c == grid::kMomentumZ ? -src[c] : src[c];
  }
}

// Sub-step 4b for one coarse x plane: (x, y, 101 - k) mirrors (x, y, 100 + k), k = 1..100.
void groundCoarsePlane(float* coarse, int x) {
  for (int y = 1; y <= kLastInterior; ++y) {
    float* row = coarse + stateIndex(x, y, 0);
    for (int k = 1; k <= kCoarseBlockBase; ++k) {
      const float* src = row + (kCoarseBlockBase + k) * kStateComponents;
      float* dst = row + (kCoarseBlockBase + 1 - k) * kStateComponents;
      for (int c = 0; c < kStateComponents; ++c) dst[c] = c == grid::kMomentumZ ? -src[c] : src[c];
    }
  }
}

constexpr int kFaces = 6;

// The parallel reflection keeps the sweep order of the single-thread form: every
// thread lists the wall cells of its x range, then one thread reflects them all in
// sweep order. A wall cell's mirror may be a wall cell in another thread's range, so
// the reflection itself cannot be split. The lists live in FluxX, which the level
// steps overwrite afterwards; a cell index below 2^24 is exact as a float.
static_assert(grid::kCellCount <= (std::size_t(1) << 24), "cell indices must be exact in single precision");

std::size_t listCapacity(int n) {
  const Range xs = share(1, kLastInterior, 0, n);  // the first share is the largest
  return std::size_t(xs.last - xs.first + 1) * kLastInterior * kLastInterior;
}

int listWalls(const float* geometry, float* list, Range xs) {
  int count = 0;
  for (int x = xs.first; x <= xs.last; ++x)
    for (int y = 1; y <= kLastInterior; ++y)
      for (int z = 1; z <= kLastInterior; ++z)
        if (isWall(geometry, x, y, z)) list[count++] = float(grid::cellIndex(x, y, z));
  return count;
}

void reflectListed(float* fine, const float* geometry, const float* list, int count) {
  for (int i = 0; i < count; ++i) {
    const int cell = int(list[i]);
    const int z = cell % grid::kCells, y = cell / grid::kCells % grid::kCells, x = cell / (grid::kCells * grid::kCells);
    reflectCell(fine, geometry, x, y, z);
  }
}

}  // namespace

void boundaryStep(const Arrays& a, int ground) {
  for (int x = 1; x <= kLastInterior; ++x)
    for (int y = 1; y <= kLastInterior; ++y)
      for (int z = 1; z <= kLastInterior; ++z)
        if (isWall(a.geometry, x, y, z)) reflectCell(a.fine, a.geometry, x, y, z);
  for (int X = 1; X <= kBlockCells; ++X)
    for (int Y = 1; Y <= kBlockCells; ++Y) restrictColumn(a.coarse, a.fine, X, Y);
  for (int face = 0; face < kFaces; ++face)
    for (int i = 1; i <= kBlockCells; ++i) copyFace(a.fine, a.coarse, face, i);
  if (ground == 1) {
    for (int x = 1; x <= kLastInterior; ++x) groundFinePlane(a.fine, x);
    for (int x = 1; x <= kLastInterior; ++x) groundCoarsePlane(a.coarse, x);
  }
}

void boundaryStepParallel(const Arrays& a, int ground, int threads) {
  threads = std::clamp(threads, 1, kMaxThreads);
  int counts[kMaxThreads] = {};
  float* const lists = a.fluxX;
#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num(), n = omp_get_num_threads();
    const std::size_t capacity = listCapacity(n);
    counts[t] = listWalls(a.geometry, lists + std::size_t(t) * capacity, share(1, kLastInterior, t, n));
#pragma omp barrier
    if (t == 0)
      for (int i = 0; i < n; ++i) reflectListed(a.fine, a.geometry, lists + std::size_t(i) * capacity, counts[i]);
#pragma omp barrier
    const Range blocks = share(1, kBlockCells, t, n);
    for (int X = blocks.first; X <= blocks.last; ++X)
      for (int Y = 1; Y <= kBlockCells; ++Y) restrictColumn(a.coarse, a.fine, X, Y);
#pragma omp barrier
    for (int face = 0; face < kFaces; ++face) {
      for (int i = blocks.first; i <= blocks.last; ++i) copyFace(a.fine, a.coarse, face, i);
#pragma omp barrier
    }
    if (ground == 1) {
      const Range xs = share(1, kLastInterior, t, n);
      for (int x = xs.first; x <= xs.last; ++x) groundFinePlane(a.fine, x);
#pragma omp barrier
      for (int x = xs.first; x <= xs.last; ++x) groundCoarsePlane(a.coarse, x);
    }
  }
}

}  // namespace zpr::solver
