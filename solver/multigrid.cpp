// The coarser grids of the steady mode's multigrid (solver/multigrid.h).
//
// Every loop here writes each cell of its output from cells it does not write, and
// divides its outermost index statically among the team, so any team gives the
// same bits. The split fluxes are the level step's bodies, four cells at a time.
#include "solver/multigrid.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/grid.h"
#include "solver/flux.h"
#include "solver/local_step.h"
#include "solver/simd.h"
#include "solver/partition.h"
#include "solver/solver.h"

namespace zpr::solver::mg {
namespace {

constexpr int C = grid::kStateComponents;
constexpr int kSplitSets = 6;  // F+ and F- along x, y, z
constexpr int kSplitFloats = kSplitSets * C;

bool inside(int n, int x, int y, int z) { return x >= 1 && y >= 1 && z >= 1 && x <= n && y <= n && z <= n; }

// The finer grid of a transfer as the transfers read it.
struct View {
  const Finer& f;
  int n;
  explicit View(const Finer& finer) : f(finer), n(finer.n()) {}

  Kind kind(int x, int y, int z) const {
    if (f.grid) return f.grid->at(x, y, z);
    if (!inside(n, x, y, z)) return Kind::kFixed;
    if (f.geometry) {
      const float flag = f.geometry[grid::geometryIndex(x, y, z, grid::kFlag)];
      if (flag == grid::kWallFlag) return Kind::kCut;
      return flag == grid::kSolidFlag ? Kind::kSolid : Kind::kFlow;
    }
    const auto inBlock = [](int i) {
      return i > grid::kCoarseBlockBase && i <= grid::kCoarseBlockBase + grid::kBlockCells;
    };
    if ((inBlock(x) && inBlock(y) && inBlock(z)) || (f.ground && z <= grid::kCoarseBlockBase)) return Kind::kFixed;
    return Kind::kFlow;
  }
  void normal(int x, int y, int z, float out[3]) const {
    if (f.grid) return f.grid->normalAt(x, y, z, out);
    if (f.geometry) {
      const float* g = f.geometry + grid::geometryIndex(x, y, z, grid::kNormalX);
      out[0] = g[0];
      out[1] = g[1];
      out[2] = g[2];
      return;
    }
    out[0] = out[1] = out[2] = 0.0f;
  }
};

// The children of coarse index i on one axis (finer grid of nf cells, coarse of nc).
struct Span {
  int first, last;
};
Span children(int i, int nf, int nc) {
  if (i <= 0) return {0, 0};
  if (i > nc) return {nf + 1, nf + 1};
  return {2 * i - 1, std::min(2 * i, nf)};
}

// -1 for the lower child, +1 for the upper one, 0 where the axis has one child.
int sideOfChild(int c, Span s) { return s.first == s.last ? 0 : (c == s.first ? -1 : 1); }

template <class Fn>
void forChildren(int X, int Y, int Z, int nf, int nc, Fn&& fn) {
  const Span sx = children(X, nf, nc), sy = children(Y, nf, nc), sz = children(Z, nf, nc);
  for (int x = sx.first; x <= sx.last; ++x)
    for (int y = sy.first; y <= sy.last; ++y)
      for (int z = sz.first; z <= sz.last; ++z) fn(x, y, z, sideOfChild(x, sx), sideOfChild(y, sy), sideOfChild(z, sz));
}

// Kind and normal of one interior coarse cell from its children.
void coarseCell(const View& v, int nc, int X, int Y, int Z, Kind& kind, float normal[3]) {
  int flow = 0, cut = 0, solid = 0, fixed = 0;
  double sum[3] = {}, towardFlow[3] = {};
  forChildren(X, Y, Z, v.n, nc, [&](int x, int y, int z, int ox, int oy, int oz) {
    const Kind k = v.kind(x, y, z);
    const int weight = k == Kind::kFlow ? 1 : (k == Kind::kSolid ? -1 : 0);
    towardFlow[0] += weight * ox;
    towardFlow[1] += weight * oy;
    towardFlow[2] += weight * oz;
    switch (k) {
      case Kind::kFlow: ++flow; break;
      case Kind::kSolid: ++solid; break;
      case Kind::kFixed: ++fixed; break;
      case Kind::kCut: {
        ++cut;
        float n[3];
        v.normal(x, y, z, n);
        for (int d = 0; d < 3; ++d) sum[d] += n[d];
        break;
      }
    }
  });
  normal[0] = normal[1] = normal[2] = 0.0f;
  if (cut == 0 && (solid == 0 || flow == 0)) {
    kind = flow > 0 ? Kind::kFlow : (solid > 0 ? Kind::kSolid : Kind::kFixed);
    return;
  }
  kind = Kind::kCut;
  // Normals that cancel (a plate seen from both sides) say nothing: then the side the
  // flow children lie on.
  const double* dir = sum;
  double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  if (cut == 0 || length < 0.3 * cut) {
    dir = towardFlow;
    length = std::sqrt(towardFlow[0] * towardFlow[0] + towardFlow[1] * towardFlow[1] + towardFlow[2] * towardFlow[2]);
  }
  if (length == 0) return;
  for (int d = 0; d < 3; ++d) normal[d] = float(dir[d] / length);
}

// A cut cell's mirror: the neighbour its normal points to when that is a flow cell,
// else the flow neighbour most in line with the normal; -1 for none.
std::int32_t findMirror(const Grid& g, int x, int y, int z) {
  float n[3];
  g.normalAt(x, y, z, n);
  if (n[0] == 0 && n[1] == 0 && n[2] == 0) return -1;
  const int o[3] = {int(std::floor(n[0] + 0.5f)), int(std::floor(n[1] + 0.5f)), int(std::floor(n[2] + 0.5f))};
  if ((o[0] | o[1] | o[2]) != 0 && inside(g.n, x + o[0], y + o[1], z + o[2]) &&
      g.at(x + o[0], y + o[1], z + o[2]) == Kind::kFlow)
    return std::int32_t(g.cell(x + o[0], y + o[1], z + o[2]));
  std::int32_t best = -1;
  double bestScore = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) {
        if ((dx | dy | dz) == 0 || !inside(g.n, x + dx, y + dy, z + dz)) continue;
        if (g.at(x + dx, y + dy, z + dz) != Kind::kFlow) continue;
        const double score = (n[0] * dx + n[1] * dy + n[2] * dz) / std::sqrt(double(dx * dx + dy * dy + dz * dz));
        if (score > bestScore) {
          bestScore = score;
          best = std::int32_t(g.cell(x + dx, y + dy, z + dz));
        }
      }
  return best;
}

void coarsenView(const View& v, Grid& out, int team) {
  const int nc = coarserOf(v.n);
  out.n = nc;
  const std::size_t cells = cellsOf(nc);
  out.kind.assign(cells, Kind::kFixed);
  out.normal.assign(3 * cells, 0.0f);
  out.mirror.assign(cells, -1);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int X = 1; X <= nc; ++X)
    for (int Y = 1; Y <= nc; ++Y)
      for (int Z = 1; Z <= nc; ++Z) {
        const std::size_t i = out.cell(X, Y, Z);
        coarseCell(v, nc, X, Y, Z, out.kind[i], out.normal.data() + 3 * i);
      }
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int X = 1; X <= nc; ++X)
    for (int Y = 1; Y <= nc; ++Y)
      for (int Z = 1; Z <= nc; ++Z)
        if (out.at(X, Y, Z) == Kind::kCut) out.mirror[out.cell(X, Y, Z)] = findMirror(out, X, Y, Z);
}

