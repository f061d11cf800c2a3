/*
 * Runs steady-state cycles on the device: Runge-Kutta stages on both levels, then a recursive
 * multigrid correction of each level from its coarser grids. runSteadyCycles prepares the buffers,
 * has layoutOf divide them into per-grid arrays, builds the coarser grids once per call and then
 * launches the cycles, with Multigrid doing the correction. Memory is shared heavily: the
 * starting-state buffers become the coarser grids' storage after the stages, and the scratch
 * buffer holds fluxes, smoother starts and residuals in turn. Much of the launch order exists to
 * read such data before it is overwritten.
 */
#include "gpu/steady.h"

#include <algorithm>
#include <vector>

namespace zpr::gpu {
namespace {

using steady::CellKind;
using steady::GridView;

constexpr int C = grid::kStateComponents;
// One row of sums for each line of interior cells, which the host adds up after the download.
constexpr std::size_t kNormRowsPerLevel = std::size_t(grid::kInteriorCells) * grid::kInteriorCells;

// Where everything of one cycle lies on the device.
struct Layout {
  float* level[2];   // fine, coarse
  float* start[2];   // the cycle's starting states
  float* scratch;    // net fluxes; on the coarser grids the smoother's start, then residuals
  float* gridStart;
  float* gridResidual;
  const float* geometry;
  steady::ChangeSums* norms;  // fine rows, then coarse rows
  GridView tunnel[2];         // the levels as grid 0 of their hierarchies
  GridView grids[2][kDeviceCoarseGrids];
  // The coarsen and mirror launches write through these pointers; the views in grids refer to the
  // same memory.
  CellKind* kinds[2][kDeviceCoarseGrids];
  float* normals[2][kDeviceCoarseGrids];
  std::int32_t* mirrors[2][kDeviceCoarseGrids];
  // States, restricted states and forcings of the coarser grids, in the level's
  // starting-state buffer (as the CPU library keeps them).
  float* q[2][kDeviceCoarseGrids];
  float* restricted[2][kDeviceCoarseGrids];
  float* forcing[2][kDeviceCoarseGrids];
};

// Computes pointers only and launches nothing, so both sets of buffers must already be allocated,
// and the result is valid only until they are released.
Layout layoutOf(const DeviceState& state, int ground) {
  Layout l{};
  l.level[0] = state.buffers[kFineBuffer];
  l.level[1] = state.buffers[kCoarseBuffer];
  l.start[0] = state.steadyBuffers[kFineStartBuffer];
  l.start[1] = state.steadyBuffers[kCoarseStartBuffer];
  l.scratch = state.buffers[kScratchBuffer];
  l.gridStart = l.scratch;
  // The offset is the state size of the first, largest coarser grid, so the smoother's start and
  // the residuals stay apart on the smaller grids too.
  l.gridResidual = l.scratch + C * steady::cellsOf(kCoarseGridCells[0]);
  l.geometry = state.buffers[kGeometryBuffer];
  l.norms = reinterpret_cast<steady::ChangeSums*>(state.steadyBuffers[kNormBuffer]);
  // The fine level is described by its geometry and the coarse level by the ground flag. The
  // coarser grids carry neither and rely on their kinds, normals and mirrors.
  l.tunnel[0] = GridView{grid::kInteriorCells, nullptr, nullptr, nullptr, l.geometry, false};
  l.tunnel[1] = GridView{grid::kInteriorCells, nullptr, nullptr, nullptr, nullptr, ground == 1};
  auto* kinds = reinterpret_cast<CellKind*>(state.steadyBuffers[kKindBuffer]);
  auto* normals = state.steadyBuffers[kNormalBuffer];
  auto* mirrors = reinterpret_cast<std::int32_t*>(state.steadyBuffers[kMirrorBuffer]);
  // Counts cells across both levels and is not reset between them. With A, B and D cells in the
  // three grids, the coarse level's first grid starts at cell A + B + D, and its normals at three
  // times that.
  std::size_t cell = 0;
  for (int level = 0; level < 2; ++level) {
    float* pool = l.start[level];
    for (int k = 0; k < kDeviceCoarseGrids; ++k) {
      const int n = kCoarseGridCells[k];
      l.kinds[level][k] = kinds + cell;
      l.normals[level][k] = normals + 3 * cell;
      l.mirrors[level][k] = mirrors + cell;
      l.grids[level][k] = GridView{n, kinds + cell, normals + 3 * cell, mirrors + cell, nullptr, false};
      cell += steady::cellsOf(n);
      const std::size_t floats = C * steady::cellsOf(n);
      l.q[level][k] = pool;
      l.restricted[level][k] = pool + floats;
      l.forcing[level][k] = pool + 2 * floats;
      // Each grid takes three state-sized blocks in a row. If the first grid's state has F floats,
      // its restricted state starts at F, its forcing at 2F and the second grid's state at 3F.
      pool += 3 * floats;
    }
  }
  return l;
}

// The multigrid correction of one cycle (solver/steady.cpp's Coarser, kernel by kernel).
struct Multigrid {
  const DeviceRuntime& rt;
  const Layout& l;
  const DeviceSteadyScheme& s;
  float gamma;

