/*
 * Works out, in a copy, the states a refresh gives the fine level's wall cells, and reads the
 * facet pressures through that copy. The geometry is scanned for wall cells, each is mirrored
 * across its normal into a WallStates, and the facet lookup prefers those entries to the array's
 * own. Ascending cell order must hold throughout: the binary search relies on it, and so does a
 * wall cell whose mirror is itself a wall.
 */
#include "run/wall_states.h"

#include <algorithm>
#include <cmath>

#include "common/wall_mirror.h"
#include "run/levels.h"
#include "run/properties.h"

// The reflection is specified operation by operation in single precision; the
// build turns contraction into fused multiply-adds off, clang needs telling.
#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace zpr {

using grid::kCells;
using grid::kStateComponents;

const float* WallStates::find(std::size_t cell) const {
  const auto it = std::lower_bound(cells.begin(), cells.end(), cell);
  if (it == cells.end() || *it != cell) return nullptr;
  return states.data() + std::size_t(it - cells.begin()) * kStateComponents;
}

std::vector<std::size_t> FindWallCells(const float* geometry) {
  // One list per x plane keeps the threads from sharing a vector; joining them in x order gives
  // ascending indices whatever the thread count.
  std::vector<std::vector<std::size_t>> planes(kCells);
#pragma omp parallel for schedule(static)
  for (int x = 0; x < kCells; ++x) {
    const std::size_t first = std::size_t(x) * kCells * kCells;
    for (std::size_t cell = first; cell < first + std::size_t(kCells) * kCells; ++cell)
      if (geometry[cell * grid::kGeometryComponents] == grid::kWallFlag) planes[x].push_back(cell);
  }
  std::vector<std::size_t> all;
  for (const auto& p : planes) all.insert(all.end(), p.begin(), p.end());
  return all;
}

WallStates ReflectWallCells(const float* fineState, const float* geometry, const std::vector<std::size_t>& wallCells) {
  WallStates out;
  out.cells.reserve(wallCells.size());
  out.states.reserve(wallCells.size() * kStateComponents);
  for (const std::size_t cell : wallCells) {
    const int x = int(cell / (std::size_t(kCells) * kCells)), y = int(cell / kCells % kCells), z = int(cell % kCells);
    const float* g = geometry + cell * grid::kGeometryComponents;
    const float nx = g[grid::kNormalX], ny = g[grid::kNormalY], nz = g[grid::kNormalZ];
    const float fx = grid::refreshMirrorIndex(x, nx);
    const float fy = grid::refreshMirrorIndex(y, ny);
    const float fz = grid::refreshMirrorIndex(z, nz);
    // Negated so that a NaN index, which fails every comparison, is skipped too. It must precede
    // the casts to int, which are undefined for such values.
    if (!(fx >= 0 && fx < kCells && fy >= 0 && fy < kCells && fz >= 0 && fz < kCells)) continue;
    const std::size_t mirror = grid::stateIndex(int(fx), int(fy), int(fz)) / kStateComponents;
    // Only a wall cell before this one in the sweep has been reflected already.
    const bool earlierWall = mirror < cell && geometry[mirror * grid::kGeometryComponents] == grid::kWallFlag;
    // The search works on the half-built list because cells are appended in ascending order. It
    // gives null for an earlier wall cell that was left out, and the array's state is used then.
    const float* reflected = earlierWall ? out.find(mirror) : nullptr;
    const float* m = reflected ? reflected : fineState + mirror * kStateComponents;
    const float rho = m[0];
    const float u = m[1] / rho, v = m[2] / rho, w = m[3] / rho;
    const float e = m[4] / rho;
    // With normal (1, 0, 0) and velocity (3, 1, 0), d is 3 and the reflected velocity (-3, 1, 0).
    const float d = nx * u + ny * v + nz * w;
    out.cells.push_back(cell);
    out.states.insert(out.states.end(), {rho, (u - 2.0f * d * nx) * rho, (v - 2.0f * d * ny) * rho,
                                         (w - 2.0f * d * nz) * rho, rho * e});
  }
  return out;
}

WallStates ReflectedWalls(const Session& s) {
  if (!s.arrays.allocated()) return {};
  const float* geometry = s.arrays.cellGeometry.get();
  return ReflectWallCells(s.arrays.fineState.get(), geometry, FindWallCells(geometry));
}

std::vector<float> FacetPressureRatios(const Session& s, const WallStates& walls) {
  if (!s.arrays.allocated()) return {};
  const FacetModel& m = s.model;
  const float* fine = s.arrays.fineState.get();
  const float gamma = s.settings.specificHeatRatio;
  const long n = long(m.facetCount());
  // Facets skipped below keep this NaN.
  std::vector<float> ratios(std::size_t(n), std::nanf(""));
#pragma omp parallel for schedule(static)
  for (long f = 0; f < n; ++f) {
    const auto c = fineCell(m.centroids[std::size_t(f)]);
    if (!c) continue;
    float p[kPropertyCount];
    props::DeriveCell(RefreshedFineCell(fine, walls, grid::stateIndex(c->x, c->y, c->z) / kStateComponents), p, gamma);
    ratios[std::size_t(f)] = p[2];
  }
  return ratios;
}

}  // namespace zpr
