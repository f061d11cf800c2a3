// Results of a refresh: wall reflection and level exchange on the front end's copy
// of the states, the five display properties with their ranges and colour levels,
// forces and moments on the body, and the colour table.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/grid.h"
#include "run/levels.h"
#include "run/properties.h"
#include "run/run.h"
#include "run/wall_states.h"

// The formulas are specified operation by operation in single precision: no
// contraction into fused multiply-adds, whatever the target.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace zpr {
namespace {

using grid::kCells;
using grid::kStateComponents;
using grid::stateIndex;
using grid::geometryIndex;

// The "not a number" test of a written density.
inline void CheckDensity(float density) {
  if (std::isnan(density)) throw RunError(err::kUnstable, "Unstable computation");
}

// Property ranges start at the free-stream value of each property.
std::array<float, kPropertyCount> FreeStreamProperties(const TunnelSettings& t) {
  return {t.machNumber, 1.0f, 1.0f, 1.0f, 0.0f};
}

// Derives the properties of both levels and, in the same sweep, their ranges: every
// coarse cell counts, a fine cell only when it is a flow cell (flag 3.0).
props::Ranges DeriveProperties(Session& s) {
  const float gamma = s.settings.specificHeatRatio;
  const float* states[2] = {s.arrays.coarseState.get(), s.arrays.fineState.get()};
  float* outs[2] = {s.arrays.coarseProperties.get(), s.arrays.fineProperties.get()};
  const float* geometry = s.arrays.cellGeometry.get();
  constexpr int rowsPerLevel = kCells * kCells;

  const auto freeStream = FreeStreamProperties(s.settings);
  props::Ranges total{freeStream, freeStream};
#pragma omp parallel
  {
    props::Ranges local{freeStream, freeStream};
#pragma omp for schedule(static) nowait
    for (int row = 0; row < 2 * rowsPerLevel; ++row) {
      const int level = row / rowsPerLevel;
      const int x = (row % rowsPerLevel) / kCells, y = row % kCells;
      const std::size_t first = stateIndex(x, y, 0);
      props::DeriveRow(states[level] + first, outs[level] + first,
                       level == 1 ? geometry + geometryIndex(x, y, 0) : nullptr, kCells, gamma, local);
    }
#pragma omp critical
    total.merge(local);
  }
  return total;
}

// Replaces properties 0 .. count-1 of every cell of both arrays by their colour level.
void ApplyLevels(Session& s, int count, const std::array<float, kPropertyCount>& max,
                 const std::array<float, kPropertyCount>& scale) {
  if (count == 0) return;
  float* arrays[2] = {s.arrays.coarseProperties.get(), s.arrays.fineProperties.get()};
  if (count < kPropertyCount) {
    const long cells = static_cast<long>(grid::kCellCount);
    for (float* a : arrays) {
#pragma omp parallel for schedule(static)
      for (long i = 0; i < cells; ++i) {
        float* v = a + i * kStateComponents;
        for (int k = 0; k < count; ++k) v[k] = (max[k] - v[k]) * scale[k];
      }
    }
    return;
  }
  // All five: the array is one long sequence whose pattern repeats every 40
  // floats (eight cells), which the compiler turns into vector operations.
  constexpr int period = 8 * kStateComponents;
  static_assert(grid::kStateFloats % period == 0);
  float hi[period], sc[period];
  for (int j = 0; j < period; ++j) {
    hi[j] = max[j % kStateComponents];
    sc[j] = scale[j % kStateComponents];
  }
  const long blocks = static_cast<long>(grid::kStateFloats / period);
  for (float* a : arrays) {
#pragma omp parallel for schedule(static)
    for (long b = 0; b < blocks; ++b) {
      float* v = a + b * period;
      for (int j = 0; j < period; ++j) v[j] = (hi[j] - v[j]) * sc[j];
    }
  }
}

// Colour table of the flow display, levels 0 (maximum) .. 10 (minimum).
constexpr std::array<std::array<int, 3>, 11> kLevelRgb{{{255, 0, 0},
                                                        {255, 127, 0},
                                                        {255, 255, 0},
                                                        {190, 255, 0},
                                                        {0, 255, 0},
                                                        {0, 255, 180},
                                                        {0, 255, 255},
                                                        {0, 127, 255},
                                                        {0, 0, 255},
                                                        {110, 0, 255},
                                                        {110, 0, 255}}};

}  // namespace

