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
//
// SS3 and HS3 run the steady mode (solver/steady.h): `cycles` multigrid cycles
// that drive the discrete equations of the first-order step (order 1) or of the
// second-order one (order 2: its limited reconstruction without the half-step
// predictor) to their steady state, on the calling thread (SS3) or on a team of one
// thread per processor (HS3, OMP_NUM_THREADS if set); both give the same bits. A
// cycle is three Runge-Kutta stages with local time steps on both levels, then a
// W-cycle over each level's three coarser grids (125, 63 and 32 cells a side, first
// order in either order) whose correction goes back to the level; the coarser grids
// change the way, not the steady state. `cfl` is the smoother's CFL number, 0 or
// less for its default (1.5). When `residuals` is not null it receives four floats per
// cycle: the root-mean-square change over the cycle's stages of density and of
// energy on the fine level, then on the coarse level (the caller relates them to
// the first cycle's). The library keeps two state-sized arrays of its own between
// calls (the stages' starting states, which also hold the coarser grids' states
// between the stages) and the coarser grids' cell kinds (about 80 MB); the caller's
// flux arrays are the coarser grids' scratch. Result: 0 after all cycles; `cycles`
// itself when cycles <= 0 (nothing touched); -1 when the library's arrays cannot be
// allocated and -2 for an order it does not run (both with nothing touched).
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
int SS3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY, float* fluxZ, float gamma,
        int cycles, int ground, int order, float cfl, float* residuals);
int HS3(float* coarse, float* fine, float* geometry, float* fluxX, float* fluxY, float* fluxZ, float gamma,
        int cycles, int ground, int order, float cfl, float* residuals);
}