  // Grid k (1 .. coarseGrids) of a level, and its finer grid.
  const GridView& grid(int level, int k) const { return l.grids[level][k - 1]; }
  // Grids count from 1 but the arrays from 0. For k = 2 the finer grid is grids[level][0] with
  // state q[level][0]; for k = 1 it is the level itself.
  const GridView& finer(int level, int k) const { return k > 1 ? grid(level, k - 1) : l.tunnel[level]; }
  float* finerState(int level, int k) const { return k > 1 ? l.q[level][k - 2] : l.level[level]; }
  std::size_t bytes(int k) const { return C * steady::cellsOf(kCoarseGridCells[k - 1]) * sizeof(float); }

  // Grid k's state from its finer grid's, and its forcing P = S / 4 - R(I Q) from the
  // residual sums the forcing array holds.
  void setUp(int level, int k) const {
    // The forcing array must already hold the residual sums from restrictResidual. The restricted
    // copy is taken after the reflection, so it equals the state when smoothing starts and later
    // differences come from the smoothing alone. The null forcing makes the launch give the plain
    // residual that is then subtracted.
    const GridView& g = grid(level, k);
    float* q = l.q[level][k - 1];
    float* restricted = l.restricted[level][k - 1];
    rt.restrictState(finer(level, k), finerState(level, k), g, q);
    rt.reflectGrid(g, q);
    rt.memcpyAsync(restricted, q, bytes(k), CopyKind::kDeviceToDevice);
    rt.gridResidual(g, restricted, nullptr, l.gridResidual, gamma);
    rt.subtract(g.n, l.forcing[level][k - 1], l.gridResidual);
  }

  void smooth(int level, int k, int times) const {
    const GridView& g = grid(level, k);
    float* q = l.q[level][k - 1];
    for (int i = 0; i < times; ++i) {
      // All grids share this one start array, which works because smooth finishes with it before
      // visit moves to another grid. Each stage recomputes the residual from the current state but
      // updates from this start, and the reflection readies the wall cells for the next residual.
      rt.memcpyAsync(l.gridStart, q, bytes(k), CopyKind::kDeviceToDevice);
      for (int stage = 0; stage < s.stages; ++stage) {
        rt.gridResidual(g, q, l.forcing[level][k - 1], l.gridResidual, gamma);
        rt.smoothGrid(g, q, l.gridStart, l.gridResidual, s.coefficients[stage], s.cfl, gamma);
        rt.reflectGrid(g, q);
      }
    }
  }

  void visit(int level, int k) const {
    smooth(level, k, s.coarseSmooths);
    // Ends the recursion at the coarsest grid in use and keeps the forcing index k below within
    // its array.
    if (k >= s.coarseGrids || k >= kDeviceCoarseGrids) return;
    const GridView& g = grid(level, k);
    // Computed afresh because the last smoothing stage changed the state after its residual was
    // taken. The result goes into forcing[level][k], which belongs to grid k + 1.
    rt.gridResidual(g, l.q[level][k - 1], l.forcing[level][k - 1], l.gridResidual, gamma);
    rt.restrictResidual(g, l.gridResidual, grid(level, k + 1), l.forcing[level][k]);
    setUp(level, k + 1);
    // Repeated visits continue from the state the previous one left, with the same forcing. With
    // three grids and visits = 2, grid 2 is visited twice and grid 3 four times, while grid 3 is
    // set up twice.
    for (int v = 0; v < s.visits; ++v) visit(level, k + 1);
    correct(level, k + 1);
    smooth(level, k, s.postSmooths);
  }

