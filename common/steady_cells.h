// Per-cell bodies of the steady mode, shared by the CPU library (its loops call them
// cell by cell) and the GPU kernels (one cell per thread): the local time step, the
// Runge-Kutta stage update, the residual figures' terms, and the multigrid's coarser
// grids (cell kinds and normals, mirrors, restriction, the coarse-grid residual's
// sum, the smoother's update, prolongation).
//
// The arithmetic is written once, as the CPU library forms it (double where it says
// so, single elsewhere), so the CPU form keeps its bits; on a device the same code
// runs with the library's fast single-precision operations and fused multiply-adds,
// which makes it agree with the CPU form up to rounding.
//
// A grid of n interior cells has (n + 2) cells a side, x slowest, then y, then z;
// grid 0 of each hierarchy is a level of the tunnel itself (n = 250).
#pragma once

#include <math.h>

#include <cstddef>
#include <cstdint>

#include "common/grid.h"

#if defined(__CUDACC__)
#define ZPR_SC_HD __host__ __device__ inline
#else
#define ZPR_SC_HD inline
#endif

namespace zpr::steady {

// ---- The finest grids (the tunnel's two levels) ----

// The cell's own step from its state q0, in its grid's units: cfl over the spectral
// radius (|u| + |v| + |w|) + 3a.
ZPR_SC_HD float localStep(const float* q0, float gamma, float c2, float cfl) {
  const float rho = q0[0], r = 1.0f / rho;
  const float u = q0[1] * r, v = q0[2] * r, w = q0[3] * r;
  const float p = (q0[4] - 0.5f * rho * ((u * u + v * v) + w * w)) * c2;
  const float a = sqrtf(gamma * p * r);
  return cfl / ((fabsf(u) + fabsf(v) + fabsf(w)) + 3.0f * a);
}

// A cell's residual from its three face-flux differences (low face minus high face
// per axis), summed in double.
ZPR_SC_HD double residualOf(float dx, float dy, float dz) { return (double(dx) + double(dy)) + double(dz); }

// A stage's new value of one component: Q = Q0 + step R, the increment rounded once.
ZPR_SC_HD float stageValue(float q0, double residual, double step) {
  const float increment = float(residual * step);
  return q0 + increment;
}

// Coarse cells 101 .. 150 on every axis lie under the fine level.
ZPR_SC_HD bool inCoarseBlock(int x, int y, int z) {
  const auto in = [](int i) { return i > grid::kCoarseBlockBase && i <= grid::kCoarseBlockBase + grid::kBlockCells; };
  return in(x) && in(y) && in(z);
}
// Cells whose state the next stage's boundary step or coupling overwrites: on the
// coarse level the block and (ground on) the cells below the plane, on the fine
// level its wall cells.
ZPR_SC_HD bool coarseOverwritten(int x, int y, int z, bool ground) {
  return inCoarseBlock(x, y, z) || (ground && z <= grid::kCoarseBlockBase);
}
ZPR_SC_HD bool fineOverwritten(float flag) { return flag == grid::kWallFlag; }
// The fine cells the residual figures count: neither wall nor solid.
ZPR_SC_HD bool fineCounted(float flag) { return !fineOverwritten(flag) && flag != grid::kSolidFlag; }

// Sums of squared changes of density and energy over a cycle, and the cells counted.
struct ChangeSums {
  double density = 0, energy = 0, cells = 0;
};
ZPR_SC_HD void addChange(ChangeSums& sums, const float* q, const float* q0) {
  const double dr = double(q[0]) - double(q0[0]), de = double(q[4]) - double(q0[4]);
  sums.density += dr * dr;
  sums.energy += de * de;
  sums.cells += 1;
}
ZPR_SC_HD void addSums(ChangeSums& to, const ChangeSums& from) {
  to.density += from.density;
  to.energy += from.energy;
  to.cells += from.cells;
}
// The root-mean-square change of a sum of squares over `cells` cells (0 for none).
ZPR_SC_HD float rmsOf(double sum, double cells) { return cells > 0 ? float(sqrt(sum / cells)) : 0.0f; }

// The Runge-Kutta coefficients that damp the high frequencies of first-order upwind
// residuals best (van Leer, Tai and Powell) for 1 .. 5 stages, with the CFL numbers
// they allow.
inline constexpr int kMaxStages = 5;
inline constexpr float kStageCoefficients[kMaxStages][kMaxStages] = {{1.0f},
                                                                      {0.3333f, 1.0f},
                                                                      {0.1481f, 0.4f, 1.0f},
                                                                      {0.0833f, 0.2069f, 0.4265f, 1.0f},
                                                                      {0.0533f, 0.1263f, 0.2375f, 0.4414f, 1.0f}};
inline constexpr float kStageCfl[kMaxStages] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f};