// Which children a coarse cell of `kind` averages.
bool averages(Kind coarse, Kind child) {
  switch (coarse) {
    case Kind::kFlow: return child == Kind::kFlow;
    case Kind::kCut: return child == Kind::kFlow || child == Kind::kCut;
    default: return true;
  }
}

double pressureOf(const float* q, double gamma) {
  const double rho = q[0];
  return (double(q[4]) - 0.5 * (double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]) / rho) *
         (gamma - 1.0);
}
bool physical(const float* q, float gamma) { return q[0] > 0 && pressureOf(q, gamma) > 0; }
// A correction may take at most this share of a cell's density or pressure: the
// coarser grids' corrections are large in the start-up, and a cell near vacuum
// would stop the finer grid's smoother.
constexpr double kLargestFall = 0.5;
bool acceptable(const float* next, const float* now, float gamma) {
  return physical(next, gamma) && next[0] >= (1 - kLargestFall) * now[0] &&
         pressureOf(next, gamma) >= (1 - kLargestFall) * pressureOf(now, gamma);
}

// The split fluxes of a row of `side` cells, W at a time; the last group is padded
// with copies of the row's last cell.
template <int W>
ZPR_INLINE void splitRowOf(const float* row, int side, float* out, const GasConstants& gas) {
  using K = FluxKernel<W>;
  using S = Simd<W>;
  const typename K::Wide g = K::wideOf(gas);
  for (int z0 = 0; z0 < side; z0 += W) {
    typename S::F q[5];
    if (z0 + W <= side) {
      S::deinterleave5(row + C * z0, q);
    } else {
      float tail[C * W];
      for (int l = 0; l < W; ++l) std::memcpy(tail + C * l, row + C * std::min(z0 + l, side - 1), C * sizeof(float));
      S::deinterleave5(tail, q);
    }
    const typename K::Cell cell = K::cell(q, g);
    typename S::F f[kSplitSets][5];
    K::splits(cell, g, f);
    const int count = std::min(W, side - z0);
    for (int s = 0; s < kSplitSets; ++s) {
      float lanes[C * W];
      S::interleave5(f[s], lanes);
      std::memcpy(out + std::size_t(s) * C * side + C * z0, lanes, std::size_t(C) * count * sizeof(float));
    }
  }
}

