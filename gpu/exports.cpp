// The exports of libzpr-gpu.so over the real CUDA runtime. Everything else in the
// library is hidden (exports.map).
#include "gpu/exports.h"

#include "gpu/gp3.h"
#include "gpu/steady.h"

namespace {

// The library's only state: its device buffers, registrations and last error.
zpr::gpu::DeviceState deviceState;

}  // namespace

extern "C" {

ZPR_GPU_EXPORT int NvOptimusEnablementCuda = 1;

ZPR_GPU_EXPORT int GP3(float* coarse, float* fine, float* geometry, float dt, float gamma, int steps, int ground) {
  return zpr::gpu::runSteps(zpr::gpu::cudaRuntime(), deviceState, coarse, fine, geometry, dt, gamma, steps, ground);
}

ZPR_GPU_EXPORT int GP3O2(float* coarse, float* fine, float* geometry, float dt, float gamma, int steps, int ground) {
  return zpr::gpu::runSteps(zpr::gpu::cudaRuntime(), deviceState, coarse, fine, geometry, dt, gamma, steps, ground, 2);
}

ZPR_GPU_EXPORT int GS3(float* coarse, float* fine, float* geometry, float*, float*, float*, float gamma, int cycles,
                       int ground, int order, float cfl, float* residuals) {
  return zpr::gpu::runSteadyCycles(zpr::gpu::cudaRuntime(), deviceState, coarse, fine, geometry, gamma, cycles, ground,
                                   order, cfl, residuals);
}

ZPR_GPU_EXPORT int cudaComp() { return zpr::gpu::computeCapability(zpr::gpu::cudaRuntime(), deviceState); }
ZPR_GPU_EXPORT int cudaProc() { return zpr::gpu::multiprocessorCount(zpr::gpu::cudaRuntime(), deviceState); }
ZPR_GPU_EXPORT int cudaMemo() { return zpr::gpu::memoryMiB(zpr::gpu::cudaRuntime(), deviceState); }
ZPR_GPU_EXPORT int cudaErr() { return deviceState.lastError; }

}
