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
constexpr int kSweepPlanes = 4;  // of split fluxes a thread

using steady::GridView;

void coarsenView(const GridView& v, Grid& out, int team) {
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
        // Most cells' children are all of one kind other than cut: that is their kind.
        if (v.kind && 2 * X <= v.n && 2 * Y <= v.n && 2 * Z <= v.n) {
          const Kind* first = v.kind + v.cell(2 * X - 1, 2 * Y - 1, 2 * Z - 1);
          const std::size_t sy = std::size_t(sideOf(v.n)), sx = sy * sy;
          std::uint16_t pairs[4];
          std::memcpy(&pairs[0], first, 2);
          std::memcpy(&pairs[1], first + sy, 2);
          std::memcpy(&pairs[2], first + sx, 2);
          std::memcpy(&pairs[3], first + sx + sy, 2);
          const Kind k = first[0];
          if (pairs[0] == pairs[1] && pairs[1] == pairs[2] && pairs[2] == pairs[3] && first[1] == k &&
              k != Kind::kCut) {
            out.kind[i] = k;
            continue;
          }
        }
        // Then, flow beside fixed children: their kind follows from the counts alone
        // (coarseCell's rule, normal zero).
        int flow = 0, solid = 0, cut = 0;
        steady::forChildren(X, Y, Z, v.n, nc, [&](int x, int y, int z, int, int, int) {
          const Kind k = v.at(x, y, z);
          flow += k == Kind::kFlow;
          solid += k == Kind::kSolid;
          cut += k == Kind::kCut;
        });
        if (cut == 0 && (solid == 0 || flow == 0))
          out.kind[i] = flow > 0 ? Kind::kFlow : (solid > 0 ? Kind::kSolid : Kind::kFixed);
        else
          steady::coarseCell(v, nc, X, Y, Z, out.kind[i], out.normal.data() + 3 * i);
      }
  const GridView g = out.view();
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int X = 1; X <= nc; ++X)
    for (int Y = 1; Y <= nc; ++Y)
      for (int Z = 1; Z <= nc; ++Z)
        if (out.at(X, Y, Z) == Kind::kCut) out.mirror[out.cell(X, Y, Z)] = steady::mirrorOf(g, X, Y, Z);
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
      float* to = out + std::size_t(s) * C * side + C * z0;
      if (count == W) {
        S::interleave5(f[s], to);
        continue;
      }
      float lanes[C * W];
      S::interleave5(f[s], lanes);
      std::memcpy(to, lanes, std::size_t(C) * count * sizeof(float));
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
// s * 5 side + j, so the loop runs over contiguous elements, W at a time with the
// arithmetic of steady::residualComponent lane by lane, the rest through it.
template <int W, bool Forced>
ZPR_INLINE void sumRowWith(const Rows& rows, const float* p, float* out, int side) {
  using S = Simd<W>;
  using D = typename S::D;
  const std::size_t set = std::size_t(C) * side;
  const float *xPlusLow = rows.xLow, *xMinus = rows.here + set, *xPlus = rows.here, *xMinusHigh = rows.xHigh + set;
  const float *yPlusLow = rows.yLow + 2 * set, *yMinus = rows.here + 3 * set, *yPlus = rows.here + 2 * set,
              *yMinusHigh = rows.yHigh + 3 * set;
  const float *zPlus = rows.here + 4 * set, *zMinus = rows.here + 5 * set;
  const auto at = [](const float* a, std::size_t j) { return S::wide(S::load(a + j)); };
  std::size_t j = C;
  for (; j + W <= set - C; j += W) {
    const D x = (at(xPlusLow, j) + at(xMinus, j)) - (at(xPlus, j) + at(xMinusHigh, j));
    const D y = (at(yPlusLow, j) + at(yMinus, j)) - (at(yPlus, j) + at(yMinusHigh, j));
    const D z = (at(zPlus, j - C) + at(zMinus, j)) - (at(zPlus, j) + at(zMinus, j + C));
    D sum = (x + y) + z;
    if constexpr (Forced) sum = sum + at(p, j);
    S::store(out + j, S::narrow(sum));
  }
  for (; j < set - C; ++j) {
    const steady::SplitsAround f{xPlusLow[j], xMinus[j], xPlus[j], xMinusHigh[j], yPlusLow[j], yMinus[j],
                                 yPlus[j],    yMinusHigh[j], zPlus[j - C], zMinus[j], zPlus[j], zMinus[j + C]};
    out[j] = steady::residualComponent(f, Forced ? p + j : nullptr);
  }
}
template <int W>
ZPR_INLINE void sumRowOf(const Rows& rows, const float* p, float* out, int side) {
  if (p)
    sumRowWith<W, true>(rows, p, out, side);
  else
    sumRowWith<W, false>(rows, p, out, side);
}
__attribute__((target("avx2"))) void sumRowAvx2(const Rows& rows, const float* p, float* out, int side) {
  sumRowOf<8>(rows, p, out, side);
}
void sumRowBase(const Rows& rows, const float* p, float* out, int side) { sumRowOf<4>(rows, p, out, side); }

