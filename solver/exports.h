// The exports of libzpr-cpu.so, as the front end binds them by name.
//
// ST3 and HT3 advance both levels by `steps` time steps (boundary step, fine level
// step, coarse level step) in the caller's arrays and return the steps left undone
// (0, or `steps` itself when steps <= 0, in which case nothing is touched). ST3 runs
// on the calling thread, HT3 on a team of 50 threads; both give the same bits.
// ground == 1 turns the ground plane on. The flux arrays are scratch.
//
// ST3O2 and HT3O2 take the same arguments and do the same with the second-order step
// (MUSCL-Hancock: limited piecewise-linear primitive states, van Leer's splitting of
// the two face states, first order at faces next to ghost and wall cells); again both
// give the same bits. They compute in single precision.
#pragma once

#define ZPR_CPU_EXPORT __attribute__((visibility("default")))

extern "C" {
int ST3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY, float* fluxZ, float dt, float gamma,
        int steps, int ground);
int HT3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY, float* fluxZ, float dt, float gamma,
        int steps, int ground);
int ST3O2(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY, float* fluxZ, float dt,
          float gamma, int steps, int ground);
int HT3O2(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY, float* fluxZ, float dt,
          float gamma, int steps, int ground);
}