// The split-flux bodies give the same bits at every width.
__attribute__((target("avx2"))) void splitRowAvx2(const float* row, int side, float* out, const GasConstants& gas) {
  splitRowOf<8>(row, side, out, gas);
}
void splitRowBase(const float* row, int side, float* out, const GasConstants& gas) {
  splitRowOf<4>(row, side, out, gas);
}
using SplitRow = void (*)(const float*, int, float*, const GasConstants&);

// The split rows a row's residual reads: its own, and its x and y neighbours'.
struct Rows {
  const float *here, *xLow, *xHigh, *yLow, *yHigh;
};

// r = ((in - out) along x + (in - out) along y) + (in - out) along z (+ p), for the
// row's cells 1 .. side - 2, in double; element j = 5 z + c of split set s lies at
// s * 5 side + j, so the loop runs over contiguous elements.
template <int Unused>
ZPR_INLINE void sumRowOf(const Rows& rows, const float* p, float* out, int side) {
  const std::size_t set = std::size_t(C) * side;
  const float *xPlusLow = rows.xLow, *xMinus = rows.here + set, *xPlus = rows.here, *xMinusHigh = rows.xHigh + set;
  const float *yPlusLow = rows.yLow + 2 * set, *yMinus = rows.here + 3 * set, *yPlus = rows.here + 2 * set,
              *yMinusHigh = rows.yHigh + 3 * set;
  const float *zPlus = rows.here + 4 * set, *zMinus = rows.here + 5 * set;
  for (std::size_t j = C; j < set - C; ++j) {
    const double x = (double(xPlusLow[j]) + double(xMinus[j])) - (double(xPlus[j]) + double(xMinusHigh[j]));
    const double y = (double(yPlusLow[j]) + double(yMinus[j])) - (double(yPlus[j]) + double(yMinusHigh[j]));
    const double z = (double(zPlus[j - C]) + double(zMinus[j])) - (double(zPlus[j]) + double(zMinus[j + C]));
    const double sum = (x + y) + z;
    out[j] = float(p ? sum + double(p[j]) : sum);
  }
}
__attribute__((target("avx2"))) void sumRowAvx2(const Rows& rows, const float* p, float* out, int side) {
  sumRowOf<8>(rows, p, out, side);
}
void sumRowBase(const Rows& rows, const float* p, float* out, int side) { sumRowOf<4>(rows, p, out, side); }

}  // namespace

int Finer::n() const { return grid ? grid->n : grid::kInteriorCells; }

Grid uniformGrid(int n, Kind inner) {
  Grid g;
  g.n = n;
  const std::size_t cells = cellsOf(n);
  g.kind.assign(cells, Kind::kFixed);
  g.normal.assign(3 * cells, 0.0f);
  g.mirror.assign(cells, -1);
  for (int x = 1; x <= n; ++x)
    for (int y = 1; y <= n; ++y)
      for (int z = 1; z <= n; ++z) g.kind[g.cell(x, y, z)] = inner;
  return g;
}

void coarsenFineLevel(const float* geometry, Grid& out, int team) {
  const Finer f{nullptr, geometry, false};
  coarsenView(View(f), out, team);
}
void coarsenCoarseLevel(bool ground, Grid& out, int team) {
  const Finer f{nullptr, nullptr, ground};
  coarsenView(View(f), out, team);
}
void coarsen(const Grid& finer, Grid& out, int team) {
  const Finer f{&finer, nullptr, false};
  coarsenView(View(f), out, team);
}

