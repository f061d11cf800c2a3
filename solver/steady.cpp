// The steady mode's cycle (solver/steady.h).
//
// A stage runs in two passes with a barrier between them, each divided over x:
// 1. Face fluxes: every face flux of the level into FluxX, FluxY and FluxZ (the low
//    faces of cells 1..251 on every axis), with the split-flux bodies of the level
//    step; each cell's quantities are formed once, the positive split fluxes of the
//    plane and the row below are kept in the thread's rows.
// 2. Update: every interior cell from its six faces, its starting state and its step.
// Neither pass reads what the other writes in the same pass, so any division of the
// work gives the same bits.
#include "solver/steady.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/grid.h"
#include "common/huge_pages.h"
#include "common/steady_cells.h"
#include "solver/flux.h"
#include "solver/local_step.h"
#include "solver/multigrid.h"
#include "solver/row_lanes.h"
#include "solver/simd.h"

namespace zpr::solver {
namespace {

using grid::kCells;
using grid::kCoarseBlockBase;
using grid::kLastInterior;
using grid::kStateComponents;
using grid::stateIndex;

constexpr int kRowLanes = 256;  // z = 0 .. 255 (252 cells, then padding)
constexpr std::size_t kRowSet = std::size_t(kStateComponents) * kRowLanes;
constexpr int kLastFace = grid::kHighGhost;  // low faces 1 .. 251 on every axis
// A thread's rows: F+ along x of the plane below (rows 1 .. 251), F+ along y of the
// row below, and the quantities of the row's cells.
constexpr std::size_t kThreadRows =
    std::size_t(kLastFace + 1) * kRowSet + std::size_t(FluxKernel<4>::kQuantities) * kRowLanes;

// Per level (fine, coarse) of the tunnel: its coarser grids.
struct Hierarchy {
  mg::Grid grids[kMaxCoarseGrids];
  std::vector<mg::Kind> kinds;  // the level's own (the fine level only)
  // The coarse level's grids follow from the ground alone: the ground and the number
  // of grids they were made for (0: none made).
  bool ground = false;
  int made = 0;
};

// One level's coarser grids' states, restricted states and forcings.
constexpr std::size_t poolFloats() {
  std::size_t floats = 0;
  for (int k = 0, n = kLastInterior; k < kMaxCoarseGrids; ++k) {
    n = mg::coarserOf(n);
    const std::size_t side = std::size_t(mg::sideOf(n));
    floats += 3 * std::size_t(kStateComponents) * side * side * side;
  }
  return floats;
}
static_assert(2 * poolFloats() <= grid::kStateFloats, "both levels' coarser grids exceed a state array");

struct Buffers {
  HugeFloats fine0, coarse0;
  std::vector<float> rows;
  Hierarchy levels[2];
};
Buffers& buffers() {
  static Buffers b;
  return b;
}

struct Pass {
  float* state;
  const float* start;  // the cycle's starting state
  const float* geometry;  // fine level: flags for the norm; coarse: null
  float* faces[3];
  GasConstants gas;
  float gamma;
  float coefficient;
  float cfl;
  bool localSteps;
  bool coarse, ground;
  float smoothing;  // implicit residual smoothing's epsilon, 0 for none
};

// Sums of squared changes of density and energy, and the cells counted, per x plane
// (summed in plane order afterwards, so that the figures do not depend on the team).
using Norm = steady::ChangeSums;

template <int W>
struct SteadyKernel {
  using S = Simd<W>;
  using K = FluxKernel<W>;
  using F = typename S::F;
  using D = typename S::D;
  using Wide = typename K::Wide;
  static constexpr int kChunks = kRowLanes / W;

  ZPR_INLINE static void put(float* set, int comp, int z, F v) { S::store(set + comp * kRowLanes + z, v); }
  ZPR_INLINE static F lane(const float* set, int comp, int z) { return S::load(set + comp * kRowLanes + z); }

  ZPR_INLINE static typename K::Cell cellAt(const float* state, int x, int y, int z0, const Wide& g) {
    F q[5];
    loadRowCells<W>(state + stateIndex(x, y, 0), z0, q);
    return K::cell(q, g);
  }

