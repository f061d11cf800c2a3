// Internal interface of the CPU solver: the boundary step and the level step in
// their single-thread and parallel forms, and the time-step loop both exports run.
//
// All arrays are the caller's full-size grids (common/grid.h) addressed from element
// (0, 0, 0, 0). The three flux arrays are scratch: the step uses them partly (wall
// lists, boundary face fluxes, rolling rows), and what they hold afterwards means
// nothing. Nothing here allocates or keeps state between calls.
#pragma once

#include "solver/partition.h"

namespace zpr::solver {

// The six arrays of one solver call.
struct Arrays {
  float* coarse;
  float* fine;
  const float* geometry;
  float* fluxX;
  float* fluxY;
  float* fluxZ;
};

// Team size of the multi-thread export, whatever the number of processors.
inline constexpr int kExportThreads = 50;
// Largest team accepted; the level steps use at most 50 threads (one per coarse x
// layer), the others wait.
inline constexpr int kMaxThreads = 125;

// The fine side of the boundary step: wall reflection, the fine ghost faces from the
// coarse level and (ground == 1) the fine ground mirror. Its coarse side runs inside
// the level steps (LevelCoupling), so that each level is read once per step.
void boundaryStep(const Arrays& arrays, int ground);
// The same as one parallel region of `threads` threads.
void boundaryStepParallel(const Arrays& arrays, int ground, int threads);

// What a level step does besides advancing its level.
struct LevelCoupling {
  // Fine level: the coarse level whose block receives the means of this level's cells
  // (as they are at the start of the step), or null.
  float* restrictInto = nullptr;
  // Coarse level: mirror cells z = 101..200 into z = 100..1 before the step.
  bool groundMirror = false;
};

// Instruction sets the level step is built for; all give the same bits.
enum class Isa { kAvx512, kAvx2, kBase };
bool isaSupported(Isa isa);
Isa bestIsa();

// One forward-Euler step of `state` (fine or coarse level) with van Leer face fluxes,
// on the widest instruction set available or on the one given.
void levelStep(float* state, const Arrays& scratch, float dt, float gamma, const LevelCoupling& coupling = {});
void levelStep(float* state, const Arrays& scratch, float dt, float gamma, const LevelCoupling& coupling, Isa isa);
void levelStepParallel(float* state, const Arrays& scratch, float dt, float gamma, int threads,
                       const LevelCoupling& coupling = {});

// Ground mirror of the coarse level for x planes xs: (x, y, 101 - k) <- (x, y, 100 + k)
// with the z momentum negated, k = 1..100.
void mirrorGround(float* coarse, Range xs);

// The second-order level step (MUSCL-Hancock, common/second_order.h) with the same
// coupling as the first-order one. `geometry` marks the fine level's wall cells (null
// on the coarse level). Uses all three scratch arrays whole: FluxX holds the level's
// primitive states, FluxY which cells are closed to reconstruction, FluxZ the
// threads' rolling records. Every face flux is a function of the level at the start
// of the step alone, so any division of the work gives the same bits.
void levelStep2(float* state, const Arrays& scratch, const float* geometry, float dt, float gamma,
                const LevelCoupling& coupling = {});
void levelStep2(float* state, const Arrays& scratch, const float* geometry, float dt, float gamma,
                const LevelCoupling& coupling, Isa isa);
void levelStep2Parallel(float* state, const Arrays& scratch, const float* geometry, float dt, float gamma,
                        int threads, const LevelCoupling& coupling = {});

// The second-order fluxes for the steady mode (solver/steady.h): the level's net
// fluxes R of levelStep2 with the half-step predictor at `halfDt` (0: the limited
// reconstruction alone, the spatial operator whose zero is the steady state), and
// in place of Q + dt R every interior cell becomes
//   out = start + (coefficient * step) * R,  step: localStep(start) or `cfl` itself,
// or out = R when start is null (out may be the state itself: the pass reads the
// level's primitive copy). No coupling: the caller restricts and mirrors. With
// halfDt = dt / 2, coefficient 1 and the uniform step dt, out is the step's bits.
// threads <= 0 runs on the calling thread; any team gives the same bits.
struct StageUpdate {
  const float* start = nullptr;
  float* out = nullptr;
  float coefficient = 1.0f;
  float cfl = 1.0f;
  bool localSteps = true;
  float halfDt = 0.0f;
};
void levelStage2(float* state, const Arrays& scratch, const float* geometry, float gamma, const StageUpdate& update,
                 int threads);
// The same for the first-order fluxes, formed as levelStep forms them (fused, the
// same bits as its face fluxes) and with its coupling: with `start`, out must be the
// state itself (updated in place as the step updates it); without, out = R. Every
// cell takes dt(start) = coefficient * localStep(start) (or coefficient * cfl), and
// out = start + dt ((dx + dy) + dz), the sum in double until the product is rounded.
void levelStage(float* state, const Arrays& scratch, float gamma, const LevelCoupling& coupling,
                const StageUpdate& update, int threads);

// Accuracy of a time step: the first-order step, or the second-order one.
enum class Order { kFirst = 1, kSecond = 2 };

// `steps` time steps (boundary, fine level, coarse level); returns the steps left
// undone: 0, or `steps` itself when steps <= 0. threads <= 0 runs the single-thread
// forms on the calling thread.
int runSteps(const Arrays& arrays, float dt, float gamma, int steps, int ground, int threads,
             Order order = Order::kFirst);

}  // namespace zpr::solver
