// The coarser grids of the steady mode's multigrid (full-approximation storage).
//
// Each level of the tunnel gets its own hierarchy: grid 0 is the level itself (250
// interior cells a side), grid k + 1 joins 2 x 2 x 2 cells of grid k (125, 63, 32
// cells a side), each with its own ghost layer. A grid of n interior cells is laid
// out as the tunnel's arrays are, with (n + 2) cells a side: x slowest, then y, z,
// then the five components; grid 0 is therefore the caller's state array itself.
//
// Cell kinds. On grid 0 of the fine level a wall cell is kCut with the mesh's
// normal, a solid cell kSolid, any other a kFlow cell; on grid 0 of the coarse
// level the cells that the level coupling overwrites (the coarse block, and the
// cells under the ground plane) are kFixed, the others kFlow; ghost cells are
// kFixed everywhere. A coarser cell is
//   kFixed  when all its children are fixed,
//   kSolid  when all its children are solid (or fixed and solid),
//   kCut    when any child is cut, or its children mix solid and flow cells,
//   kFlow   otherwise (flow children, possibly beside fixed ones).
// A cut cell's normal is the mean of its cut children's normals; where those cancel
// (a plate one cell thick seen from both sides) or there are none, the direction
// from its solid children to its flow children. It takes the state of a mirror
// cell reflected at the plane normal to it, as a wall cell of the time step does;
// the mirror is the neighbour the normal points to when that is a flow cell, else
// the flow neighbour most in line with the normal. A cut cell without a normal or
// without a flow neighbour keeps its restricted state (its correction is zero).
// Mirrors are always flow cells, so the reflection reads nothing it writes and
// applying it twice changes nothing.
//
// The coarse-grid problem of grid k + 1 (own units: face area and volume 1):
//   R(Q) + P = 0 on its flow cells,  P = S / 4 - R(I Q),
// where I Q is the restriction of grid k's state (the mean over the flow children,
// cut cells then reflected), S the sum of grid k's residual plus forcing over the
// flow children (4: the area of a coarser face in finer faces), R the first-order
// van Leer residual on grid k + 1. Its cut, solid and fixed cells, and its ghost
// layer, keep their values. The correction Q - I Q of its flow cells goes back to
// grid k's flow cells whose parent is a flow cell, by injection or trilinearly
// (weights 3/4, 1/4 per axis over the flow parents only, renormalised). When grid
// k's residual vanishes, S vanishes, I Q is the coarse problem's solution and every
// correction is zero: the coarser grids change the way, not the steady state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/gas.h"
#include "common/steady_cells.h"

namespace zpr::solver::mg {

// The cell kinds and the grid indexing are the steady mode's shared bodies.
using Kind = steady::CellKind;
using steady::cellOf;
using steady::cellsOf;
using steady::coarserOf;
using steady::sideOf;

// One coarser grid's cells: kinds, normals (three floats a cell, cut cells only) and
// mirrors (the flat cell index of a cut cell's mirror, -1 for none).
struct Grid {
  int n = 0;
  std::vector<Kind> kind;
  std::vector<float> normal;
  std::vector<std::int32_t> mirror;

  std::size_t cell(int x, int y, int z) const { return cellOf(n, x, y, z); }
  Kind at(int x, int y, int z) const { return kind[cell(x, y, z)]; }
  void normalAt(int x, int y, int z, float out[3]) const {
    const float* v = normal.data() + 3 * cell(x, y, z);
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
  }
  // The grid as the shared per-cell bodies read it.
  steady::GridView view() const { return {n, kind.data(), normal.data(), mirror.data(), nullptr, false}; }
};

// A grid with every interior cell `inner` and every ghost cell fixed (for tests
// and the coarse level's grid 0 description).
Grid uniformGrid(int n, Kind inner);
// Grid 1 of the fine level from the mesh (`geometry`: the tunnel's CellGeometry)
// and of the coarse level (fixed: coarse block, and under the plane with ground).
void coarsenFineLevel(const float* geometry, Grid& out, int team = 1);
// The same from the fine level's kinds as fineLevelKinds derives them.
void coarsenFineLevel(const float* geometry, const Kind* kinds, Grid& out, int team = 1);
// The fine level's cell kinds from the mesh, one byte a cell (cellsOf(250), ghost
// cells fixed): derived once per call, they spare every transfer of the call the
// geometry's 16 bytes a cell.
void fineLevelKinds(const float* geometry, std::vector<Kind>& out, int team = 1);
void coarsenCoarseLevel(bool ground, Grid& out, int team = 1);
// The next coarser grid of a grid.
void coarsen(const Grid& finer, Grid& out, int team = 1);

// What the finer grid of a transfer is: a coarser grid, or a level of the tunnel
// (fine level: `geometry`, and its kinds from fineLevelKinds or null; coarse level:
// geometry null, `ground` as in the cycle).
struct Finer {
  const Grid* grid = nullptr;
  const float* geometry = nullptr;
  bool ground = false;
  const Kind* kinds = nullptr;
  int n() const;
  steady::GridView view() const;
};

// qc = I qf: every cell of `coarse` (ghost layers included), the mean over its
// children of the kind its rule names (flow children for flow cells; flow and cut
// for cut cells; all for solid and fixed cells), in double, rounded once.
void restrictState(const Finer& finer, const float* qf, const Grid& coarse, float* qc, int team);
// s = sum over the flow children of the finer residual r (plus forcing), over 4.
void restrictResidual(const Finer& finer, const float* r, const Grid& coarse, float* s, int team);
// Cut cells with a mirror take its reflected state.
void reflect(const Grid& g, float* q, int team);
// r = R(q) + p on flow cells (p may be null), 0 elsewhere. `splits` is scratch for
// four x planes of split fluxes (30 floats a cell) per thread: 120 (n + 2)^2 floats
// a thread, for at most (n + 2) / 3 threads (a larger team is cut to that).
void residual(const Grid& g, const float* q, const float* p, float* r, float* splits, const GasConstants& gas,
              int team);
// s -= R(q), the residual on flow cells and 0 elsewhere (the coarse-grid forcing from
// the restricted residual sums): residual without its array; `rows` is scratch of a
// row (5 (n + 2) floats) a thread.
void subtractResidual(const Grid& g, const float* q, float* s, float* rows, float* splits, const GasConstants& gas,
                      int team);
// qf += (qc - qcRestricted) on the finer grid's flow cells whose parent is a flow
// cell, by injection or trilinearly; a cell the correction would leave without
// positive density and pressure, or with less than half its density or pressure,
// keeps its state.
void prolong(const Grid& coarse, const float* qc, const float* qcRestricted, const Finer& finer, float* qf,
             bool trilinear, float gamma, int team);

// The smoother on a coarser grid: `stages` Runge-Kutta stages
// Q = Q0 + coefficient[k] dt(Q0) (R(Q) + P) on flow cells, with the local step
// dt = cfl / ((|u| + |v| + |w|) + 3a), cut cells reflected after every stage; a cell
// whose update leaves it without positive density and pressure keeps its state.
// `start` is scratch of the grid's size (its interior rows written), `r` of a row
// (5 (n + 2) floats) a thread, `splits` as residual's.
struct Smoother {
  int stages;
  const float* coefficients;
  float cfl;
};
void smooth(const Grid& g, float* q, const float* p, const Smoother& s, float* start, float* r, float* splits,
            const GasConstants& gas, int team);

}  // namespace zpr::solver::mg
