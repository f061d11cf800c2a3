// The kernels and the real CUDA runtime behind the DeviceRuntime seam.
//
// Each kernel only turns the runtime's indices into a Thread and calls its per-thread
// function (gpu/thread_work.h). All work goes to the default stream in program order.
#include <cuda_runtime.h>

#include "gpu/device_runtime.h"
#include "gpu/launch.h"
#include "gpu/steady_work.h"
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


// The steady mode's kernels.
__global__ void K_stage(float* level, const float* start, const float* net, float coefficient, float cfl,
                        float gamma) {
  stageThread(self(), level, start, net, coefficient, cfl, gamma);
}
__global__ void K_norm(const float* level, const float* start, const float* geometry, int ground,
                       steady::ChangeSums* rows) {
  normThread(self(), level, start, geometry, ground, rows);
}
__global__ void K_coarsen(GridView finer, int nc, CellKind* kind, float* normal) {
  coarsenThread(self(), finer, nc, kind, normal);
}
__global__ void K_mirror(GridView g, std::int32_t* mirror) { mirrorThread(self(), g, mirror); }
__global__ void K_restrictState(GridView finer, const float* qf, GridView coarse, float* qc) {
  restrictStateThread(self(), finer, qf, coarse, qc);
}
__global__ void K_restrictResidual(GridView finer, const float* r, GridView coarse, float* s) {
  restrictResidualThread(self(), finer, r, coarse, s);
}
__global__ void K_reflectGrid(GridView g, float* q) { reflectGridThread(self(), g, q); }
__global__ void K_gridResidual(GridView g, const float* q, const float* p, float* r, float gamma) {
  gridResidualThread(self(), g, q, p, r, gamma);
}
__global__ void K_subtract(int n, float* forcing, const float* r) { subtractThread(self(), n, forcing, r); }
__global__ void K_smoothGrid(GridView g, float* q, const float* start, const float* r, float coefficient, float cfl,
                             float gamma) {
  smoothGridThread(self(), g, q, start, r, coefficient, cfl, gamma);
}
__global__ void K_prolong(GridView coarse, const float* qc, const float* qcRestricted, GridView finer, float* qf,
                          int trilinear, float gamma) {
  prolongThread(self(), coarse, qc, qcRestricted, finer, qf, trilinear, gamma);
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
    [](float* level, const float* start, const float* net, float coefficient, float cfl, float gamma) {
      launch(K_stage, kUpdateLaunch, level, start, net, coefficient, cfl, gamma);
    },
    [](const float* level, const float* start, const float* geometry, int ground, steady::ChangeSums* rows) {
      launch(K_norm, kNormLaunch, level, start, geometry, ground, rows);
    },
    [](GridView finer, int nc, CellKind* kind, float* normal) {
      launch(K_coarsen, gridLaunch(nc), finer, nc, kind, normal);
    },
    [](GridView g, std::int32_t* mirror) { launch(K_mirror, gridLaunch(g.n), g, mirror); },
    [](GridView finer, const float* qf, GridView coarse, float* qc) {
      launch(K_restrictState, gridLaunch(coarse.n), finer, qf, coarse, qc);
    },
    [](GridView finer, const float* r, GridView coarse, float* s) {
      launch(K_restrictResidual, gridLaunch(coarse.n), finer, r, coarse, s);
    },
    [](GridView g, float* q) { launch(K_reflectGrid, gridLaunch(g.n), g, q); },
    [](GridView g, const float* q, const float* p, float* r, float gamma) {
      launch(K_gridResidual, gridLaunch(g.n), g, q, p, r, gamma);
    },
    [](int n, float* forcing, const float* r) { launch(K_subtract, gridLaunch(n), n, forcing, r); },
    [](GridView g, float* q, const float* start, const float* r, float coefficient, float cfl, float gamma) {
      launch(K_smoothGrid, gridLaunch(g.n), g, q, start, r, coefficient, cfl, gamma);
    },
    [](GridView coarse, const float* qc, const float* qcRestricted, GridView finer, float* qf, int trilinear,
       float gamma) { launch(K_prolong, gridLaunch(finer.n), coarse, qc, qcRestricted, finer, qf, trilinear, gamma); },
};

}  // namespace

const DeviceRuntime& cudaRuntime() { return kCudaRuntime; }

}  // namespace zpr::gpu