  // W face fluxes of cells z0 .. z0 + W - 1 into a flux array's row, interleaved; the
  // lanes past the row's last cell are not written.
  ZPR_INLINE static void storeFaces(float* row, int z0, const F f[5]) {
    if (z0 + W <= kCells) {
      S::interleave5(f, row + kStateComponents * z0);
    } else {
      float tail[kStateComponents * W];
      S::interleave5(f, tail);
      std::copy(tail, tail + kStateComponents * (kCells - z0), row + kStateComponents * z0);
    }
  }

  // A row's cell quantities first, then one pass per axis: each pass is short
  // enough for the processor to overlap its chunks.
  ZPR_INLINE static void cellPass(const float* state, int x, int y, float* quantities, const Wide& g) {
    for (int k = 0; k < kChunks; ++k) K::store(quantities, kRowLanes, k * W, cellAt(state, x, y, k * W, g));
  }

  // The faces below the row (x, y) along Axis: low side `below` (F+ of the cell
  // below, replaced by this row's F+), high side this row. Axis 2 shifts lanes.
  template <int Axis>
  ZPR_INLINE static void axisPass(const float* quantities, float* below, float* out, const Wide& g) {
    F carry[5] = {};
    for (int k = 0; k < kChunks; ++k) {
      const int z0 = k * W;
      const auto cell = K::load(quantities, kRowLanes, z0, g);
      F plus[5], minus[5], face[5];
      K::template split<Axis, Part::kPlus>(cell, g, plus);
      K::template split<Axis, Part::kMinus>(cell, g, minus);
      for (int c = 0; c < 5; ++c) {
        if constexpr (Axis == 2) {
          face[c] = lower(carry[c], plus[c], std::make_integer_sequence<int, W>{}) + minus[c];
          carry[c] = plus[c];
        } else {
          face[c] = lane(below, c, z0) + minus[c];
          put(below, c, z0, plus[c]);
        }
      }
      storeFaces(out, z0, face);
    }
  }

  template <int Axis>
  ZPR_INLINE static void plusPass(const float* quantities, float* out, const Wide& g) {
    for (int k = 0; k < kChunks; ++k) {
      F plus[5];
      K::template split<Axis, Part::kPlus>(K::load(quantities, kRowLanes, k * W, g), g, plus);
      for (int c = 0; c < 5; ++c) put(out, c, k * W, plus[c]);
    }
  }

