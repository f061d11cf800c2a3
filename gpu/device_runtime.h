// The CUDA runtime as the GPU library's host logic sees it: a table of the runtime
// functions it uses and the kernel launches. The library fills it with the real
// runtime (cudaRuntime(), built by nvcc); tests put a fake device layer under the same
// host logic. Plain C++: nothing here needs the CUDA headers.
#pragma once

#include <cstddef>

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
};

// The real CUDA runtime and the library's kernels.
const DeviceRuntime& cudaRuntime();

}  // namespace zpr::gpu