  void correct(int level, int k) const {
    rt.prolong(grid(level, k), l.q[level][k - 1], l.restricted[level][k - 1], finer(level, k), finerState(level, k),
               s.trilinear ? 1 : 0, gamma);
  }
};

}  // namespace

int runSteadyCycles(const DeviceRuntime& runtime, DeviceState& state, float* coarse, float* fine, float* geometry,
                    float gamma, int cycles, int ground, int order, float cfl, float* residuals,
                    const DeviceSteadyScheme& asked) {
  // Both early returns come before prepareRun, so lastError also keeps its value from the previous
  // call.
  if (cycles <= 0) return cycles;
  if (order != 1) return -2;
  const int prepared = prepareRun(runtime, state, coarse, fine, geometry);
  if (prepared != kSuccess) return prepared;
  const int error = ensureAllocated(runtime, state, state.steadyAllocated, state.steadyBuffers, kSteadyBufferBytes,
                                    kSteadyBufferCount);
  if (error != kSuccess) return error;
  DeviceSteadyScheme s = asked;
  // The stage count bounds the index into the coefficients, and zero coarser grids switches the
  // multigrid correction off.
  s.stages = std::clamp(s.stages, 1, steady::kMaxStages);
  s.coarseGrids = std::clamp(s.coarseGrids, 0, kDeviceCoarseGrids);
  s.visits = std::max(s.visits, 1);
  if (cfl > 0) s.cfl = cfl;

  const Layout l = layoutOf(state, ground);
  runtime.memcpy(l.level[1], coarse, grid::kStateBytes, CopyKind::kHostToDevice);
  runtime.memcpy(l.level[0], fine, grid::kStateBytes, CopyKind::kHostToDevice);
  runtime.memcpy(state.buffers[kGeometryBuffer], geometry, grid::kGeometryBytes, CopyKind::kHostToDevice);

  // The coarser grids follow the mesh and the ground of this call.
  for (int level = 0; level < 2; ++level)
    for (int k = 0; k < s.coarseGrids; ++k) {
      // Grid k is built from grid k - 1, so the loop must run from finest to coarsest, and the
      // mirrors are found on the grid just coarsened.
      const GridView& finer = k == 0 ? l.tunnel[level] : l.grids[level][k - 1];
      runtime.coarsen(finer, kCoarseGridCells[k], l.kinds[level][k], l.normals[level][k]);
      runtime.mirror(l.grids[level][k], l.mirrors[level][k]);
    }

  const Multigrid mg{runtime, l, s, gamma};
  std::vector<steady::ChangeSums> rows(residuals ? 2 * kNormRowsPerLevel : 0);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    for (int k = 0; k < s.stages; ++k) {
      launchBoundary(runtime, state, ground);
      // The cycle starts from the levels as the boundary kernels leave them.
      if (k == 0)
        for (int level = 0; level < 2; ++level)
          runtime.memcpyAsync(l.start[level], l.level[level], grid::kStateBytes, CopyKind::kDeviceToDevice);
      // The fluxes of one level must be consumed by its stage launch before the other level reuses
      // scratch.
      for (int level = 0; level < 2; ++level) {
        runtime.flux(l.level[level], l.scratch, gamma);
        runtime.stage(l.level[level], l.start[level], l.scratch, s.coefficients[k], s.cfl, gamma);
      }
    }
    // The figures compare with the starting states before the coarser grids take
    // their buffers.
    if (residuals) {
      runtime.norm(l.level[0], l.start[0], l.geometry, ground, l.norms);
      runtime.norm(l.level[1], l.start[1], nullptr, ground, l.norms + kNormRowsPerLevel);
    }
    if (s.coarseGrids > 0) {
      // The residual of the stages' result as the next stage would see it, summed
      // over grid 1's cells into its forcing.
      launchBoundary(runtime, state, ground);
      // Both levels' residuals are restricted before either is corrected, since the correction
      // reuses scratch for its own starts and residuals.
      for (int level = 0; level < 2; ++level) {
        runtime.flux(l.level[level], l.scratch, gamma);
        runtime.restrictResidual(l.tunnel[level], l.scratch, l.grids[level][0], l.forcing[level][0]);
      }
      for (int level = 0; level < 2; ++level) {
        // setUp needs the forcing filled above, visit improves grid 1's state, and correct carries
        // the change back into the level itself.
        mg.setUp(level, 1);
        mg.visit(level, 1);
        mg.correct(level, 1);
      }
    }
    if (residuals) {
      // This copy waits for the device, so asking for the figures costs one synchronisation per
      // cycle.
      runtime.memcpy(rows.data(), l.norms, rows.size() * sizeof(steady::ChangeSums), CopyKind::kDeviceToHost);
      // The caller's array needs 4 * cycles floats. Cycle 2 writes elements 8 to 11: fine density,
      // fine energy, coarse density, coarse energy.
      float* out = residuals + std::size_t(cycle) * 4;
      for (int level = 0; level < 2; ++level) {
        steady::ChangeSums sums;
        for (std::size_t r = 0; r < kNormRowsPerLevel; ++r) steady::addSums(sums, rows[level * kNormRowsPerLevel + r]);
        out[2 * level] = steady::rmsOf(sums.density, sums.cells);
        out[2 * level + 1] = steady::rmsOf(sums.energy, sums.cells);
      }
    }
  }

  // The caller's levels are first written here, after the last cycle, and receive the corrected
  // states without another boundary pass.
  runtime.memcpy(coarse, l.level[1], grid::kStateBytes, CopyKind::kDeviceToHost);
  runtime.memcpy(fine, l.level[0], grid::kStateBytes, CopyKind::kDeviceToHost);
  const int result = runtime.deviceSynchronize();
  if (result != kSuccess) state.lastError = result;
  return result;
}

}  // namespace zpr::gpu
