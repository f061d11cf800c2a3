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
//
// GS3 runs the steady mode on the device with the arguments of the CPU library's SS3
// (the face-flux arrays are not touched: the device keeps its own scratch): `cycles`
// cycles of three Runge-Kutta stages with local time steps on both levels, each
// followed by a multigrid W-cycle over each level's three coarser grids (125, 63 and
// 32 cells a side), the CPU form's cycle in single precision on the device (the
// kernels' per-cell bodies are the CPU library's). `order` must be 1; `cfl` is the
// smoother's CFL number, 0 or less for its default (1.5); `residuals`, when not null,
// receives four floats per cycle as SS3 writes them (the root-mean-square change over
// the cycle's stages of density and energy on the fine level, then on the coarse
// level). Besides GP3's buffers the library keeps 723,438,928 bytes of device memory
// for the steady mode from its first call (the stages' starting states, which also
// hold the coarser grids' states, and the coarser grids' cell kinds, normals and
// mirrors): 1.81 GiB in all. Result: 0 after all cycles; `cycles` itself when
// cycles <= 0 and -2 for an order it does not run (both with nothing touched);
// otherwise a CUDA runtime error code, as GP3 returns it (cudaErr returns it too).
#pragma once

#define ZPR_GPU_EXPORT __attribute__((visibility("default")))

extern "C" {
ZPR_GPU_EXPORT int GP3(float* coarse, float* fine, float* geometry, float dt, float gamma, int steps, int ground);
ZPR_GPU_EXPORT int GP3O2(float* coarse, float* fine, float* geometry, float dt, float gamma, int steps, int ground);
ZPR_GPU_EXPORT int GS3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY, float* fluxZ,
                       float gamma, int cycles, int ground, int order, float cfl, float* residuals);
ZPR_GPU_EXPORT int cudaComp();
ZPR_GPU_EXPORT int cudaProc();
ZPR_GPU_EXPORT int cudaMemo();
ZPR_GPU_EXPORT int cudaErr();
ZPR_GPU_EXPORT extern int NvOptimusEnablementCuda;
}