std::array<float, kPropertyCount> CellProperties(const float* state, float gamma) {
  std::array<float, kPropertyCount> out;
  props::DeriveCell(state, out.data(), gamma);
  return out;
}

namespace {

// Reflects the wall cells in place, with the not-a-number check of each written
// density: the states the refresh derives the properties from.
void MirrorWallCells(Session& s, const std::vector<std::size_t>& walls) {
  float* state = s.arrays.fineState.get();
  const WallStates reflected = ReflectWallCells(state, s.arrays.cellGeometry.get(), walls);
  for (std::size_t i = 0; i < reflected.cells.size(); ++i) {
    float* out = state + reflected.cells[i] * kStateComponents;
    std::copy_n(reflected.states.data() + i * kStateComponents, kStateComponents, out);
    CheckDensity(out[0]);
  }
}

// The fine ghost faces from their coarse neighbours: x low, x high, y low, y high,
// z low, z high. Edges and corners are left alone.
void CopyGhostFaces(Session& s) {
  const float* coarse = s.arrays.coarseState.get();
  float* fine = s.arrays.fineState.get();
  using grid::coarseToFineFirst;
  using grid::coarseToFineLast;
  constexpr int base = grid::kCoarseBlockBase;
  struct Face {
    int axis, fineIndex, coarseIndex;
  };
  constexpr Face faces[6] = {{0, 0, grid::kCoarseLowFace}, {0, grid::kHighGhost, grid::kCoarseHighFace},
                             {1, 0, grid::kCoarseLowFace}, {1, grid::kHighGhost, grid::kCoarseHighFace},
                             {2, 0, grid::kCoarseLowFace}, {2, grid::kHighGhost, grid::kCoarseHighFace}};
  for (const Face& f : faces) {
    for (int a = 1; a <= grid::kBlockCells; ++a) {
      for (int b = 1; b <= grid::kBlockCells; ++b) {
        int c3[3], f3[3];
        const int other[2] = {base + a, base + b};
        for (int axis = 0, o = 0; axis < 3; ++axis) c3[axis] = axis == f.axis ? f.coarseIndex : other[o++];
        const float* q = coarse + stateIndex(c3[0], c3[1], c3[2]);
        for (int p = coarseToFineFirst(base + a); p <= coarseToFineLast(base + a); ++p) {
          for (int r = coarseToFineFirst(base + b); r <= coarseToFineLast(base + b); ++r) {
            const int fineOther[2] = {p, r};
            for (int axis = 0, o = 0; axis < 3; ++axis) f3[axis] = axis == f.axis ? f.fineIndex : fineOther[o++];
            float* out = fine + stateIndex(f3[0], f3[1], f3[2]);
            std::copy_n(q, kStateComponents, out);
            CheckDensity(out[0]);
          }
        }
      }
    }
  }
}

// The fine ghost layers as the solver's boundary step builds them from the
// interior: faces from the coarse level, then the ground mirror of a grounded
// model. A test file holds only the interior, so the refresh rebuilds them
// rather than read whatever the last solver call left there: a refresh after
// loading then reads exactly what the run's refresh read.
void RebuildGhostLayers(Session& s) {
  CopyGhostFaces(s);
  if (s.modelValues.groundedFlag != 1) return;
  float* fine = s.arrays.fineState.get();
#pragma omp parallel for schedule(static)
  for (int x = 1; x <= grid::kLastInterior; ++x)
    for (int y = 1; y <= grid::kLastInterior; ++y) {
      const float* src = fine + stateIndex(x, y, 1);
      float* dst = fine + stateIndex(x, y, 0);
      std::copy_n(src, kStateComponents, dst);
      dst[grid::kMomentumZ] = -src[grid::kMomentumZ];
    }
}

// The interior cells a refresh overwrites (the wall cells and the coarse block),
// kept as the solver left them and put back after the refresh. The arrays then
// hold the solver's own states between calls, so the run goes on as it would
// without refreshes (the solver's reflection can read a later wall cell before
// rewriting it), and a saved test holds what the refresh read, not what it
// wrote: a refresh after loading it reads the same states.
class OverwrittenCells {
 public:
  OverwrittenCells(const Session& s, const std::vector<std::size_t>& walls) : walls_(walls) {
    const float* fine = s.arrays.fineState.get();
    for (std::size_t cell : walls) {
      const float* q = fine + cell * kStateComponents;
      wallStates_.insert(wallStates_.end(), q, q + kStateComponents);
    }
    const float* coarse = s.arrays.coarseState.get();
    forEachBlockRow([&](std::size_t first) {
      blockStates_.insert(blockStates_.end(), coarse + first, coarse + first + kBlockRow);
    });
  }
  void restore(Session& s) const {
    float* fine = s.arrays.fineState.get();
    const float* w = wallStates_.data();
    for (std::size_t cell : walls_) {
      std::copy_n(w, kStateComponents, fine + cell * kStateComponents);
      w += kStateComponents;
    }
    float* coarse = s.arrays.coarseState.get();
    const float* b = blockStates_.data();
    forEachBlockRow([&](std::size_t first) {
      std::copy_n(b, kBlockRow, coarse + first);
      b += kBlockRow;
    });
  }

