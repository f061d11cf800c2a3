// The exports of libzpr-gpu.so, as the front end binds them by name.
//
// GP3 advances the caller's CoarseState and FineState by `steps` time steps on the
// CUDA device (CellGeometry is read only; ground == 1 turns the ground plane on) and
// returns 0 or a CUDA runtime error code, which cudaErr returns until the next call.
// The library keeps its device buffers between calls; every call uploads the three
// arrays and downloads the two levels. cudaComp, cudaProc and cudaMemo describe the
// current device (compute capability as major * 10 + minor, multiprocessors, memory
// in MiB) and return 0 without a usable device or driver. NvOptimusEnablementCuda = 1
// asks the NVIDIA driver of a hybrid-graphics machine for the discrete processor.
// GP3O2 is GP3 with the second-order step (the CPU library's ST3O2 in single
// precision on the device); same arguments, same buffers, same error handling.
#pragma once

#define ZPR_GPU_EXPORT __attribute__((visibility("default")))

extern "C" {
ZPR_GPU_EXPORT int GP3(float* coarse, float* fine, float* geometry, float dt, float gamma, int steps, int ground);
ZPR_GPU_EXPORT int GP3O2(float* coarse, float* fine, float* geometry, float dt, float gamma, int steps, int ground);
ZPR_GPU_EXPORT int cudaComp();
ZPR_GPU_EXPORT int cudaProc();
ZPR_GPU_EXPORT int cudaMemo();
ZPR_GPU_EXPORT int cudaErr();
ZPR_GPU_EXPORT extern int NvOptimusEnablementCuda;
}