  ZPR_INLINE static void faces(const Pass& p, Range xs, float* rows) {
    const Wide g = K::wideOf(p.gas);
    float* const plusY = rows + std::size_t(kLastFace) * kRowSet;
    float* const quantities = plusY + kRowSet;
    auto plusX = [rows](int y) { return rows + std::size_t(y - 1) * kRowSet; };
    for (int y = 1; y <= kLastFace; ++y) {
      cellPass(p.state, xs.first - 1, y, quantities, g);
      plusPass<0>(quantities, plusX(y), g);
    }
    for (int x = xs.first; x <= xs.last; ++x) {
      cellPass(p.state, x, 0, quantities, g);
      plusPass<1>(quantities, plusY, g);
      for (int y = 1; y <= kLastFace; ++y) {
        cellPass(p.state, x, y, quantities, g);
        const std::size_t row = stateIndex(x, y, 0);
        axisPass<0>(quantities, plusX(y), p.faces[0] + row, g);
        axisPass<1>(quantities, plusY, p.faces[1] + row, g);
        axisPass<2>(quantities, nullptr, p.faces[2] + row, g);
      }
    }
  }
};

// Cells whose state the next stage's boundary step or coupling overwrites: fine wall
// cells, the coarse block and (ground on) the coarse cells below the plane.
bool overwritten(const Pass& p, int x, int y, int z) {
  if (p.coarse) return steady::coarseOverwritten(x, y, z, p.ground);
  return steady::fineOverwritten(p.geometry[grid::geometryIndex(x, y, z, grid::kFlag)]);
}

// The cells the residual figures count: the others, less the fine solid cells.
bool counted(const Pass& p, int x, int y, int z) {
  if (p.coarse) return !steady::coarseOverwritten(x, y, z, p.ground);
  return steady::fineCounted(p.geometry[grid::geometryIndex(x, y, z, grid::kFlag)]);
}

using steady::addChange;

// Q = Q0 + (coefficient dt) ((FX(x) - FX(x+1)) + (FY(y) - FY(y+1)) + (FZ(z) - FZ(z+1))),
// the sum in double until the product is rounded, as the time step forms it.
void update(const Pass& p, Range xs, Norm* norm) {
  const float c2 = p.gas.c2;
  for (int x = xs.first; x <= xs.last; ++x)
    for (int y = 1; y <= kLastInterior; ++y) {
      const std::size_t row = stateIndex(x, y, 0);
      const float* fx = p.faces[0] + row;
      const float* fxHigh = p.faces[0] + stateIndex(x + 1, y, 0);
      const float* fy = p.faces[1] + row;
      const float* fyHigh = p.faces[1] + stateIndex(x, y + 1, 0);
      const float* fz = p.faces[2] + row;
      const float* q0 = p.start + row;
      float* q = p.state + row;
      for (int z = 1; z <= kLastInterior; ++z) {
        const std::size_t i = std::size_t(z) * kStateComponents, j = i + kStateComponents;
        const float dt = p.localSteps ? localStep(q0 + i, p.gamma, c2, p.cfl) : p.cfl;
        const double step = double(p.coefficient * dt);
        for (int c = 0; c < kStateComponents; ++c) {
          const float dx = fx[i + c] - fxHigh[i + c], dy = fy[i + c] - fyHigh[i + c], dz = fz[i + c] - fz[j + c];
          q[i + c] = steady::stageValue(q0[i + c], steady::residualOf(dx, dy, dz), step);
        }
        if (norm && counted(p, x, y, z)) addChange(norm[x], q + i, q0 + i);
      }
    }
}

// The coarse block cells X in xs (1..50) as the means of their 125 fine cells, each
// sum in single precision, fine x outermost, then y, then z.
void restrictBlock(float* coarse, const float* fine, Range xs) {
  for (int X = xs.first; X <= xs.last; ++X)
    for (int Y = 1; Y <= grid::kBlockCells; ++Y)
      for (int Z = 1; Z <= grid::kBlockCells; ++Z) {
        float sum[kStateComponents] = {};
        for (int i = grid::kRatio * X - 4; i <= grid::kRatio * X; ++i)
          for (int j = grid::kRatio * Y - 4; j <= grid::kRatio * Y; ++j)
            for (int k = grid::kRatio * Z - 4; k <= grid::kRatio * Z; ++k)
              for (int c = 0; c < kStateComponents; ++c) sum[c] = sum[c] + fine[stateIndex(i, j, k, c)];
        float* out = coarse + stateIndex(kCoarseBlockBase + X, kCoarseBlockBase + Y, kCoarseBlockBase + Z);
        for (int c = 0; c < kStateComponents; ++c) out[c] = sum[c] * 0.008f;  // 1/125 in single precision
      }
}

__attribute__((target("avx512f"))) void facesAvx512(const Pass& p, Range xs, float* rows) {
  SteadyKernel<16>::faces(p, xs, rows);
}
__attribute__((target("avx2"))) void facesAvx2(const Pass& p, Range xs, float* rows) {
  SteadyKernel<8>::faces(p, xs, rows);
}
void facesBase(const Pass& p, Range xs, float* rows) { SteadyKernel<4>::faces(p, xs, rows); }

void faces(Isa isa, const Pass& p, Range xs, float* rows) {
  switch (isa) {
    case Isa::kAvx512: return facesAvx512(p, xs, rows);
    case Isa::kAvx2: return facesAvx2(p, xs, rows);
    case Isa::kBase: return facesBase(p, xs, rows);
  }
}

// With residual smoothing: each cell's dt (R) into FluxZ (its z faces are read
// before they are overwritten), zero in the overwritten cells, so that their
// residuals do not spread into the flow.
void stepResiduals(const Pass& p, Range xs) {
  for (int x = xs.first; x <= xs.last; ++x)
    for (int y = 1; y <= kLastInterior; ++y) {
      const std::size_t row = stateIndex(x, y, 0);
      const float* fx = p.faces[0] + row;
      const float* fxHigh = p.faces[0] + stateIndex(x + 1, y, 0);
      const float* fy = p.faces[1] + row;
      const float* fyHigh = p.faces[1] + stateIndex(x, y + 1, 0);
      float* fz = p.faces[2] + row;
      const float* q0 = p.start + row;
      for (int z = 1; z <= kLastInterior; ++z) {
        const std::size_t i = std::size_t(z) * kStateComponents, j = i + kStateComponents;
        const bool keep = !overwritten(p, x, y, z);
        const double dt = p.localSteps ? localStep(q0 + i, p.gamma, p.gas.c2, p.cfl) : p.cfl;
        for (int c = 0; c < kStateComponents; ++c) {
          const float dx = fx[i + c] - fxHigh[i + c], dy = fy[i + c] - fyHigh[i + c], dz = fz[i + c] - fz[j + c];
          fz[i + c] = keep ? float(((double(dx) + double(dy)) + double(dz)) * dt) : 0.0f;
        }
      }
    }
}

// The constant-coefficient tridiagonal system (1 + 2e) r'(i) - e (r'(i-1) + r'(i+1))
// = r(i), i = 1..250, r' = 0 beyond the ends: the elimination's reciprocal pivots.
struct Smoother {
  float pivot[kLastInterior + 1], upper[kLastInterior + 1];
  explicit Smoother(float e) {
    double previous = 0;
    for (int i = 1; i <= kLastInterior; ++i) {
      const double inv = 1.0 / ((1.0 + 2.0 * e) - e * previous);
      pivot[i] = float(inv);
      previous = e * inv;
      upper[i] = float(previous);
    }
  }
  // Solves along one line of 250 elements `stride` floats apart, each `width`
  // contiguous floats, in place.
  void solve(float* first, std::size_t stride, std::size_t width, float e) const {
    float* line = first;
    for (std::size_t k = 0; k < width; ++k) line[k] = line[k] * pivot[1];
    for (int i = 2; i <= kLastInterior; ++i) {
      float* cur = first + std::size_t(i - 1) * stride;
      const float* prev = cur - stride;
      for (std::size_t k = 0; k < width; ++k) cur[k] = (cur[k] + e * prev[k]) * pivot[i];
    }
    for (int i = kLastInterior - 1; i >= 1; --i) {
      float* cur = first + std::size_t(i - 1) * stride;
      const float* next = cur + stride;
      for (std::size_t k = 0; k < width; ++k) cur[k] = cur[k] + upper[i] * next[k];
    }
  }
};

// Smooths the stepped residuals in FluxZ along z, y (thread's x planes) and x (its
// y rows), one direction after the other.
void smoothResiduals(const Pass& p, int t, int n) {
  const Smoother sm(p.smoothing);
  const float e = p.smoothing;
  float* r = p.faces[2];
  constexpr std::size_t kCell = kStateComponents;
  const Range xs = share(1, kLastInterior, t, n);
  for (int x = xs.first; x <= xs.last; ++x) {
    for (int y = 1; y <= kLastInterior; ++y) sm.solve(r + stateIndex(x, y, 1), kCell, kCell, e);
    sm.solve(r + stateIndex(x, 1, 1), grid::kStateStrideY, kCell * kLastInterior, e);
  }
#pragma omp barrier
  const Range ys = share(1, kLastInterior, t, n);
  for (int y = ys.first; y <= ys.last; ++y) sm.solve(r + stateIndex(1, y, 1), grid::kStateStrideX, kCell * kLastInterior, e);
}

// Q = Q0 + coefficient R' from the smoothed stepped residuals.
void smoothedUpdate(const Pass& p, Range xs, Norm* norm) {
  for (int x = xs.first; x <= xs.last; ++x)
    for (int y = 1; y <= kLastInterior; ++y) {
      const std::size_t row = stateIndex(x, y, 0);
      const float* r = p.faces[2] + row;
      const float* q0 = p.start + row;
      float* q = p.state + row;
      for (int z = 1; z <= kLastInterior; ++z) {
        const std::size_t i = std::size_t(z) * kStateComponents;
        for (int c = 0; c < kStateComponents; ++c) q[i + c] = q0[i + c] + p.coefficient * r[i + c];
        if (norm && counted(p, x, y, z)) addChange(norm[x], q + i, q0 + i);
      }
    }
}

// One level's stage for thread t of n: faces, barrier, update. The caller's team
// runs it; n == 1 on the calling thread.
void levelStage(const Pass& p, Isa isa, int t, int n, float* rows, Norm* norm) {
  faces(isa, p, share(1, kLastFace, t, n), rows);
#pragma omp barrier
  if (p.smoothing > 0) {
    stepResiduals(p, share(1, kLastInterior, t, n));
#pragma omp barrier
    smoothResiduals(p, t, n);
#pragma omp barrier
    smoothedUpdate(p, share(1, kLastInterior, t, n), norm);
  } else {
    update(p, share(1, kLastInterior, t, n), norm);
  }
#pragma omp barrier
}

void copyState(float* to, const float* from, int t, int n) {
  const Range xs = share(0, kCells - 1, t, n);
  if (xs.first > xs.last) return;
  const std::size_t begin = stateIndex(xs.first, 0, 0), end = stateIndex(xs.last + 1, 0, 0);
  std::memcpy(to + begin, from + begin, (end - begin) * sizeof(float));
}

struct Cycle {
  const Arrays& arrays;
  float gamma;
  int ground;
  const SteadyScheme& scheme;
  Isa isa;
};

// One stage for thread t of n; norms (fine, coarse; per x plane) only in the last stage.
// The passes of stage k on the fine and the coarse level.
void passesOf(const Cycle& cy, int k, Pass& fine, Pass& coarse) {
  const Arrays& a = cy.arrays;
  Buffers& b = buffers();
  const Pass base{nullptr,
                  nullptr,
                  a.geometry,
                  {a.fluxX, a.fluxY, a.fluxZ},
                  makeGasConstants(cy.gamma),
                  cy.gamma,
                  cy.scheme.coefficients[k],
                  cy.scheme.cfl,
                  cy.scheme.localSteps,
                  false,
                  cy.ground == 1,
                  cy.scheme.smoothing};
  fine = base;
  coarse = base;
  fine.state = a.fine;
  fine.start = b.fine0.get();
  coarse.state = a.coarse;
  coarse.start = b.coarse0.get();
  coarse.geometry = nullptr;
  coarse.coarse = true;
}

// The coarse side of the coupling: the block from the fine level, then the ground.
void couple(const Cycle& cy, int t, int n) {
  // The mirror reads block cells, so it waits for the restriction.
  restrictBlock(cy.arrays.coarse, cy.arrays.fine, share(1, grid::kBlockCells, t, n));
#pragma omp barrier
  if (cy.ground == 1) {
    mirrorGround(cy.arrays.coarse, share(1, kLastInterior, t, n));
#pragma omp barrier
  }
}

void stage(const Cycle& cy, int k, int t, int n, float* rows, Norm* fineNorm, Norm* coarseNorm) {
  const Arrays& a = cy.arrays;
  Buffers& b = buffers();
  Pass fine, coarse;
  passesOf(cy, k, fine, coarse);
  couple(cy, t, n);
  // The cycle starts from the levels as the boundary step and the coupling leave them.
  if (k == 0) {
    copyState(b.fine0.get(), a.fine, t, n);
    copyState(b.coarse0.get(), a.coarse, t, n);
#pragma omp barrier
  }
  levelStage(fine, cy.isa, t, n, rows, fineNorm);
  levelStage(coarse, cy.isa, t, n, rows, coarseNorm);
}

// The changes of the counted cells over the cycle, after its last stage.
void addChanges(const Pass& p, Range xs, Norm* norm) {
  for (int x = xs.first; x <= xs.last; ++x)
    for (int y = 1; y <= kLastInterior; ++y)
      for (int z = 1; z <= kLastInterior; ++z)
        if (counted(p, x, y, z)) {
          const std::size_t i = stateIndex(x, y, z);
          addChange(norm[x], p.state + i, p.start + i);
        }
}

// The update of a second-order stage, or (start null) the net fluxes into `out`.
StageUpdate stageUpdate(const Cycle& cy, int k, const float* start, float* out) {
  const SteadyScheme& s = cy.scheme;
  const bool predictor = s.halfStepPredictor && !s.localSteps;
  return {start, out, s.coefficients[k], s.cfl, s.localSteps, predictor ? 0.5f * s.cfl : 0.0f};
}

// Stage k (after the boundary step) with the level steps' fused passes, each its own
// parallel region: the coupling and, in the first stage, the cycle's starting states;
// then each level's stage. The first-order level stages couple the levels themselves
// as the time step's level steps do, after the first stage.
void fusedStage(const Cycle& cy, int k, int threads, int team, Norm* fineNorm, Norm* coarseNorm) {
  const Arrays& a = cy.arrays;
  Buffers& b = buffers();
  const bool second = cy.scheme.order == Order::kSecond;
  const bool coupleFirst = second || k == 0;
  if (coupleFirst) {
#pragma omp parallel num_threads(team) if (threads > 0)
    {
      const int t = omp_get_thread_num(), n = omp_get_num_threads();
      couple(cy, t, n);
      if (k == 0) {
        copyState(b.fine0.get(), a.fine, t, n);
        copyState(b.coarse0.get(), a.coarse, t, n);
      }
    }
  }
  const int levelTeam = threads > 0 ? team : 0;
  const StageUpdate fineUpdate = stageUpdate(cy, k, b.fine0.get(), a.fine);
  const StageUpdate coarseUpdate = stageUpdate(cy, k, b.coarse0.get(), a.coarse);
  if (second) {
    levelStage2(a.fine, a, a.geometry, cy.gamma, fineUpdate, levelTeam);
    levelStage2(a.coarse, a, nullptr, cy.gamma, coarseUpdate, levelTeam);
  } else {
    const LevelCoupling fine{coupleFirst ? nullptr : a.coarse, false};
    const LevelCoupling coarse{nullptr, !coupleFirst && cy.ground == 1};
    levelStage(a.fine, a, cy.gamma, fine, fineUpdate, levelTeam);
    levelStage(a.coarse, a, cy.gamma, coarse, coarseUpdate, levelTeam);
  }
  if (!fineNorm) return;
#pragma omp parallel num_threads(team) if (threads > 0)
  {
    const int t = omp_get_thread_num(), n = omp_get_num_threads();
    Pass fine, coarse;
    passesOf(cy, k, fine, coarse);
    addChanges(fine, share(1, kLastInterior, t, n), fineNorm);
    addChanges(coarse, share(1, kLastInterior, t, n), coarseNorm);
  }
}



// The multigrid correction after a cycle's stages (solver/multigrid.h). The coarser
// grids' states, restricted states and forcings of the fine level's hierarchy lie
// in the library's fine starting state, those of the coarse level in the coarse
// one (neither is needed until the next cycle starts), the grids' common scratch
// in the caller's flux arrays.
struct Coarser {
  const Cycle& cy;
  int team;
  mg::Smoother smoother;
  GasConstants gas;
  float* start;   // FluxX: the smoother's starting state
  float* r;       // FluxX: residuals
  float* splits;  // FluxY: split fluxes
  struct Arrays3 {
    float *q, *restricted, *forcing;
  } at[2][kMaxCoarseGrids];

