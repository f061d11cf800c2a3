// The per-thread work of the steady mode's kernels, one inline function each, over
// the shared per-cell bodies of common/steady_cells.h.
//
// As with the time step's kernels (gpu/thread_work.h), the __global__ kernels only
// turn the runtime's indices into a Thread and call these, and the tests run them on
// the CPU over the same launch grids. Kernels over a coarser grid take thread
// (i, j, k) as cell (k - 1, j - 1, i - 1), ghost layers included; surplus threads do
// nothing. No thread reads what another thread of the same launch writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/steady_cells.h"
#include "gpu/launch.h"
#include "gpu/thread_work.h"

namespace zpr::gpu {

using steady::CellKind;
using steady::GridView;

// The launch over every cell of a grid of n interior cells, ghost layers included.
inline LaunchShape gridLaunch(int n) {
  const unsigned side = unsigned(steady::sideOf(n));
  return {{(side + 63) / 64, (side + 3) / 4, (side + 1) / 2}, {64, 4, 2}};
}
// K_norm: one thread per row (x, y) of a level's interior, y = i, x = j.
inline constexpr LaunchShape kNormLaunch{{4, 63, 1}, {64, 4, 1}};
inline constexpr int kNormRows = grid::kInteriorCells * grid::kInteriorCells;

struct GridCell {
  int x, y, z;
  bool valid;
};
ZPR_HD inline GridCell gridCellOf(const Thread& t, int n) {
  const int side = steady::sideOf(n);
  return {t.k - 1, t.j - 1, t.i - 1, t.i <= side && t.j <= side && t.k <= side};
}
ZPR_HD inline bool interiorCell(const GridCell& c, int n) { return c.valid && steady::inside(n, c.x, c.y, c.z); }

// K_stage: a stage of the smoother on interior cell (k, j, i) of a level,
// Q = Q0 + coefficient dt(Q0) R, from the net flux R of K_flux.
ZPR_HD inline void stageThread(const Thread& t, float* level, const float* start, const float* net, float coefficient,
                               float cfl, float gamma) {
  if (!interiorThread(t)) return;
  const std::size_t cell = stateIndex(t.k, t.j, t.i);
  const GasConstants g = makeGasConstantsSingle(gamma);
  const float dt = steady::localStep(start + cell, gamma, g.c2, cfl);
  const double step = double(coefficient * dt);
  for (int c = 0; c < grid::kStateComponents; ++c)
    level[cell + c] = steady::stageValue(start[cell + c], double(net[cell + c]), step);
}

// K_norm: the sums of squared changes over the cycle of the counted cells of row
// (x, y) of a level (geometry: the fine level's; null for the coarse level), in z
// order, into rows[(x - 1) * 250 + y - 1].
ZPR_HD inline void normThread(const Thread& t, const float* level, const float* start, const float* geometry,
                              int ground, steady::ChangeSums* rows) {
  if (t.i > grid::kLastInterior || t.j > grid::kLastInterior) return;
  const int x = t.j, y = t.i;
  steady::ChangeSums sums;
  for (int z = 1; z <= grid::kLastInterior; ++z) {
    const bool counted = geometry ? steady::fineCounted(geometry[grid::geometryIndex(x, y, z, grid::kFlag)])
                                  : !steady::coarseOverwritten(x, y, z, ground == 1);
    const std::size_t cell = stateIndex(x, y, z);
    if (counted) steady::addChange(sums, level + cell, start + cell);
  }
  rows[(x - 1) * grid::kInteriorCells + (y - 1)] = sums;
}

// K_coarsen: the kind and normal of a cell of the grid of nc cells that joins the
// finer grid's cells (ghost cells fixed, normal zero).
ZPR_HD inline void coarsenThread(const Thread& t, GridView finer, int nc, CellKind* kind, float* normal) {
  const GridCell c = gridCellOf(t, nc);
  if (!c.valid) return;
  const std::size_t i = steady::cellOf(nc, c.x, c.y, c.z);
  if (steady::inside(nc, c.x, c.y, c.z)) {
    steady::coarseCell(finer, nc, c.x, c.y, c.z, kind[i], normal + 3 * i);
  } else {
    kind[i] = CellKind::kFixed;
    for (int d = 0; d < 3; ++d) normal[3 * i + d] = 0.0f;
  }
}

// K_mirror: the mirror of a cut cell of a coarser grid, -1 for every other cell.
ZPR_HD inline void mirrorThread(const Thread& t, GridView g, std::int32_t* mirror) {
  const GridCell c = gridCellOf(t, g.n);
  if (!c.valid) return;
  const std::size_t i = g.cell(c.x, c.y, c.z);
  mirror[i] = interiorCell(c, g.n) && g.kind[i] == CellKind::kCut ? steady::mirrorOf(g, c.x, c.y, c.z) : -1;
}

// K_restrictState: qc of a cell of `coarse` from its finer children.
ZPR_HD inline void restrictStateThread(const Thread& t, GridView finer, const float* qf, GridView coarse, float* qc) {
  const GridCell c = gridCellOf(t, coarse.n);
  if (c.valid) steady::restrictStateCell(finer, qf, coarse, c.x, c.y, c.z, qc);
}

// K_restrictResidual: the forcing sums s of a cell of `coarse` from the finer grid's
// residual r (on a level of the tunnel, K_flux's net fluxes).
ZPR_HD inline void restrictResidualThread(const Thread& t, GridView finer, const float* r, GridView coarse, float* s) {
  const GridCell c = gridCellOf(t, coarse.n);
  if (c.valid)
    steady::restrictResidualCell(finer, coarse, c.x, c.y, c.z, s,
                                 [r](std::size_t i, int component) { return double(r[i + component]); });
}

// K_reflectGrid: an interior cut cell of a coarser grid takes its mirror's reflected
// state (mirrors are flow cells, which this kernel never writes).
ZPR_HD inline void reflectGridThread(const Thread& t, GridView g, float* q) {
  const GridCell c = gridCellOf(t, g.n);
  if (interiorCell(c, g.n)) steady::reflectCell(g, g.cell(c.x, c.y, c.z), q);
}

// The split fluxes of the faces of a cell along Axis: F+ of its low neighbour, its own
// F- and F+, F- of its high neighbour (`stride` floats away).
template <int Axis>
ZPR_HD inline void splitsAlong(const float* here, std::size_t stride, const CellQuantities& centre,
                               const GasConstants& gas, float out[4][5]) {
  splitFlux<Axis, true>(quantitiesOf(here - stride, gas), gas, out[0]);
  splitFlux<Axis, false>(centre, gas, out[1]);
  splitFlux<Axis, true>(centre, gas, out[2]);
  splitFlux<Axis, false>(quantitiesOf(here + stride, gas), gas, out[3]);
}

// K_gridResidual: r = R(q) + p (p may be null) on a flow cell of a coarser grid, 0 on
// every other cell; the split fluxes are the time step kernel's.
ZPR_HD inline void gridResidualThread(const Thread& t, GridView g, const float* q, const float* p, float* r,
                                      float gamma) {
  constexpr int C = grid::kStateComponents;
  const GridCell c = gridCellOf(t, g.n);
  if (!c.valid) return;
  const std::size_t i = g.cell(c.x, c.y, c.z);
  float* out = r + C * i;
  if (!interiorCell(c, g.n) || g.kind[i] != CellKind::kFlow) {
    for (int k = 0; k < C; ++k) out[k] = 0.0f;
    return;
  }
  const GasConstants gas = makeGasConstantsSingle(gamma);
  const std::size_t side = std::size_t(steady::sideOf(g.n));
  const float* here = q + C * i;
  const CellQuantities centre = quantitiesOf(here, gas);
  float f[3][4][5];  // per axis: F+ of the low neighbour, F- and F+ of the cell, F- of the high neighbour
  splitsAlong<0>(here, C * side * side, centre, gas, f[0]);
  splitsAlong<1>(here, C * side, centre, gas, f[1]);
  splitsAlong<2>(here, C, centre, gas, f[2]);
  for (int k = 0; k < C; ++k) {
    const steady::SplitsAround around{f[0][0][k], f[0][1][k], f[0][2][k], f[0][3][k], f[1][0][k], f[1][1][k],
                                      f[1][2][k], f[1][3][k], f[2][0][k], f[2][1][k], f[2][2][k], f[2][3][k]};
    out[k] = steady::residualComponent(around, p ? p + C * i + k : nullptr);
  }
}

// K_subtract: forcing = forcing - r over every cell of a grid of n.
ZPR_HD inline void subtractThread(const Thread& t, int n, float* forcing, const float* r) {
  const GridCell c = gridCellOf(t, n);
  if (!c.valid) return;
  const std::size_t i = grid::kStateComponents * steady::cellOf(n, c.x, c.y, c.z);
  for (int k = 0; k < grid::kStateComponents; ++k) forcing[i + k] = forcing[i + k] - r[i + k];
}

// K_smoothGrid: a stage of the smoother on an interior flow cell of a coarser grid.
ZPR_HD inline void smoothGridThread(const Thread& t, GridView g, float* q, const float* start, const float* r,
                                    float coefficient, float cfl, float gamma) {
  const GridCell c = gridCellOf(t, g.n);
  if (!interiorCell(c, g.n)) return;
  const GasConstants gas = makeGasConstantsSingle(gamma);
  steady::smoothCell(g, g.cell(c.x, c.y, c.z), q, start, r, coefficient, gamma, gas.c2, cfl);
}

// K_prolong: the correction of a coarser grid into an interior cell of its finer one.
ZPR_HD inline void prolongThread(const Thread& t, GridView coarse, const float* qc, const float* qcRestricted,
                                 GridView finer, float* qf, int trilinear, float gamma) {
  const GridCell c = gridCellOf(t, finer.n);
  if (interiorCell(c, finer.n))
    steady::prolongCell(coarse, qc, qcRestricted, finer, qf, trilinear != 0, gamma, c.x, c.y, c.z);
}

}  // namespace zpr::gpu
