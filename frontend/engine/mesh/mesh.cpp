// The cut-cell mesh: classifies every fine cell as wall, flow or solid.
//
// The steps run in their fixed order. The flags are mirrored in a byte grid
// (0 solid, 1 wall, 3 flow or boundary) while they are built: the ray sweep then
// walks 16 MB instead of the 256 MB CellGeometry array, which keeps the strided
// x rays inside the cache. The bytes are copied back into the flag component at
// the end, so the array holds exactly what a sweep over the floats would leave.
#include "mesh/mesh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/format.h"
#include "core/tunnel.h"

// Wall normals are sums in single precision; a fused multiply-add would change them.
#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace zpr {

namespace {

using grid::kCells;
constexpr std::uint8_t kSolidByte = 0, kWallByte = 1, kFlowByte = 3;
static_assert(float(kWallByte) == grid::kWallFlag && float(kFlowByte) == grid::kFlowFlag &&
              float(kSolidByte) == grid::kSolidFlag);

constexpr std::ptrdiff_t kStepX = std::ptrdiff_t(kCells) * kCells;
constexpr std::ptrdiff_t kStepY = kCells;
constexpr std::ptrdiff_t kStepZ = 1;

void clearGeometry(float* geometry) {
  // One x plane per iteration: large contiguous blocks, split between the threads.
#pragma omp parallel for schedule(static)
  for (int i = 0; i < kCells; ++i)
    std::memset(geometry + grid::geometryIndex(i, 0, 0), 0, grid::kGeometryStrideX * sizeof(float));
}

// A ray from `start` along `step`: fills empty cells until the first cell whose
// flag is not 0. Every ray ends on the boundary at the latest, which is all 3.
inline void castRay(std::uint8_t* start, std::ptrdiff_t step) {
  for (std::uint8_t* p = start + step; *p == kSolidByte; p += step) *p = kFlowByte;
}

// The single ordered sweep. Cells filled behind the sweep cast no rays of their
// own; that order is part of the result (pockets reached only that way stay solid).
void sweepRays(std::uint8_t* flags) {
  for (int i = grid::kFirstInterior; i <= grid::kLastInterior; ++i) {
    for (int j = grid::kFirstInterior; j <= grid::kLastInterior; ++j) {
      std::uint8_t* line = flags + grid::cellIndex(i, j, 0);
      for (int k = grid::kFirstInterior; k <= grid::kLastInterior; ++k) {
        if (line[k] != kFlowByte) continue;
        std::uint8_t* cell = line + k;
        castRay(cell, +kStepX);
        castRay(cell, -kStepX);
        castRay(cell, +kStepY);
        castRay(cell, -kStepY);
        castRay(cell, +kStepZ);
        castRay(cell, -kStepZ);
      }
    }
  }
}

void markBoundary(std::uint8_t* flags) {
  constexpr int last = grid::kHighGhost;
  for (int i = 0; i < kCells; ++i)
    for (int j = 0; j < kCells; ++j) {
      flags[grid::cellIndex(i, j, 0)] = kFlowByte;
      flags[grid::cellIndex(i, j, last)] = kFlowByte;
    }
  for (int i = 0; i < kCells; ++i)
    for (int k = 0; k < kCells; ++k) {
      flags[grid::cellIndex(i, 0, k)] = kFlowByte;
      flags[grid::cellIndex(i, last, k)] = kFlowByte;
    }
  std::memset(flags + grid::cellIndex(0, 0, 0), kFlowByte, kStepX);
  std::memset(flags + grid::cellIndex(last, 0, 0), kFlowByte, kStepX);
}

// Writes the byte flags into the flag component and counts the interior cells left solid.
int storeFlagsAndCount(const std::uint8_t* flags, float* geometry) {
  int solid = 0;
#pragma omp parallel for schedule(static) reduction(+ : solid)
  for (int i = 0; i < kCells; ++i) {
    const bool interiorPlane = i >= grid::kFirstInterior && i <= grid::kLastInterior;
    for (int j = 0; j < kCells; ++j) {
      const std::size_t base = grid::cellIndex(i, j, 0);
      const std::uint8_t* line = flags + base;
      float* g = geometry + base * grid::kGeometryComponents;
      for (int k = 0; k < kCells; ++k) g[k * grid::kGeometryComponents] = float(line[k]);
      if (interiorPlane && j >= grid::kFirstInterior && j <= grid::kLastInterior)
        for (int k = grid::kFirstInterior; k <= grid::kLastInterior; ++k) solid += line[k] == kSolidByte;
    }
  }
  return solid;
}

}  // namespace