// The smoother's stage on `count` cells of a row: kinds, state, starting state and
// residual from the row's first cell on (steady::smoothCell), W cells at a time with
// its arithmetic lane by lane, the rest through it. A lane it does not update is
// stored back as it was read (no other thread writes the row, and the reflection
// follows the stage).
struct Stage {
  float coefficient, gamma, c2, cfl;
};
template <int W>
ZPR_INLINE void smoothRowOf(const Kind* kind, float* q, const float* start, const float* r, int count,
                            const Stage& st) {
  using S = Simd<W>;
  using F = typename S::F;
  using D = typename S::D;
  using M = typename S::M;
  const auto abs = [](F x) { return F(M(x) & 0x7fffffff); };
  int l = 0;
  for (; l + W <= count; l += W) {
    const std::size_t i = l;
    F q0[C], dq[C], now[C], next[C];
    S::deinterleave5(start + C * i, q0);
    S::deinterleave5(r + C * i, dq);
    S::deinterleave5(q + C * i, now);
    // steady::localStep
    const F rho = q0[0], inv = 1.0f / rho;
    const F u = q0[1] * inv, w1 = q0[2] * inv, w2 = q0[3] * inv;
    const F p = (q0[4] - 0.5f * rho * ((u * u + w1 * w1) + w2 * w2)) * st.c2;
    const F a = S::sqrt(st.gamma * p * inv);
    const F dt = st.cfl / ((abs(u) + abs(w1) + abs(w2)) + 3.0f * a);
    const D step = S::wide(st.coefficient * dt);
    for (int c = 0; c < C; ++c) next[c] = S::narrow(S::wide(q0[c]) + step * S::wide(dq[c]));
    // steady::physical
    const D nrho = S::wide(next[0]), m1 = S::wide(next[1]), m2 = S::wide(next[2]), m3 = S::wide(next[3]);
    const D pressure = (S::wide(next[4]) - 0.5 * ((m1 * m1 + m2 * m2) + m3 * m3) / nrho) * (double(st.gamma) - 1.0);
    M flow;
    for (int k = 0; k < W; ++k) flow[k] = kind[i + k] == Kind::kFlow ? -1 : 0;
    const M ok = flow & M(next[0] > 0.0f) & __builtin_convertvector(pressure > 0.0, M);
    for (int c = 0; c < C; ++c) next[c] = S::select(ok, next[c], now[c]);
    S::interleave5(next, q + C * i);
  }
  for (; l < count; ++l)
    if (kind[l] == Kind::kFlow)
      steady::stageCell(q + C * l, start + C * l, r + C * l, st.coefficient, st.gamma, st.c2, st.cfl);
}
__attribute__((target("avx2"))) void smoothRowAvx2(const Kind* kind, float* q, const float* start, const float* r,
                                                   int count, const Stage& st) {
  smoothRowOf<8>(kind, q, start, r, count, st);
}
void smoothRowBase(const Kind* kind, float* q, const float* start, const float* r, int count, const Stage& st) {
  smoothRowOf<4>(kind, q, start, r, count, st);
}