// ---- Coarser grids ----

enum class CellKind : std::uint8_t { kFlow, kCut, kSolid, kFixed };

// Cells a side of grid with n interior cells, ghost layers included, and flat index.
ZPR_SC_HD constexpr int sideOf(int n) { return n + 2; }
ZPR_SC_HD std::size_t cellOf(int n, int x, int y, int z) {
  const std::size_t side = std::size_t(sideOf(n));
  return (std::size_t(x) * side + std::size_t(y)) * side + std::size_t(z);
}
ZPR_SC_HD std::size_t cellsOf(int n) {
  const std::size_t side = std::size_t(sideOf(n));
  return side * side * side;
}
// Interior cells a side of the grid that joins 2 x 2 x 2 cells of a grid of n.
ZPR_SC_HD constexpr int coarserOf(int n) { return (n + 1) / 2; }

ZPR_SC_HD bool inside(int n, int x, int y, int z) { return x >= 1 && y >= 1 && z >= 1 && x <= n && y <= n && z <= n; }

// A grid's cells as the bodies read them. A coarser grid has its kinds, normals
// (three floats a cell) and mirrors (the flat index of a cut cell's mirror, -1 for
// none); a level of the tunnel has none of them: the fine level's kinds come from
// its geometry (wall cells cut with the mesh's normal, solid cells solid, the rest
// flow), the coarse level's from the coupling (the block and, ground on, the cells
// under the plane fixed, the rest flow); ghost cells are fixed everywhere. A level
// may carry its kinds derived once (kind set, normal null: the normals stay the
// geometry's).
struct GridView {
  int n = 0;
  const CellKind* kind = nullptr;
  const float* normal = nullptr;
  const std::int32_t* mirror = nullptr;
  const float* geometry = nullptr;  // the fine level
  bool ground = false;              // the coarse level

  ZPR_SC_HD std::size_t cell(int x, int y, int z) const { return cellOf(n, x, y, z); }
  ZPR_SC_HD CellKind at(int x, int y, int z) const {
    if (kind) return kind[cell(x, y, z)];
    if (!inside(n, x, y, z)) return CellKind::kFixed;
    if (geometry) {
      const float flag = geometry[grid::geometryIndex(x, y, z, grid::kFlag)];
      if (flag == grid::kWallFlag) return CellKind::kCut;
      return flag == grid::kSolidFlag ? CellKind::kSolid : CellKind::kFlow;
    }
    return coarseOverwritten(x, y, z, ground) ? CellKind::kFixed : CellKind::kFlow;
  }
  ZPR_SC_HD void normalAt(int x, int y, int z, float out[3]) const {
    const float* v = normal ? normal + 3 * cell(x, y, z)
                            : (geometry ? geometry + grid::geometryIndex(x, y, z, grid::kNormalX) : nullptr);
    for (int d = 0; d < 3; ++d) out[d] = v ? v[d] : 0.0f;
  }
};

// The children of coarse index i on one axis (finer grid of nf cells, coarse of nc).
struct Span {
  int first, last;
};
ZPR_SC_HD Span childrenOf(int i, int nf, int nc) {
  if (i <= 0) return {0, 0};
  if (i > nc) return {nf + 1, nf + 1};
  return {2 * i - 1, 2 * i < nf ? 2 * i : nf};
}
// -1 for the lower child, +1 for the upper one, 0 where the axis has one child.
ZPR_SC_HD int sideOfChild(int c, Span s) { return s.first == s.last ? 0 : (c == s.first ? -1 : 1); }

template <class Fn>
ZPR_SC_HD void forChildren(int X, int Y, int Z, int nf, int nc, Fn&& fn) {
  const Span sx = childrenOf(X, nf, nc), sy = childrenOf(Y, nf, nc), sz = childrenOf(Z, nf, nc);
  for (int x = sx.first; x <= sx.last; ++x)
    for (int y = sy.first; y <= sy.last; ++y)
      for (int z = sz.first; z <= sz.last; ++z) fn(x, y, z, sideOfChild(x, sx), sideOfChild(y, sy), sideOfChild(z, sz));
}

