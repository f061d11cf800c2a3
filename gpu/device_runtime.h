// The CUDA runtime as the GPU library's host logic sees it: a table of the runtime
// functions it uses and the kernel launches. The library fills it with the real
// runtime (cudaRuntime(), built by nvcc); tests put a fake device layer under the same
// host logic. Plain C++: nothing here needs the CUDA headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/steady_cells.h"

namespace zpr::gpu {

// Runtime error codes the host logic names (the values of cudaError_t).
inline constexpr int kSuccess = 0;
inline constexpr int kErrorMemoryAllocation = 2;

// Directions of a copy (the values of cudaMemcpyKind).
enum class CopyKind : int { kHostToDevice = 1, kDeviceToHost = 2, kDeviceToDevice = 3 };

// The fields of the runtime's device-properties record that the queries read.
struct DeviceProperties {
  int major = 0;
  int minor = 0;
  int multiProcessorCount = 0;
  std::size_t totalGlobalMem = 0;  // bytes
};

// Each entry returns the runtime's error code (0 on success), like the function it
// stands for. Kernel launches return nothing: a launch whose configuration fails is
// skipped, and device faults surface at the next synchronisation.
struct DeviceRuntime {
  int (*malloc)(void** buffer, std::size_t bytes);                                     // cudaMalloc
  int (*free)(void* buffer);                                                           // cudaFree
  int (*hostRegister)(void* host, std::size_t bytes);                                  // cudaHostRegister, default flags
  int (*hostUnregister)(void* host);                                                   // cudaHostUnregister
  int (*memcpy)(void* to, const void* from, std::size_t bytes, CopyKind kind);         // cudaMemcpy
  int (*memcpyAsync)(void* to, const void* from, std::size_t bytes, CopyKind kind);    // default stream
  int (*deviceSynchronize)();                                                          // cudaDeviceSynchronize
  int (*getLastError)();                                                               // cudaGetLastError
  int (*getDevice)(int* device);                                                       // cudaGetDevice
  int (*getDeviceProperties)(DeviceProperties* properties, int device);                // cudaGetDeviceProperties

  // The kernels, on the default stream with the launch sizes of gpu/launch.h.
  void (*reflect)(const float* snapshot, float* fine, const float* geometry);  // K_reflect
  void (*average)(float* coarse, const float* fine);                            // K_average
  void (*faces)(const float* coarse, float* fine);                              // K_faces
  void (*groundFine)(float* fine);                                              // K_groundQ
  void (*groundCoarse)(float* coarse);                                          // K_groundP
  void (*flux)(const float* level, float* net, float gamma);                   // K_flux
  void (*update)(float* level, const float* net, float dt);                    // K_update
  void (*flux2)(const float* level, const float* geometry, float* net, float gamma, float dt);  // K_flux2

  // The steady mode's kernels (gpu/steady_work.h). Grids are described by views of
  // device memory; kernels over a coarser grid launch over all its cells.
  void (*stage)(float* level, const float* start, const float* net, float coefficient, float cfl,
                float gamma);                                                                 // K_stage
  void (*norm)(const float* level, const float* start, const float* geometry, int ground,
               steady::ChangeSums* rows);                                                     // K_norm
  void (*coarsen)(steady::GridView finer, int nc, steady::CellKind* kind, float* normal);   // K_coarsen
  void (*mirror)(steady::GridView grid, std::int32_t* mirror);                              // K_mirror
  void (*restrictState)(steady::GridView finer, const float* qf, steady::GridView coarse,
                        float* qc);                                                           // K_restrictState
  void (*restrictResidual)(steady::GridView finer, const float* r, steady::GridView coarse,
                           float* s);                                                         // K_restrictResidual
  void (*reflectGrid)(steady::GridView grid, float* q);                                     // K_reflectGrid
  void (*gridResidual)(steady::GridView grid, const float* q, const float* p, float* r,
                       float gamma);                                                          // K_gridResidual
  void (*subtract)(int n, float* forcing, const float* r);                                  // K_subtract
  void (*smoothGrid)(steady::GridView grid, float* q, const float* start, const float* r, float coefficient,
                     float cfl, float gamma);                                                 // K_smoothGrid
  void (*prolong)(steady::GridView coarse, const float* qc, const float* qcRestricted, steady::GridView finer,
                  float* qf, int trilinear, float gamma);                                     // K_prolong
};

// The real CUDA runtime and the library's kernels.
const DeviceRuntime& cudaRuntime();

}  // namespace zpr::gpu