// The residual's rows. Each thread sweeps its share of the x planes, keeping the split
// fluxes of three planes (x - 1, x, x + 1) in turn, and hands each interior row's
// residual, at(t, x, y) (cells 0 .. side - 1; those of cells 0 and side - 1 left
// as they were), to row(t, x, y). InPlace: row may change the state of its row; each
// thread then splits the planes it shares with its neighbours before any thread
// changes one (a fourth plane holds x = last + 1).
template <bool InPlace, class At, class Row>
void sweepResidual(const Grid& g, const float* q, const float* p, float* splits, const GasConstants& gas, int team,
                   At&& at, Row&& row) {
  const int side = sideOf(g.n);
  const std::size_t rowFloats = std::size_t(side) * kSplitFloats, planeFloats = rowFloats * side;
  const bool avx2 = bestIsa() != Isa::kBase;
  const SplitRow splitRow = avx2 ? splitRowAvx2 : splitRowBase;
  const auto sumRow = avx2 ? sumRowAvx2 : sumRowBase;
  team = std::max(1, std::min(team, side / 3));
#pragma omp parallel num_threads(team) if (team > 1)
  {
    const int t = omp_get_thread_num(), n = omp_get_num_threads();
    const Range xs = share(1, side - 2, t, n);
    const bool shared = InPlace && n > 1;
    float* planes = splits + std::size_t(t) * kSweepPlanes * planeFloats;
    auto plane = [&](int x) {
      return planes + std::size_t(shared && x == xs.last + 1 ? 3 : x % 3) * planeFloats;
    };
    auto splitPlane = [&](int x) {
      for (int y = 0; y < side; ++y) splitRow(q + C * g.cell(x, y, 0), side, plane(x) + y * rowFloats, gas);
    };
    if (xs.first <= xs.last) {
      splitPlane(xs.first - 1);
      splitPlane(xs.first);
      if (shared) splitPlane(xs.last + 1);
    }
    if (shared) {
#pragma omp barrier
    }
    for (int x = xs.first; x <= xs.last; ++x) {
      if (!shared || x < xs.last) splitPlane(x + 1);
      for (int y = 1; y < side - 1; ++y) {
        const float* here = plane(x) + y * rowFloats;
        const Rows rows{here, plane(x - 1) + y * rowFloats, plane(x + 1) + y * rowFloats, here - rowFloats,
                        here + rowFloats};
        sumRow(rows, p ? p + C * g.cell(x, y, 0) : nullptr, at(t, x, y), side);
        row(t, x, y);
      }
    }
  }
}

}  // namespace

int Finer::n() const { return grid ? grid->n : grid::kInteriorCells; }
GridView Finer::view() const {
  if (grid) return grid->view();
  GridView v;
  v.n = grid::kInteriorCells;
  v.kind = kinds;
  v.geometry = geometry;
  v.ground = ground;
  return v;
}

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
  coarsenView(Finer{nullptr, geometry, false}.view(), out, team);
}
void coarsenFineLevel(const float* geometry, const Kind* kinds, Grid& out, int team) {
  coarsenView(Finer{nullptr, geometry, false, kinds}.view(), out, team);
}
void fineLevelKinds(const float* geometry, std::vector<Kind>& out, int team) {
  const GridView v = Finer{nullptr, geometry, false}.view();
  const int side = sideOf(v.n);
  out.resize(cellsOf(v.n));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y)
      for (int z = 0; z < side; ++z) out[v.cell(x, y, z)] = v.at(x, y, z);
}
void coarsenCoarseLevel(bool ground, Grid& out, int team) {
  coarsenView(Finer{nullptr, nullptr, ground}.view(), out, team);
}
void coarsen(const Grid& finer, Grid& out, int team) { coarsenView(finer.view(), out, team); }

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
  const GridView v = finer.view(), c = coarse.view();
  forEveryCell(coarse, team, [&](int X, int Y, int Z) { steady::restrictStateCell(v, qf, c, X, Y, Z, qc); });
}

namespace {
// s = sum over the flow children of childResidual(flat finer cell, component), over 4.
template <class ChildResidual>
void sumResiduals(const Finer& finer, const Grid& coarse, float* s, int team, ChildResidual&& childResidual) {
  const GridView v = finer.view(), c = coarse.view();
  forEveryCell(coarse, team,
               [&](int X, int Y, int Z) { steady::restrictResidualCell(v, c, X, Y, Z, s, childResidual); });
}
}  // namespace

void restrictResidual(const Finer& finer, const float* r, const Grid& coarse, float* s, int team) {
  sumResiduals(finer, coarse, s, team, [r](std::size_t i, int c) { return double(r[i + c]); });
}

