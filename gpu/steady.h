// Host logic of the GPU library's steady mode (GS3): the CPU library's steady cycle
// (solver/steady.h, SS3) on the device, with its per-cell bodies shared through
// common/steady_cells.h.
//
// One cycle: three Runge-Kutta stages with local time steps on both levels (each
// stage the boundary kernels, then per level K_flux and K_stage from the cycle's
// starting state), the residual figures' row sums (K_norm), and a multigrid W-cycle
// over each level's three coarser grids (125, 63 and 32 cells a side) in the
// full-approximation-storage form, whose correction goes back to the level's flow
// cells. The coarser grids' cell kinds, normals and mirrors are derived on the
// device from the uploaded geometry at every call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/steady_cells.h"
#include "gpu/gp3.h"

namespace zpr::gpu {

// The cycle GS3 runs: the CPU exports' scheme (solver/steady.h exportScheme()).
struct DeviceSteadyScheme {
  int stages = 3;
  const float* coefficients = steady::kStageCoefficients[2];
  float cfl = steady::kStageCfl[2];
  int coarseGrids = 3;   // per level, 1 .. 3
  int visits = 2;        // W-cycle
  int coarseSmooths = 1;
  int postSmooths = 0;
  bool trilinear = false;
};

// The coarser grids of each level: interior cells a side and where each grid's cells
// begin in the per-level kind, normal and mirror arrays.
inline constexpr int kDeviceCoarseGrids = 3;
inline constexpr int kCoarseGridCells[kDeviceCoarseGrids] = {125, 63, 32};
constexpr std::size_t hierarchyCells(int grids) {
  std::size_t cells = 0;
  for (int k = 0; k < grids; ++k) {
    const std::size_t side = std::size_t(kCoarseGridCells[k]) + 2;
    cells += side * side * side;
  }
  return cells;
}
inline constexpr std::size_t kHierarchyCells = hierarchyCells(kDeviceCoarseGrids);  // 2,362,312 per level

// Bytes of the steady mode's buffers (SteadyBuffer order), 723,438,928 in all: with
// the four of GP3, 1,939,667,536 bytes (1.81 GiB) of device memory.
inline constexpr std::size_t kSteadyBufferBytes[kSteadyBufferCount] = {
    grid::kStateBytes,
    grid::kStateBytes,
    2 * kHierarchyCells,                      // kinds, one byte a cell, both levels
    2 * kHierarchyCells * 3 * sizeof(float),  // normals
    2 * kHierarchyCells * sizeof(std::int32_t),  // mirrors
    2 * std::size_t(grid::kInteriorCells) * grid::kInteriorCells * sizeof(steady::ChangeSums)};

// Runs `cycles` cycles on the device: GS3 with SS3's arguments less the face-flux
// arrays. Returns `cycles` itself when cycles <= 0 and -2 for an order other than 1
// (both with nothing touched), else 0 or a CUDA error code (an allocation error with
// the arrays untouched, or the final synchronisation's), stored in state.lastError.
// `residuals` (may be null) receives four floats per cycle as SS3 writes them.
int runSteadyCycles(const DeviceRuntime& runtime, DeviceState& state, float* coarse, float* fine, float* geometry,
                    float gamma, int cycles, int ground, int order, float cfl, float* residuals,
                    const DeviceSteadyScheme& scheme = {});

}  // namespace zpr::gpu