namespace {
// fn(X, Y, Z) for every cell of a grid, ghost layers included, x divided among the team.
template <class Fn>
void forEveryCell(const Grid& g, int team, Fn&& fn) {
  const int side = sideOf(g.n);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int X = 0; X < side; ++X)
    for (int Y = 0; Y < side; ++Y)
      for (int Z = 0; Z < side; ++Z) fn(X, Y, Z);
}
}  // namespace

void restrictState(const Finer& finer, const float* qf, const Grid& coarse, float* qc, int team) {
  const View v(finer);
  forEveryCell(coarse, team, [&](int X, int Y, int Z) {
    const Kind kind = coarse.at(X, Y, Z);
    double sum[C] = {}, all[C] = {};
    int count = 0, allCount = 0;
    forChildren(X, Y, Z, v.n, coarse.n, [&](int x, int y, int z, int, int, int) {
      const float* q = qf + C * cellOf(v.n, x, y, z);
      const bool take = averages(kind, v.kind(x, y, z));
      for (int c = 0; c < C; ++c) {
        all[c] += q[c];
        if (take) sum[c] += q[c];
      }
      ++allCount;
      count += take;
    });
    float* out = qc + C * coarse.cell(X, Y, Z);
    for (int c = 0; c < C; ++c) out[c] = count > 0 ? float(sum[c] / count) : float(all[c] / allCount);
  });
}

namespace {
// s = sum over the flow children of childResidual(flat finer cell, component), over 4.
template <class ChildResidual>
void sumResiduals(const Finer& finer, const Grid& coarse, float* s, int team, ChildResidual&& childResidual) {
  const View v(finer);
  forEveryCell(coarse, team, [&](int X, int Y, int Z) {
    double sum[C] = {};
    if (coarse.at(X, Y, Z) == Kind::kFlow)
      forChildren(X, Y, Z, v.n, coarse.n, [&](int x, int y, int z, int, int, int) {
        if (v.kind(x, y, z) != Kind::kFlow) return;
        const std::size_t i = C * cellOf(v.n, x, y, z);
        for (int c = 0; c < C; ++c) sum[c] += childResidual(i, c);
      });
    float* out = s + C * coarse.cell(X, Y, Z);
    for (int c = 0; c < C; ++c) out[c] = float(sum[c] * 0.25);
  });
}
}  // namespace

void restrictResidual(const Finer& finer, const float* r, const Grid& coarse, float* s, int team) {
  sumResiduals(finer, coarse, s, team, [r](std::size_t i, int c) { return double(r[i + c]); });
}

void restrictFaceResidual(const Finer& finer, const float* const faces[3], const Grid& coarse, float* s,
                          int team) {
  const std::size_t step[3] = {grid::kStateStrideX, grid::kStateStrideY, grid::kStateStrideZ};
  sumResiduals(finer, coarse, s, team, [faces, &step](std::size_t i, int c) {
    double r = 0;
    for (int a = 0; a < 3; ++a) r += double(faces[a][i + c]) - double(faces[a][i + step[a] + c]);
    return r;
  });
}

void reflect(const Grid& g, float* q, int team) {
  const int side = sideOf(g.n);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int x = 1; x < side - 1; ++x)
    for (int y = 1; y < side - 1; ++y)
      for (int z = 1; z < side - 1; ++z) {
        const std::size_t i = g.cell(x, y, z);
        if (g.kind[i] != Kind::kCut || g.mirror[i] < 0) continue;
        const float* m = q + C * std::size_t(g.mirror[i]);
        const float* n = g.normal.data() + 3 * i;
        const double rho = m[0];
        const double vel[3] = {m[1] / rho, m[2] / rho, m[3] / rho};
        const double d = (n[0] * vel[0] + n[1] * vel[1]) + n[2] * vel[2];
        float* out = q + C * i;
        out[0] = m[0];
        for (int a = 0; a < 3; ++a) out[1 + a] = float(rho * (vel[a] - 2.0 * d * n[a]));
        out[4] = m[4];
      }
}