void reflect(const Grid& g, float* q, int team) {
  const int side = sideOf(g.n);
  const GridView v = g.view();
  static_assert(sizeof(Kind) == 1);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int x = 1; x < side - 1; ++x)
    for (int y = 1; y < side - 1; ++y) {
      // Cut cells are few: find them a row at a time.
      const Kind* row = g.kind.data() + g.cell(x, y, 0);
      const Kind* end = row + side - 1;
      for (const Kind* k = row + 1; k < end; ++k) {
        k = static_cast<const Kind*>(std::memchr(k, int(Kind::kCut), std::size_t(end - k)));
        if (!k) break;
        steady::reflectCell(v, std::size_t(k - g.kind.data()), q);
      }
    }
}

void residual(const Grid& g, const float* q, const float* p, float* r, float* splits, const GasConstants& gas,
              int team) {
  const int side = sideOf(g.n);
  for (int x : {0, side - 1}) std::fill(r + C * g.cell(x, 0, 0), r + C * g.cell(x + 1, 0, 0), 0.0f);
  for (int x = 1; x < side - 1; ++x)
    for (int y : {0, side - 1}) std::fill(r + C * g.cell(x, y, 0), r + C * g.cell(x, y + 1, 0), 0.0f);
  const auto at = [&](int, int x, int y) { return r + C * g.cell(x, y, 0); };
  sweepResidual<false>(g, q, p, splits, gas, team, at, [&](int, int x, int y) {
    // Only flow cells carry a residual.
    float* out = at(0, x, y);
    for (int z = 0; z < side; ++z)
      if (z == 0 || z == side - 1 || g.at(x, y, z) != Kind::kFlow) std::fill(out + C * z, out + C * (z + 1), 0.0f);
  });
}

void subtractResidual(const Grid& g, const float* q, float* s, float* rows, float* splits, const GasConstants& gas,
                      int team) {
  const int side = sideOf(g.n);
  // The cells without a residual take s - 0 as a subtraction of the whole array would.
  const auto none = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) s[i] = s[i] - 0.0f;
  };
  for (int x : {0, side - 1}) none(C * g.cell(x, 0, 0), C * g.cell(x + 1, 0, 0));
  for (int x = 1; x < side - 1; ++x)
    for (int y : {0, side - 1}) none(C * g.cell(x, y, 0), C * g.cell(x, y + 1, 0));
  const auto at = [&](int t, int, int) { return rows + std::size_t(t) * C * side; };
  sweepResidual<false>(g, q, nullptr, splits, gas, team, at, [&](int t, int x, int y) {
    const float* r = at(t, x, y);
    float* out = s + C * g.cell(x, y, 0);
    for (int z = 0; z < side; ++z) {
      const bool carries = z != 0 && z != side - 1 && g.at(x, y, z) == Kind::kFlow;
      for (int c = 0; c < C; ++c) out[C * z + c] = out[C * z + c] - (carries ? r[C * z + c] : 0.0f);
    }
  });
}

void prolong(const Grid& coarse, const float* qc, const float* qcRestricted, const Finer& finer, float* qf,
             bool trilinear, float gamma, int team) {
  const GridView v = finer.view(), c = coarse.view();
  const int nf = v.n;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int x = 1; x <= nf; ++x)
    for (int y = 1; y <= nf; ++y)
      for (int z = 1; z <= nf; ++z) steady::prolongCell(c, qc, qcRestricted, v, qf, trilinear, gamma, x, y, z);
}

void smooth(const Grid& g, float* q, const float* p, const Smoother& s, float* start, float* r, float* splits,
            const GasConstants& gas, int team) {
  const int side = sideOf(g.n);
  const auto smoothRow = bestIsa() != Isa::kBase ? smoothRowAvx2 : smoothRowBase;
  for (int k = 0; k < s.stages; ++k) {
    // Each row's residual goes straight into its update, through a row of r a thread.
    const Stage st{s.coefficients[k], gas.gamma, gas.c2, s.cfl};
    const auto at = [&](int t, int, int) { return r + std::size_t(t) * C * side; };
    sweepResidual<true>(g, q, p, splits, gas, team, at, [&](int t, int x, int y) {
      const std::size_t first = g.cell(x, y, 1);
      // The starting state of the interior rows (all the update reads), taken by the
      // first stage just before it changes the row.
      if (k == 0) std::memcpy(start + C * first, q + C * first, std::size_t(C) * (side - 2) * sizeof(float));
      smoothRow(g.kind.data() + first, q + C * first, start + C * first, at(t, x, y) + C, side - 2, st);
    });
    reflect(g, q, team);
  }
}

}  // namespace zpr::solver::mg