 private:
  static constexpr std::size_t kBlockRow = std::size_t(grid::kBlockCells) * kStateComponents;
  template <class F>
  static void forEachBlockRow(F f) {
    constexpr int first = grid::kCoarseBlockBase + 1, last = grid::kCoarseBlockBase + grid::kBlockCells;
    for (int x = first; x <= last; ++x)
      for (int y = first; y <= last; ++y) f(stateIndex(x, y, first));
  }
  const std::vector<std::size_t>& walls_;
  std::vector<float> wallStates_, blockStates_;
};

}  // namespace

void MirrorWallCells(Session& s) { MirrorWallCells(s, FindWallCells(s.arrays.cellGeometry.get())); }

void ExchangeLevels(Session& s) {
  float* coarse = s.arrays.coarseState.get();
  float* fine = s.arrays.fineState.get();
  using grid::coarseToFineFirst;
  using grid::coarseToFineLast;
  constexpr int base = grid::kCoarseBlockBase;

  // Restriction: the mean of the 125 fine cells of every coarse block cell.
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= grid::kBlockCells; ++i) {
    for (int j = 1; j <= grid::kBlockCells; ++j) {
      for (int k = 1; k <= grid::kBlockCells; ++k) {
        double sum[kStateComponents] = {0, 0, 0, 0, 0};
        for (int x = coarseToFineFirst(base + i); x <= coarseToFineLast(base + i); ++x)
          for (int y = coarseToFineFirst(base + j); y <= coarseToFineLast(base + j); ++y)
            for (int z = coarseToFineFirst(base + k); z <= coarseToFineLast(base + k); ++z) {
              const float* q = fine + stateIndex(x, y, z);
              for (int c = 0; c < kStateComponents; ++c) sum[c] += q[c];
            }
        float* out = coarse + stateIndex(base + i, base + j, base + k);
        for (int c = 0; c < kStateComponents; ++c) out[c] = static_cast<float>(sum[c] * 0.008);
      }
    }
  }

  CopyGhostFaces(s);
}