// Kind and normal of interior coarse cell (X, Y, Z) of a grid of nc from its children:
//   fixed when all are fixed, solid when all are solid (or fixed and solid),
//   cut when any is cut or they mix solid and flow cells, flow otherwise.
// A cut cell's normal is the mean of its cut children's normals; where those cancel
// (a plate one cell thick seen from both sides) or there are none, the direction
// from its solid children to its flow children.
ZPR_SC_HD void coarseCell(const GridView& finer, int nc, int X, int Y, int Z, CellKind& kind, float normal[3]) {
  int flow = 0, cut = 0, solid = 0;
  double sum[3] = {0, 0, 0}, towardFlow[3] = {0, 0, 0};
  forChildren(X, Y, Z, finer.n, nc, [&](int x, int y, int z, int ox, int oy, int oz) {
    const CellKind k = finer.at(x, y, z);
    const int weight = k == CellKind::kFlow ? 1 : (k == CellKind::kSolid ? -1 : 0);
    towardFlow[0] += weight * ox;
    towardFlow[1] += weight * oy;
    towardFlow[2] += weight * oz;
    if (k == CellKind::kFlow) {
      ++flow;
    } else if (k == CellKind::kSolid) {
      ++solid;
    } else if (k == CellKind::kCut) {
      ++cut;
      float n[3];
      finer.normalAt(x, y, z, n);
      for (int d = 0; d < 3; ++d) sum[d] += n[d];
    }
  });
  normal[0] = normal[1] = normal[2] = 0.0f;
  if (cut == 0 && (solid == 0 || flow == 0)) {
    kind = flow > 0 ? CellKind::kFlow : (solid > 0 ? CellKind::kSolid : CellKind::kFixed);
    return;
  }
  kind = CellKind::kCut;
  // Normals that cancel (a plate seen from both sides) say nothing: then the side the
  // flow children lie on.
  const double* dir = sum;
  double length = sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  if (cut == 0 || length < 0.3 * cut) {
    dir = towardFlow;
    length = sqrt(towardFlow[0] * towardFlow[0] + towardFlow[1] * towardFlow[1] + towardFlow[2] * towardFlow[2]);
  }
  if (length == 0) return;
  for (int d = 0; d < 3; ++d) normal[d] = float(dir[d] / length);
}

// A cut cell's mirror: the neighbour its normal points to when that is a flow cell,
// else the flow neighbour most in line with the normal; -1 for none.
ZPR_SC_HD std::int32_t mirrorOf(const GridView& g, int x, int y, int z) {
  float n[3];
  g.normalAt(x, y, z, n);
  if (n[0] == 0 && n[1] == 0 && n[2] == 0) return -1;
  const int o[3] = {int(floorf(n[0] + 0.5f)), int(floorf(n[1] + 0.5f)), int(floorf(n[2] + 0.5f))};
  if ((o[0] | o[1] | o[2]) != 0 && inside(g.n, x + o[0], y + o[1], z + o[2]) &&
      g.at(x + o[0], y + o[1], z + o[2]) == CellKind::kFlow)
    return std::int32_t(g.cell(x + o[0], y + o[1], z + o[2]));
  std::int32_t best = -1;
  double bestScore = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) {
        if ((dx | dy | dz) == 0 || !inside(g.n, x + dx, y + dy, z + dz)) continue;
        if (g.at(x + dx, y + dy, z + dz) != CellKind::kFlow) continue;
        const double score = (n[0] * dx + n[1] * dy + n[2] * dz) / sqrt(double(dx * dx + dy * dy + dz * dz));
        if (score > bestScore) {
          bestScore = score;
          best = std::int32_t(g.cell(x + dx, y + dy, z + dz));
        }
      }
  return best;
}

// Which children a coarse cell of `kind` averages.
ZPR_SC_HD bool averages(CellKind coarse, CellKind child) {
  switch (coarse) {
    case CellKind::kFlow: return child == CellKind::kFlow;
    case CellKind::kCut: return child == CellKind::kFlow || child == CellKind::kCut;
    default: return true;
  }
}