void residual(const Grid& g, const float* q, const float* p, float* r, float* splits, const GasConstants& gas,
              int team) {
  const int side = sideOf(g.n);
  const std::size_t rowFloats = std::size_t(side) * kSplitFloats, planeFloats = rowFloats * side;
  const bool avx2 = bestIsa() != Isa::kBase;
  const SplitRow splitRow = avx2 ? splitRowAvx2 : splitRowBase;
  const auto sumRow = avx2 ? sumRowAvx2 : sumRowBase;
  // Each thread keeps the split fluxes of three x planes (x - 1, x, x + 1) in turn.
  team = std::max(1, std::min(team, side / 3));
  for (int x : {0, side - 1}) std::fill(r + C * g.cell(x, 0, 0), r + C * g.cell(x + 1, 0, 0), 0.0f);
#pragma omp parallel num_threads(team) if (team > 1)
  {
    const int t = omp_get_thread_num(), n = omp_get_num_threads();
    float* planes = splits + std::size_t(t) * 3 * planeFloats;
    auto plane = [&](int x) { return planes + std::size_t(x % 3) * planeFloats; };
    auto splitPlane = [&](int x) {
      for (int y = 0; y < side; ++y) splitRow(q + C * g.cell(x, y, 0), side, plane(x) + y * rowFloats, gas);
    };
    const Range xs = share(1, side - 2, t, n);
    if (xs.first <= xs.last) {
      splitPlane(xs.first - 1);
      splitPlane(xs.first);
    }
    for (int x = xs.first; x <= xs.last; ++x) {
      splitPlane(x + 1);
      for (int y = 0; y < side; ++y) {
        float* out = r + C * g.cell(x, y, 0);
        if (y == 0 || y == side - 1) {
          std::fill(out, out + C * side, 0.0f);
          continue;
        }
        const float* here = plane(x) + y * rowFloats;
        const Rows rows{here, plane(x - 1) + y * rowFloats, plane(x + 1) + y * rowFloats, here - rowFloats,
                        here + rowFloats};
        sumRow(rows, p ? p + C * g.cell(x, y, 0) : nullptr, out, side);
        // Only flow cells carry a residual.
        for (int z = 0; z < side; ++z)
          if (z == 0 || z == side - 1 || g.at(x, y, z) != Kind::kFlow) std::fill(out + C * z, out + C * (z + 1), 0.0f);
      }
    }
  }
}

void prolong(const Grid& coarse, const float* qc, const float* qcRestricted, const Finer& finer, float* qf,
             bool trilinear, float gamma, int team) {
  const View v(finer);
  const int nf = v.n;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int x = 1; x <= nf; ++x)
    for (int y = 1; y <= nf; ++y)
      for (int z = 1; z <= nf; ++z) {
        const int X = (x + 1) / 2, Y = (y + 1) / 2, Z = (z + 1) / 2;
        if (v.kind(x, y, z) != Kind::kFlow || coarse.at(X, Y, Z) != Kind::kFlow) continue;
        double delta[C] = {};
        if (trilinear) {
          // The parent (weight 3/4 per axis) and its neighbour on the child's side (1/4).
          const int nb[3] = {(x & 1) ? X - 1 : X + 1, (y & 1) ? Y - 1 : Y + 1, (z & 1) ? Z - 1 : Z + 1};
          double weights = 0;
          for (int corner = 0; corner < 8; ++corner) {
            const int cx = corner & 4 ? nb[0] : X, cy = corner & 2 ? nb[1] : Y, cz = corner & 1 ? nb[2] : Z;
            if (coarse.at(cx, cy, cz) != Kind::kFlow) continue;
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
        float* q = qf + C * cellOf(nf, x, y, z);
        float next[C];
        for (int c = 0; c < C; ++c) next[c] = float(double(q[c]) + delta[c]);
        if (acceptable(next, q, gamma)) std::memcpy(q, next, sizeof next);
      }
}

void smooth(const Grid& g, float* q, const float* p, const Smoother& s, float* start, float* r, float* splits,
            const GasConstants& gas, int team) {
  const std::size_t floats = C * cellsOf(g.n);
  std::memcpy(start, q, floats * sizeof(float));
  const int side = sideOf(g.n);
  for (int k = 0; k < s.stages; ++k) {
    residual(g, q, p, r, splits, gas, team);
    const float coefficient = s.coefficients[k];
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int x = 1; x < side - 1; ++x)
      for (int y = 1; y < side - 1; ++y)
        for (int z = 1; z < side - 1; ++z) {
          const std::size_t i = g.cell(x, y, z);
          if (g.kind[i] != Kind::kFlow) continue;
          const float* q0 = start + C * i;
          const double step = double(coefficient * localStep(q0, gas.gamma, gas.c2, s.cfl));
          float next[C];
          for (int c = 0; c < C; ++c) next[c] = float(double(q0[c]) + step * double(r[C * i + c]));
          if (physical(next, gas.gamma)) std::memcpy(q + C * i, next, sizeof next);
        }
    reflect(g, q, team);
  }
}

}  // namespace zpr::solver::mg