  const mg::Grid& grid(int level, int k) const { return buffers().levels[level].grids[k - 1]; }
  mg::Finer finer(int level, int k) const {
    if (k > 1) return {&grid(level, k - 1), nullptr, false};
    return level == 0 ? mg::Finer{nullptr, cy.arrays.geometry, false, buffers().levels[0].kinds.data()}
                      : mg::Finer{nullptr, nullptr, cy.ground == 1};
  }
  float* finerState(int level, int k) const {
    if (k > 1) return at[level][k - 2].q;
    return level == 0 ? cy.arrays.fine : cy.arrays.coarse;
  }

  // Grid k's state from its finer grid's, and its forcing from the residual sums the
  // forcing array holds: P = S / 4 - R(I Q).
  void setUp(int level, int k) {
    const mg::Grid& g = grid(level, k);
    Arrays3& a = at[level][k - 1];
    const std::size_t floats = grid::kStateComponents * mg::cellsOf(g.n);
    mg::restrictState(finer(level, k), finerState(level, k), g, a.q, team);
    mg::reflect(g, a.q, team);
    std::memcpy(a.restricted, a.q, floats * sizeof(float));
    mg::subtractResidual(g, a.restricted, a.forcing, r, splits, gas, team);
  }

  void smoothTimes(int level, int k, int times) {
    Arrays3& a = at[level][k - 1];
    for (int i = 0; i < times; ++i) mg::smooth(grid(level, k), a.q, a.forcing, smoother, start, r, splits, gas, team);
  }