// qc of cell (X, Y, Z) of `coarse` (ghost layers included) = the mean over its
// children of the kind its rule names (all of them when none is), in double, rounded
// once.
ZPR_SC_HD void restrictStateCell(const GridView& finer, const float* qf, const GridView& coarse, int X, int Y, int Z,
                                 float* qc) {
  constexpr int C = grid::kStateComponents;
  const CellKind kind = coarse.at(X, Y, Z);
  double sum[C] = {0, 0, 0, 0, 0}, all[C] = {0, 0, 0, 0, 0};
  int count = 0, allCount = 0;
  forChildren(X, Y, Z, finer.n, coarse.n, [&](int x, int y, int z, int, int, int) {
    const float* q = qf + C * cellOf(finer.n, x, y, z);
    const bool take = averages(kind, finer.at(x, y, z));
    for (int c = 0; c < C; ++c) {
      all[c] += q[c];
      if (take) sum[c] += q[c];
    }
    ++allCount;
    count += take;
  });
  float* out = qc + C * coarse.cell(X, Y, Z);
  for (int c = 0; c < C; ++c) out[c] = count > 0 ? float(sum[c] / count) : float(all[c] / allCount);
}

// s of cell (X, Y, Z) of `coarse` = the sum over its flow children (when it is a flow
// cell) of childResidual(flat finer element of the child, component), over 4: the
// area of a coarser face in finer faces.
template <class ChildResidual>
ZPR_SC_HD void restrictResidualCell(const GridView& finer, const GridView& coarse, int X, int Y, int Z, float* s,
                                    ChildResidual&& childResidual) {
  constexpr int C = grid::kStateComponents;
  double sum[C] = {0, 0, 0, 0, 0};
  if (coarse.at(X, Y, Z) == CellKind::kFlow)
    forChildren(X, Y, Z, finer.n, coarse.n, [&](int x, int y, int z, int, int, int) {
      if (finer.at(x, y, z) != CellKind::kFlow) return;
      const std::size_t i = C * cellOf(finer.n, x, y, z);
      for (int c = 0; c < C; ++c) sum[c] += childResidual(i, c);
    });
  float* out = s + C * coarse.cell(X, Y, Z);
  for (int c = 0; c < C; ++c) out[c] = float(sum[c] * 0.25);
}

// A cut cell with a mirror takes the mirror's state with the velocity reflected at
// the plane normal to the cell; any other cell keeps its state.
ZPR_SC_HD void reflectCell(const GridView& g, std::size_t i, float* q) {
  constexpr int C = grid::kStateComponents;
  if (g.kind[i] != CellKind::kCut || g.mirror[i] < 0) return;
  const float* m = q + C * std::size_t(g.mirror[i]);
  const float* n = g.normal + 3 * i;
  const double rho = m[0];
  const double vel[3] = {m[1] / rho, m[2] / rho, m[3] / rho};
  const double d = (n[0] * vel[0] + n[1] * vel[1]) + n[2] * vel[2];
  float* out = q + C * i;
  out[0] = m[0];
  for (int a = 0; a < 3; ++a) out[1 + a] = float(rho * (vel[a] - 2.0 * d * n[a]));
  out[4] = m[4];
}

// One component of a coarser grid's residual from the split fluxes around the cell
// (F+ from the low side of each face, F- from the high side), plus the forcing p:
// ((in - out) along x + (in - out) along y) + (in - out) along z, in double.
struct SplitsAround {
  float xPlusLow, xMinus, xPlus, xMinusHigh;
  float yPlusLow, yMinus, yPlus, yMinusHigh;
  float zPlusLow, zMinus, zPlus, zMinusHigh;
};
ZPR_SC_HD float residualComponent(const SplitsAround& f, const float* p) {
  const double x = (double(f.xPlusLow) + double(f.xMinus)) - (double(f.xPlus) + double(f.xMinusHigh));
  const double y = (double(f.yPlusLow) + double(f.yMinus)) - (double(f.yPlus) + double(f.yMinusHigh));
  const double z = (double(f.zPlusLow) + double(f.zMinus)) - (double(f.zPlus) + double(f.zMinusHigh));
  const double sum = (x + y) + z;
  return float(p ? sum + double(*p) : sum);
}