void IntegrateForces(Session& s) {
  const FacetModel& m = s.model;
  const float* props = s.arrays.fineProperties.get();
  double force[3] = {0, 0, 0}, moment[3] = {0, 0, 0};
  double frontArea = 0, topArea = 0;

  const int n = m.facetCount();
  for (int f = 0; f < n; ++f) {
    const Vector3f c = m.centroids[f];
    // Cell of the centroid, ties to the even index; a centroid outside the
    // tunnel arrays has no pressure to sample.
    const std::optional<Cell> cell = fineCell(c);
    if (!cell) continue;
    const Vector3f nrm = m.facets[f].normal;
    const float a = m.areas[f];
    const float sx = nrm.x * a, sy = nrm.y * a, sz = nrm.z * a;
    const float pressure = props[stateIndex(cell->x, cell->y, cell->z, 2)];
    const float fx = sx * pressure, fy = sy * pressure, fz = sz * pressure;
    const float mx = c.y * fz - c.z * fy, my = c.z * fx - c.x * fz, mz = c.x * fy - c.y * fx;
    if (sx > 0) frontArea += sx;
    if (sz > 0) topArea += sz;
    force[0] += fx;
    force[1] += fy;
    force[2] += fz;
    moment[0] += mx;
    moment[1] += my;
    moment[2] += mz;
  }

  const float unit = static_cast<float>(gridUnitMetres(s.modelValues));  // exactly D / 240.0f
  const float freePressure = s.settings.staticPressure * 100.0f;  // Pa
  const double unit2 = double(unit) * unit, unit3 = unit2 * unit;
  TestResults& r = s.results;
  for (int i = 0; i < 3; ++i) {
    // The minus sign turns the outward-normal integral into the force on the body.
    r.forces[i] = force[i] * unit2 * -double(freePressure);
    r.moments[i] = moment[i] * unit3 * -double(freePressure);
  }
  r.frontArea = frontArea * unit2;
  r.topArea = topArea * unit2;

  if (r.forces[0] != 0) r.liftToDrag = -r.forces[2] / r.forces[0];
}

namespace {

// What a complete refresh changes in the session beside the results, whoever
// drives the run (a test file holds the facets' colours): the "Bad Cells Black"
// box is checked when either of its two meanings is on, and the facets' flow
// colours follow the shown property.
void AdoptRefreshedFlow(Session& s) {
  DisplaySettings& d = s.display;
  d.badCellsBlack = d.twoSidedLighting || d.badCellsBlack;
  d.twoSidedLighting = false;
  if (ShownPropertyHasLegend(s)) ColorFacetsByFlow(s);
}

}  // namespace

bool RefreshFlow(Session& s) {
  const std::vector<std::size_t> walls = FindWallCells(s.arrays.cellGeometry.get());
  const OverwrittenCells kept(s, walls);
  RebuildGhostLayers(s);
  MirrorWallCells(s, walls);
  ExchangeLevels(s);
  const props::Ranges ranges = DeriveProperties(s);
  IntegrateForces(s);  // reads the raw pressure ratio, before the levels replace it
  kept.restore(s);

  // Ranges are taken property by property; the first one without a range ends the
  // refresh and the properties after it keep their raw values.
  std::array<float, kPropertyCount> scale{};
  int levelled = 0;
  for (; levelled < kPropertyCount; ++levelled) {
    const int k = levelled;
    s.results.propertyMin[k] = ranges.min[k];
    s.results.propertyMax[k] = ranges.max[k];
    if (ranges.max[k] - ranges.min[k] == 0) break;
    scale[k] = 10.0f / (ranges.max[k] - ranges.min[k]);
  }
  ApplyLevels(s, levelled, ranges.max, scale);
  const bool complete = levelled == kPropertyCount;
  if (complete) AdoptRefreshedFlow(s);
  return complete;
}

void FillColorTable(ColorTable& t) {
  t.red[0] = 255;
  t.green[0] = 0;
  t.blue[0] = 0;
  for (int level = 0; level <= kLevelCount; ++level) {
    const auto& rgb = kLevelRgb[level];
    t.red[level + 1] = static_cast<std::int16_t>(rgb[0]);
    t.green[level + 1] = static_cast<std::int16_t>(rgb[1]);
    t.blue[level + 1] = static_cast<std::int16_t>(rgb[2]);
    t.levelColors[level] = std::uint32_t(rgb[0]) + 256u * std::uint32_t(rgb[1]) + 65536u * std::uint32_t(rgb[2]);
  }
}

bool ShownPropertyHasLegend(const Session& s) {
  const int p = s.display.shownProperty;
  return s.results.propertyMax[p] - s.results.propertyMin[p] != 0;
}

}  // namespace zpr
