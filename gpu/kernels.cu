// The kernels and the real CUDA runtime behind the DeviceRuntime seam.
//
// Each kernel only turns the runtime's indices into a Thread and calls its per-thread
// function (gpu/thread_work.h). All work goes to the default stream in program order.
#include <cuda_runtime.h>

#include "gpu/device_runtime.h"
#include "gpu/launch.h"
#include "gpu/thread_work.h"

namespace zpr::gpu {
namespace {

__device__ inline Thread self() { return threadOf(blockIdx, blockDim, threadIdx); }

__global__ void K_reflect(const float* snapshot, float* fine, const float* geometry) {
  reflectThread(self(), snapshot, fine, geometry);
}
__global__ void K_average(float* coarse, const float* fine) { averageThread(self(), coarse, fine); }
__global__ void K_faces(const float* coarse, float* fine) { facesThread(self(), coarse, fine); }
__global__ void K_groundQ(float* fine) { groundFineThread(self(), fine); }
__global__ void K_groundP(float* coarse) { groundCoarseThread(self(), coarse); }
__global__ void K_flux(const float* level, float* net, float gamma) { fluxThread(self(), level, net, gamma); }
__global__ void K_update(float* level, const float* net, float dt) { updateThread(self(), level, net, dt); }
__global__ void K_flux2(const float* level, const float* geometry, float* net, float gamma, float dt) {
  flux2Thread(self(), level, geometry, net, gamma, dt);
}

dim3 dim3Of(const Dim& d) { return dim3(d.x, d.y, d.z); }

// A launch whose configuration fails is skipped by the <<<>>> form itself.
template <class... Params, class... Args>
void launch(void (*kernel)(Params...), const LaunchShape& shape, Args... args) {
  kernel<<<dim3Of(shape.grid), dim3Of(shape.block)>>>(args...);
}

static_assert(int(CopyKind::kHostToDevice) == cudaMemcpyHostToDevice &&
              int(CopyKind::kDeviceToHost) == cudaMemcpyDeviceToHost &&
              int(CopyKind::kDeviceToDevice) == cudaMemcpyDeviceToDevice);
static_assert(kSuccess == cudaSuccess && kErrorMemoryAllocation == cudaErrorMemoryAllocation);

cudaMemcpyKind kindOf(CopyKind kind) { return static_cast<cudaMemcpyKind>(static_cast<int>(kind)); }

const DeviceRuntime kCudaRuntime = {
    [](void** buffer, std::size_t bytes) { return int(cudaMalloc(buffer, bytes)); },
    [](void* buffer) { return int(cudaFree(buffer)); },
    [](void* host, std::size_t bytes) { return int(cudaHostRegister(host, bytes, cudaHostRegisterDefault)); },
    [](void* host) { return int(cudaHostUnregister(host)); },
    [](void* to, const void* from, std::size_t bytes, CopyKind kind) {
      return int(cudaMemcpy(to, from, bytes, kindOf(kind)));
    },
    [](void* to, const void* from, std::size_t bytes, CopyKind kind) {
      return int(cudaMemcpyAsync(to, from, bytes, kindOf(kind), 0));
    },
    [] { return int(cudaDeviceSynchronize()); },
    [] { return int(cudaGetLastError()); },
    [](int* device) { return int(cudaGetDevice(device)); },
    [](DeviceProperties* properties, int device) {
      cudaDeviceProp record{};
      const cudaError_t result = cudaGetDeviceProperties(&record, device);
      if (result == cudaSuccess) {
        properties->major = record.major;
        properties->minor = record.minor;
        properties->multiProcessorCount = record.multiProcessorCount;
        properties->totalGlobalMem = record.totalGlobalMem;
      }
      return int(result);
    },
    [](const float* snapshot, float* fine, const float* geometry) {
      launch(K_reflect, kReflectLaunch, snapshot, fine, geometry);
    },
    [](float* coarse, const float* fine) { launch(K_average, kAverageLaunch, coarse, fine); },
    [](const float* coarse, float* fine) { launch(K_faces, kFacesLaunch, coarse, fine); },
    [](float* fine) { launch(K_groundQ, kGroundQLaunch, fine); },
    [](float* coarse) { launch(K_groundP, kGroundPLaunch, coarse); },
    [](const float* level, float* net, float gamma) { launch(K_flux, kFluxLaunch, level, net, gamma); },
    [](float* level, const float* net, float dt) { launch(K_update, kUpdateLaunch, level, net, dt); },
    [](const float* level, const float* geometry, float* net, float gamma, float dt) {
      launch(K_flux2, kFlux2Launch, level, geometry, net, gamma, dt);
    },
};

}  // namespace

const DeviceRuntime& cudaRuntime() { return kCudaRuntime; }

}  // namespace zpr::gpu