ZPR_SC_HD double pressureOf(const float* q, double gamma) {
  const double rho = q[0];
  return (double(q[4]) - 0.5 * (double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]) / rho) *
         (gamma - 1.0);
}
ZPR_SC_HD bool physical(const float* q, float gamma) { return q[0] > 0 && pressureOf(q, gamma) > 0; }
// A correction may take at most this share of a cell's density or pressure: the
// coarser grids' corrections are large in the start-up, and a cell near vacuum
// would stop the finer grid's smoother.
inline constexpr double kLargestFall = 0.5;
ZPR_SC_HD bool acceptable(const float* next, const float* now, float gamma) {
  return physical(next, gamma) && next[0] >= (1 - kLargestFall) * now[0] &&
         pressureOf(next, gamma) >= (1 - kLargestFall) * pressureOf(now, gamma);
}

// The coarser grid smoother's stage on a flow cell of state q, starting state q0 and
// residual (plus forcing) r: Q = Q0 + step (R + P), kept only when it leaves the
// cell with positive density and pressure.
ZPR_SC_HD void stageCell(float* q, const float* q0, const float* r, float coefficient, float gamma, float c2,
                         float cfl) {
  constexpr int C = grid::kStateComponents;
  const double step = double(coefficient * localStep(q0, gamma, c2, cfl));
  float next[C];
  for (int c = 0; c < C; ++c) next[c] = float(double(q0[c]) + step * double(r[c]));
  if (physical(next, gamma))
    for (int c = 0; c < C; ++c) q[c] = next[c];
}
// The same on cell i of a grid when it is a flow cell.
ZPR_SC_HD void smoothCell(const GridView& g, std::size_t i, float* q, const float* start, const float* r,
                          float coefficient, float gamma, float c2, float cfl) {
  constexpr int C = grid::kStateComponents;
  if (g.kind[i] != CellKind::kFlow) return;
  stageCell(q + C * i, start + C * i, r + C * i, coefficient, gamma, c2, cfl);
}

// qf of interior cell (x, y, z) of `finer` += the correction qc - qcRestricted of its
// parent (injection) or of its parent and the parent's neighbours on the child's side
// (trilinear: weights 3/4, 1/4 per axis over the flow parents only, renormalised);
// only flow cells whose parent is a flow cell, and only when `acceptable`.
ZPR_SC_HD void prolongCell(const GridView& coarse, const float* qc, const float* qcRestricted, const GridView& finer,
                           float* qf, bool trilinear, float gamma, int x, int y, int z) {
  constexpr int C = grid::kStateComponents;
  const int X = (x + 1) / 2, Y = (y + 1) / 2, Z = (z + 1) / 2;
  if (finer.at(x, y, z) != CellKind::kFlow || coarse.at(X, Y, Z) != CellKind::kFlow) return;
  double delta[C] = {0, 0, 0, 0, 0};
  if (trilinear) {
    // The parent (weight 3/4 per axis) and its neighbour on the child's side (1/4).
    const int nb[3] = {(x & 1) ? X - 1 : X + 1, (y & 1) ? Y - 1 : Y + 1, (z & 1) ? Z - 1 : Z + 1};
    double weights = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const int cx = corner & 4 ? nb[0] : X, cy = corner & 2 ? nb[1] : Y, cz = corner & 1 ? nb[2] : Z;
      if (coarse.at(cx, cy, cz) != CellKind::kFlow) continue;
      const double w = (corner & 4 ? 0.25 : 0.75) * (corner & 2 ? 0.25 : 0.75) * (corner & 1 ? 0.25 : 0.75);
      const std::size_t j = C * coarse.cell(cx, cy, cz);
      for (int c = 0; c < C; ++c) delta[c] += w * (double(qc[j + c]) - double(qcRestricted[j + c]));
      weights += w;
    }
    for (int c = 0; c < C; ++c) delta[c] /= weights;
  } else {
    const std::size_t j = C * coarse.cell(X, Y, Z);
    for (int c = 0; c < C; ++c) delta[c] = double(qc[j + c]) - double(qcRestricted[j + c]);
  }
  float* q = qf + C * cellOf(finer.n, x, y, z);
  float next[C];
  for (int c = 0; c < C; ++c) next[c] = float(double(q[c]) + delta[c]);
  if (acceptable(next, q, gamma))
    for (int c = 0; c < C; ++c) q[c] = next[c];
}

}  // namespace zpr::steady