double MeshSolidVolume(const MeshReport& report) { return double(report.solidCells) * 1.035; }

std::string MeshVolumeWarning(const MeshReport& report, double enclosedVolume, double metresPerUnit) {
  const double solid = MeshSolidVolume(report);
  if (std::abs(solid - enclosedVolume) <= double(report.wallCells)) return {};
  const double m3 = metresPerUnit * metresPerUnit * metresPerUnit;
  return "The mesh's solid volume (" + fmt::fixed(solid * m3, 6) + " m\u00b3) differs from the volume the facets "
         "enclose (" + fmt::fixed(enclosedVolume * m3, 6) + " m\u00b3) by more than its wall cells hold. The flow "
         "reaches where the body should be, so its forces will be wrong. Edit > Repair Model can mend the model.";
}

int fineCellOf(float coordinate) {
  const float shifted = coordinate + float(grid::kCentreIndex);
  const float nearest = std::nearbyint(shifted);  // default rounding: halves to even
  if (!(nearest >= 0.0f && nearest <= float(grid::kHighGhost))) return -1;
  return int(nearest);
}

MeshReport buildMesh(Session& s) {
  if (!s.arrays.allocated()) s.arrays.allocate();
  float* geometry = s.arrays.cellGeometry.get();
  const FacetModel& m = s.model;
  const int n = m.facetCount();
  MeshReport report;

  // 1. Clear.
  clearGeometry(geometry);
  std::unique_ptr<std::uint8_t[]> flags(new std::uint8_t[grid::kCellCount]);
  std::memset(flags.get(), kSolidByte, grid::kCellCount);

  // 2. Surface area.
  double area = 0;
  for (int f = 0; f < n; ++f) area += double(m.areas[f]);
  report.surfaceArea = area;

  // 3. Wall cells: area-weighted normal sums, facets in index order.
  std::vector<std::size_t> walls;
  for (int f = 0; f < n; ++f) {
    const Vector3f c = m.centroids[f];
    const int i = fineCellOf(c.x), j = fineCellOf(c.y), k = fineCellOf(c.z);
    if (i < 0 || j < 0 || k < 0) {
      ++report.skippedFacets;
      continue;
    }
    const std::size_t cell = grid::cellIndex(i, j, k);
    if (flags[cell] == kSolidByte) {
      flags[cell] = kWallByte;
      walls.push_back(cell);
    }
    float* g = geometry + cell * grid::kGeometryComponents;
    const Vector3f normal = m.facets[f].normal;
    const float a = m.areas[f];
    g[grid::kFlag] = grid::kWallFlag;
    g[grid::kNormalX] += normal.x * a;
    g[grid::kNormalY] += normal.y * a;
    g[grid::kNormalZ] += normal.z * a;
  }

  // 4. Normalise. A sum of length 0 (or a damaged, non-finite one) leaves a zero
  // normal: the cell is then its own mirror cell and no NaN reaches the solver.
  const std::ptrdiff_t wallCount = std::ptrdiff_t(walls.size());
  report.wallCells = int(wallCount);
#pragma omp parallel for schedule(static)
  for (std::ptrdiff_t w = 0; w < wallCount; ++w) {
    float* g = geometry + walls[w] * grid::kGeometryComponents;
    const double x = g[grid::kNormalX], y = g[grid::kNormalY], z = g[grid::kNormalZ];
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len > 0 && std::isfinite(len)) {
      g[grid::kNormalX] = float(x / len);
      g[grid::kNormalY] = float(y / len);
      g[grid::kNormalZ] = float(z / len);
    } else {
      g[grid::kNormalX] = g[grid::kNormalY] = g[grid::kNormalZ] = 0.0f;
    }
  }

  // 5. Boundary (normals of boundary wall cells stay); 6. seed.
  markBoundary(flags.get());
  flags[grid::cellIndex(1, 1, 1)] = kFlowByte;

  // 7. Flood fill; 8. count.
  sweepRays(flags.get());
  report.solidCells = storeFlagsAndCount(flags.get(), geometry);

  return report;
}

}  // namespace zpr
