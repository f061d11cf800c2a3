// The steady mode of the CPU solver: the discrete equations of the first-order time
// step (the same face fluxes, wall reflection, ground mirror and level coupling)
// driven to their steady state by a multi-stage Runge-Kutta smoother with local
// time steps; or those of the second-order step (SteadyScheme::order), whose
// MUSCL-Hancock predictor depends on the step and is left out: the steady state is
// the zero of the limited reconstruction's net fluxes, the second-order spatial
// operator.
//
// One cycle is `stages` stages; each stage is the boundary step, the restriction of
// the fine level into the coarse block, the coarse ground mirror, and then on each
// level the face fluxes of the stage's state (into the caller's three flux arrays,
// as the literal level step forms them) and the update
//   Q = Q0 + coefficient[k] * dt(Q0) * R(Q),
// where Q0 is the cycle's starting state and dt(Q0) the cell's own step: the CFL
// number over the cell's spectral radius (|u| + |v| + |w|) + 3a in its level's units.
// With one stage of coefficient 1 and a uniform step the cycle is the time step bit
// for bit. The fixed point does not depend on the steps: it is the state whose
// residual vanishes, the steady state of the time-accurate scheme.
//
// Multigrid (scheme.coarseGrids > 0, solver/multigrid.h): after the stages, the
// boundary step and the coupling are applied once more and each level's face
// fluxes formed; their sums over the cells of the level's first coarser grid are
// its residual. Each level then runs its own hierarchy of coarser grids in the
// full-approximation-storage form (V- or W-cycles), and the correction goes back
// to the level's flow cells. The levels meet only where the time step couples
// them, on the finest grids, once per stage: inside a level's hierarchy the cells
// the coupling overwrites (the coarse block, the cells under the ground plane, the
// fine level's ghost faces) keep their values, so the coarser grids correct each
// level against the other's current state and the next stage's coupling carries
// the corrections across. When both levels' residuals vanish every correction is
// zero: the cycle's fixed point is the time step's steady state.
//
// The library keeps the cycle's starting states of both levels (two state-sized
// arrays) and the threads' rows, allocated at the first cycle and kept between
// calls; between a cycle's stages and the next cycle the fine one holds both levels'
// coarser grids' states, the coarse one the second order's net fluxes, and the
// caller's flux arrays the grids' scratch. The coarser grids'
// cell kinds are derived from the mesh at every call (the mesh may have changed).
//
// Without multigrid, both levels of the time step already advance at their own
// cells' CFL number (the level step works in level units), and the smoother's
// stable CFL number per stage is about the time step's, so a cycle moves no
// further per unit of work than time steps do; the coarser grids are what pays.
#pragma once

#include "solver/solver.h"

namespace zpr::solver {

inline constexpr int kMaxStages = 5;
// Coarser grids of each level at most: 125, 63 and 32 cells a side.
inline constexpr int kMaxCoarseGrids = 3;

struct SteadyScheme {
  int stages = 4;
  float coefficients[kMaxStages] = {0.0833f, 0.2069f, 0.4265f, 1.0f, 0.0f};
  float cfl = 2.0f;
  // false: every cell takes the step `cfl` itself (for comparing with time steps).
  bool localSteps = true;
  // Implicit residual smoothing: each stage's stepped residuals dt R are replaced by
  // the solution of (1 - e dxx)(1 - e dyy)(1 - e dzz) r' = dt R, which lets the
  // smoother run at a higher CFL number; 0 for none. The steady state is the same.
  float smoothing = 0.0f;
  // Multigrid (solver/multigrid.h): the coarser grids below each level (0 for none),
  // the visits of each coarser grid per visit of its finer one (1: V-cycle, 2:
  // W-cycle), the smoother's cycles on a coarser grid before and after its own
  // coarser grids' correction, and trilinear (else injected) corrections.
  int coarseGrids = 0;
  int visits = 1;
  int coarseSmooths = 1;
  int postSmooths = 0;
  bool trilinear = false;
  // The levels with coarser grids: 2 both, 1 the fine level only.
  int multigridLevels = 2;
  // The fluxes whose steady state the cycles reach. Second order: the stages on the
  // two levels take the second-order step's net fluxes (levelStage2) without its
  // half-step predictor, the coarser grids keep the first-order residual (the
  // forcing makes the fixed point the levels' second-order steady state), and there
  // is no residual smoothing. `halfStepPredictor` keeps the predictor at half the
  // uniform step (with localSteps false only, for comparing with time steps).
  Order order = Order::kFirst;
  bool halfStepPredictor = false;
};

// The smoother of `stages` stages (1 .. 5) with coefficients that damp the high
// frequencies of the first-order upwind residual, at the CFL number it allows.
SteadyScheme steadyScheme(int stages);
// The stages of the exports' smoother: per stage the three-stage scheme advances as
// far as the one-stage one and damps high frequencies better. Without multigrid,
// four and five stages at their CFL numbers went unstable in the start-up of the
// sample sphere at Mach 2; with it they hold, but reach the sphere's drag in no
// fewer cycles (four) or few fewer (five) at a third and a half more per cycle.
inline constexpr int kExportStages = 3;
// The scheme the exports run: that smoother with multigrid W-cycles over three
// coarser grids, corrections injected, for the fluxes of either order. In second
// order the same three stages at 1.5 did best around a small sphere at Mach 2:
// the density residual fell to 0.04 of the first cycle's in 100 cycles (four
// stages at 2.0: 0.05; three at 1.0: 0.08), while three at 2.0 and five at 2.5
// stalled at 1.1 and 0.5.
SteadyScheme exportScheme(Order order = Order::kFirst);

// Residual figures per cycle, in this order: root-mean-square change over the cycle
// of density and of energy on the fine level (flow cells: flags neither wall nor
// solid), then the same on the coarse level (cells outside the coarse block, and
// above the ground plane when it is on).
inline constexpr int kResidualsPerCycle = 4;

// Runs `cycles` cycles; writes kResidualsPerCycle floats per cycle to `residuals`
// (may be null). Returns the cycles left undone: 0, or `cycles` itself when
// cycles <= 0 (nothing touched). threads <= 0 runs on the calling thread. The
// result is the same bits for any number of threads. Throws std::bad_alloc when
// the library's buffers cannot be had.
int runSteadyCycles(const Arrays& arrays, float gamma, int cycles, int ground, int threads,
                    const SteadyScheme& scheme, float* residuals);

// Frees the kept buffers (the next cycle allocates them again).
void releaseSteadyBuffers();

}  // namespace zpr::solver