  void visit(int level, int k) {
    const SteadyScheme& s = cy.scheme;
    smoothTimes(level, k, s.coarseSmooths);
    if (k >= s.coarseGrids || k >= kMaxCoarseGrids) return;
    Arrays3& a = at[level][k - 1];
    const mg::Grid& g = grid(level, k);
    mg::residual(g, a.q, a.forcing, r, splits, gas, team);
    mg::restrictResidual({&g, nullptr, false}, r, grid(level, k + 1), at[level][k].forcing, team);
    setUp(level, k + 1);
    for (int v = 0; v < s.visits; ++v) visit(level, k + 1);
    correct(level, k + 1);
    smoothTimes(level, k, s.postSmooths);
  }

  void correct(int level, int k) {
    const Arrays3& a = at[level][k - 1];
    mg::prolong(grid(level, k), a.q, a.restricted, finer(level, k), finerState(level, k), cy.scheme.trilinear,
                cy.gamma, team);
  }
};

void multigridCorrection(const Cycle& cy, int threads, int team) {
  const Arrays& a = cy.arrays;
  Buffers& b = buffers();
  const SteadyScheme& s = cy.scheme;
  Coarser m{cy, threads > 0 ? team : 1, {s.stages, s.coefficients, s.cfl}, makeGasConstants(cy.gamma),
            a.fluxX, nullptr, a.fluxY, {}};
  m.r = a.fluxX + grid::kStateComponents * mg::cellsOf(b.levels[0].grids[0].n);
  // Both levels' coarser grids in the fine starting state (poolFloats() each), so that
  // the coarse one is free for the second order's net fluxes.
  float* pool = b.fine0.get();
  const int levels = std::clamp(s.multigridLevels, 1, 2);
  for (int level = 0; level < levels; ++level)
    for (int k = 1; k <= s.coarseGrids; ++k) {
      const std::size_t floats = grid::kStateComponents * mg::cellsOf(m.grid(level, k).n);
      Coarser::Arrays3& at = m.at[level][k - 1];
      at.q = pool;
      at.restricted = at.q + floats;
      at.forcing = at.restricted + floats;
      pool = at.forcing + floats;
    }
  // The residual of the stages' result, as the next stage would see it: the boundary
  // step and the coupling first, then each level's face fluxes and their sums over
  // grid 1's cells (into grid 1's forcing, before the flux arrays become scratch).
  if (threads > 0)
    boundaryStepParallel(a, cy.ground, team);
  else
    boundaryStep(a, cy.ground);
  const bool second = s.order == Order::kSecond;
  for (int level = 0; level < levels; ++level) {
    if (level == 0) {
#pragma omp parallel num_threads(team) if (threads > 0)
      couple(cy, omp_get_thread_num(), omp_get_num_threads());
    }
    // The level's net fluxes into the coarse starting state, then their sums.
    float* const net = b.coarse0.get();
    const StageUpdate netFluxes = stageUpdate(cy, 0, nullptr, net);
    const int levelTeam = threads > 0 ? team : 0;
    if (second)
      levelStage2(level == 0 ? a.fine : a.coarse, a, level == 0 ? a.geometry : nullptr, cy.gamma, netFluxes,
                  levelTeam);
    else
      levelStage(level == 0 ? a.fine : a.coarse, a, cy.gamma, {}, netFluxes, levelTeam);
    mg::restrictResidual(m.finer(level, 1), net, m.grid(level, 1), m.at[level][0].forcing, m.team);
  }
  for (int level = 0; level < levels; ++level) {
    m.setUp(level, 1);
    m.visit(level, 1);
    m.correct(level, 1);
  }
}

}  // namespace

SteadyScheme steadyScheme(int stages) {
  // Coefficients that damp the high frequencies of first-order upwind residuals best
  // (van Leer, Tai and Powell), with the CFL numbers they allow.
  SteadyScheme s;
  s.stages = std::clamp(stages, 1, kMaxStages);
  static_assert(kMaxStages == steady::kMaxStages);
  const float* table = steady::kStageCoefficients[s.stages - 1];
  std::copy(table, table + kMaxStages, s.coefficients);
  s.cfl = steady::kStageCfl[s.stages - 1];
  return s;
}

SteadyScheme exportScheme(Order order) {
  SteadyScheme s = steadyScheme(kExportStages);
  s.coarseGrids = kMaxCoarseGrids;
  s.visits = 2;
  s.order = order;
  return s;
}

void releaseSteadyBuffers() {
  Buffers& b = buffers();
  b.fine0.reset();
  b.coarse0.reset();
  b.rows = {};
  for (Hierarchy& h : b.levels) h = {};
}

int runSteadyCycles(const Arrays& arrays, float gamma, int cycles, int ground, int threads,
                    const SteadyScheme& asked, float* residuals) {
  if (cycles <= 0) return cycles;
  SteadyScheme scheme = asked;
  scheme.coarseGrids = std::clamp(scheme.coarseGrids, 0, kMaxCoarseGrids);
  scheme.visits = std::max(scheme.visits, 1);
  Buffers& b = buffers();
  if (!b.fine0) b.fine0 = allocateHugeFloats(grid::kStateFloats);
  if (!b.coarse0) b.coarse0 = allocateHugeFloats(grid::kStateFloats);
  const int team = threads > 0 ? std::clamp(threads, 1, kMaxThreads) : 1;
  if (b.rows.size() < std::size_t(team) * kThreadRows) b.rows.resize(std::size_t(team) * kThreadRows);
  // The boundary step's parallel form uses FluxX and FluxZ as its lists and buffers;
  // the face fluxes are not needed then.
  // The coarser grids follow the mesh and the ground of this call (the coarse level's
  // only the ground: they are made again when it changes).
  if (scheme.coarseGrids > 0) {
    for (int level = 0; level < 2; ++level) {
      Hierarchy& h = b.levels[level];
      mg::Grid* grids = h.grids;
      if (level == 0) {
        mg::fineLevelKinds(arrays.geometry, h.kinds, team);
        mg::coarsenFineLevel(arrays.geometry, h.kinds.data(), grids[0], team);
      } else {
        if (h.made >= scheme.coarseGrids && h.ground == (ground == 1)) continue;
        h.made = 0;
        mg::coarsenCoarseLevel(ground == 1, grids[0], team);
      }
      for (int k = 1; k < scheme.coarseGrids; ++k) mg::coarsen(grids[k - 1], grids[k], team);
      if (level == 1) {
        h.ground = ground == 1;
        h.made = scheme.coarseGrids;
      }
    }
  }
  const Cycle cy{arrays, gamma, ground, scheme, bestIsa()};
  const int stages = std::clamp(scheme.stages, 1, kMaxStages);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    Norm fineNorms[kCells], coarseNorms[kCells];
    for (int k = 0; k < stages; ++k) {
      if (threads > 0)
        boundaryStepParallel(arrays, ground, team);
      else
        boundaryStep(arrays, ground);
      const bool last = k == stages - 1;
      if (scheme.order == Order::kSecond || scheme.smoothing <= 0) {
        fusedStage(cy, k, threads, team, last ? fineNorms : nullptr, last ? coarseNorms : nullptr);
        continue;
      }
#pragma omp parallel num_threads(team) if (threads > 0)
      {
        const int t = omp_get_thread_num(), n = omp_get_num_threads();
        stage(cy, k, t, n, b.rows.data() + std::size_t(t) * kThreadRows, last ? fineNorms : nullptr,
              last ? coarseNorms : nullptr);
      }
    }
    if (scheme.coarseGrids > 0) multigridCorrection(cy, threads, team);
    if (residuals) {
      Norm fine, coarse;
      for (int x = 0; x < kCells; ++x) {
        steady::addSums(fine, fineNorms[x]);
        steady::addSums(coarse, coarseNorms[x]);
      }
      using steady::rmsOf;
      float* out = residuals + std::size_t(cycle) * kResidualsPerCycle;
      out[0] = rmsOf(fine.density, fine.cells);
      out[1] = rmsOf(fine.energy, fine.cells);
      out[2] = rmsOf(coarse.density, coarse.cells);
      out[3] = rmsOf(coarse.energy, coarse.cells);
    }
  }
  return 0;
}

}  // namespace zpr::solver
