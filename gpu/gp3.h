// Host logic of the GPU library: the device buffers it keeps between calls, the run
// entry GP3 and the device queries, written against the DeviceRuntime seam so that
// tests can run it on a fake device layer.
#pragma once

#include <cstddef>

#include "common/grid.h"
#include "gpu/device_runtime.h"

namespace zpr::gpu {

// The four device buffers, in the order they are allocated and released.
enum Buffer : int { kCoarseBuffer, kFineBuffer, kScratchBuffer, kGeometryBuffer, kBufferCount };
inline constexpr std::size_t kBufferBytes[kBufferCount] = {grid::kStateBytes, grid::kStateBytes, grid::kStateBytes,
                                                           grid::kGeometryBytes};  // 1,216,228,608 in all

// The three host arrays, in the order they are registered and uploaded.
enum HostArray : int { kCoarseArray, kFineArray, kGeometryArray, kHostArrayCount };
inline constexpr std::size_t kHostArrayBytes[kHostArrayCount] = {grid::kStateBytes, grid::kStateBytes,
                                                                 grid::kGeometryBytes};

// The steady mode's further device buffers (gpu/steady.h), allocated at its first
// call: the cycle's starting states of both levels (which hold the coarser grids'
// states, restricted states and forcings during the multigrid correction), the
// coarser grids' cell kinds, normals and mirrors, and the residual figures' row sums.
enum SteadyBuffer : int {
  kFineStartBuffer,
  kCoarseStartBuffer,
  kKindBuffer,
  kNormalBuffer,
  kMirrorBuffer,
  kNormBuffer,
  kSteadyBufferCount
};

// The library's module state, from the first GP3 call to unload. The scratch buffer
// holds the fine-level snapshot for K_reflect, then the net fluxes of each level.
struct DeviceState {
  float* buffers[kBufferCount] = {};  // device copies of the coarse and fine levels, scratch, geometry
  bool allocated = false;              // all four buffers exist
  float* steadyBuffers[kSteadyBufferCount] = {};
  bool steadyAllocated = false;  // all the steady mode's buffers exist
  void* registered[kHostArrayCount] = {};  // host arrays page-locked with the runtime, or null
  int lastError = kSuccess;                // what cudaErr returns
  DeviceProperties properties;             // filled by each query
};

// Advances the caller's coarse and fine levels by `steps` time steps on the device
// (boundary kernels, then the fine and the coarse level step; ground == 1 turns the
// ground plane on). Allocates the buffers on first use and page-locks the host arrays
// when their addresses change; every call uploads the three arrays and downloads the
// two levels. Returns 0, the allocation error (buffers released, arrays untouched) or
// the error of the final synchronisation, and stores it in state.lastError.
// order 2 runs the level steps with the second-order flux kernel (K_flux2) in place
// of K_flux; everything else is the same.
int runSteps(const DeviceRuntime& runtime, DeviceState& state, float* coarse, float* fine, float* geometry, float dt,
             float gamma, int steps, int ground, int order = 1);

// Unless `allocated`, allocates each of `count` buffers whose slot is null and sets
// `allocated`. On the first failure releases every buffer of the library, stores the
// error in state.lastError and returns it (otherwise 0).
int ensureAllocated(const DeviceRuntime& runtime, DeviceState& state, bool& allocated, float** slots,
                    const std::size_t* bytes, int count);

// Frees the buffers that exist, in allocation order (the steady mode's last), and
// clears `allocated` and `steadyAllocated`.
void releaseDeviceBuffers(const DeviceRuntime& runtime, DeviceState& state);

// The boundary kernels that start every step (and every stage of the steady mode):
// wall reflection from a snapshot in the scratch buffer, restriction into the coarse
// block, the fine ghost faces, and with ground == 1 the ground mirror of both levels.
void launchBoundary(const DeviceRuntime& runtime, const DeviceState& state, int ground);

// The start of every run: clears the last error, allocates the four buffers if they
// do not exist (on failure releases all buffers, stores the error and returns it) and
// page-locks the host arrays whose addresses changed. Returns 0 or the error.
int prepareRun(const DeviceRuntime& runtime, DeviceState& state, float* coarse, float* fine, float* geometry);

// The current device's compute capability as major * 10 + minor (minor reduced below
// 11 by dividing by ten), multiprocessor count and memory in MiB (rounded down); 0
// without a usable device.
int computeCapability(const DeviceRuntime& runtime, DeviceState& state);
int multiprocessorCount(const DeviceRuntime& runtime, DeviceState& state);
int memoryMiB(const DeviceRuntime& runtime, DeviceState& state);

}  // namespace zpr::gpu
