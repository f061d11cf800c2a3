// The steady mode: its cycle against the time step it drives to a steady state, the
// same bits from any team, and a uniform stream that no cycle changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/gas.h"
#include "common/steady_cells.h"
#include "solver/exports.h"
#include "solver/full_grid.h"
#include "solver/oracle.h"
#include "solver/steady.h"

namespace {

using namespace zpr::testing;
using zpr::grid::kStateFloats;
using zpr::solver::kResidualsPerCycle;
using zpr::solver::Order;
using zpr::solver::runSteadyCycles;
using zpr::solver::SteadyScheme;
using zpr::solver::steadyScheme;

// 150 cycles bring the residual to about an eighth of the first cycle's.
constexpr int kSteadyTestCycles = 150;
constexpr float kSteadyTestFall = 0.25f;
constexpr float kSteadyTestChange = 1e-2f;
// 100 second-order cycles bring the residual to about a twenty-fifth of the first
// cycle's and the largest change below to about 0.06; the limiter at the bow shock
// keeps that from falling as fast (1000 second-order time steps leave 0.035 by the
// same measure).
constexpr int kSecondOrderTestCycles = 100;
constexpr float kSecondOrderTestChange = 0.1f;

using SteadyEntry = int (*)(float*, float*, float*, float*, float*, float*, float, int, int, int, float, float*);

int callSteady(SteadyEntry entry, SolverArrays& a, States& s, int cycles, int ground, float* residuals,
               int order = 1) {
  return entry(s.coarse.get(), s.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), kGamma,
               cycles, ground, order, 0.0f, residuals);
}

zpr::solver::Arrays viewOf(const SolverArrays& a, States& s) {
  return {s.coarse.get(), s.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get()};
}

// A non-uniform flow around a sphere-like body with the ground on.
void fillBody(SolverArrays& a) {
  fillRandomFlow(a.coarse.get(), 3);
  fillRandomFlow(a.fine.get(), 4);
  clearGeometry(a.geometry.get());
  addSphere(a.geometry.get(), 118.6, 127.2, 60.3, 40.0);
}

// One stage of coefficient 1 at a uniform step is the time step, boundary step and
// level coupling included; with the ground on and wall cells whose mirrors are walls.
// In second order the stage keeps the step's half-step predictor for this.
TEST(Steady, OneStageAtAUniformStepIsTheTimeStep) {
  SolverArrays a;
  fillBody(a);
  for (Order order : {Order::kFirst, Order::kSecond}) {
    SteadyScheme euler = steadyScheme(1);
    euler.localSteps = false;
    euler.cfl = 0.15f;
    euler.order = order;
    euler.halfStepPredictor = true;
    for (int threads : {0, 7}) {
      States steady, timed;
      steady.copyFrom(a.coarse.get(), a.fine.get());
      timed.copyFrom(a.coarse.get(), a.fine.get());
      EXPECT_EQ(runSteadyCycles(viewOf(a, steady), kGamma, 2, 1, threads, euler, nullptr), 0);
      EXPECT_EQ(zpr::solver::runSteps(viewOf(a, timed), euler.cfl, kGamma, 2, 1, threads, order), 0);
      EXPECT_EQ(firstDifference(steady.fine.get(), timed.fine.get(), kStateFloats, 5), "") << int(order) << threads;
      EXPECT_EQ(firstDifference(steady.coarse.get(), timed.coarse.get(), kStateFloats, 5), "") << int(order)
                                                                                                << threads;
    }
  }
}

// The smoother's stages at local steps, cell by cell as written: the literal face
// fluxes of each stage's state, and every cell from the cycle's starting state with
// its own step, coefficient * localStep(Q0). The library forms them fused, as its
// time step does; the bits are the same, with the ground on and off.
TEST(Steady, StagesAtLocalStepsAreTheLiteralStages) {
  SolverArrays a;
  fillBody(a);
  const SteadyScheme smoother = steadyScheme(3);
  const zpr::GasConstants gas = zpr::makeGasConstants(kGamma);
  for (int ground : {1, 0}) {
    States steady, literal, start;
    steady.copyFrom(a.coarse.get(), a.fine.get());
    literal.copyFrom(a.coarse.get(), a.fine.get());
    EXPECT_EQ(runSteadyCycles(viewOf(a, steady), kGamma, 1, ground, 2, smoother, nullptr), 0);
    for (int k = 0; k < smoother.stages; ++k) {
      zpr::oracle::boundaryStep(literal.coarse.get(), literal.fine.get(), a.geometry.get(), ground);
      if (k == 0) start.copyFrom(literal.coarse.get(), literal.fine.get());
      for (auto [q, q0] : {std::pair{literal.fine.get(), start.fine.get()}, {literal.coarse.get(), start.coarse.get()}}) {
        zpr::oracle::faceFluxes(q, a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), kGamma);
        for (int x = 1; x <= zpr::grid::kLastInterior; ++x)
          for (int y = 1; y <= zpr::grid::kLastInterior; ++y)
            for (int z = 1; z <= zpr::grid::kLastInterior; ++z) {
              const std::size_t i = zpr::grid::stateIndex(x, y, z);
              const float step = smoother.coefficients[k] * zpr::steady::localStep(q0 + i, kGamma, gas.c2, smoother.cfl);
              for (int c = 0; c < 5; ++c)
                q[i + c] = q0[i + c] +
                           float(double(step) * zpr::oracle::netFlux(a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), x, y, z, c));
            }
      }
    }
    EXPECT_EQ(firstDifference(steady.fine.get(), literal.fine.get(), kStateFloats, 5), "") << ground;
    EXPECT_EQ(firstDifference(steady.coarse.get(), literal.coarse.get(), kStateFloats, 5), "") << ground;
  }
}

// SS3 and HS3 (and any team) give the same states and the same residual figures, in
// either order; the orders' states differ.
TEST(Steady, EveryTeamGivesTheSameBits) {
  SolverArrays a;
  fillBody(a);
  States single, multi, odd, second;
  for (States* s : {&single, &multi, &odd}) s->copyFrom(a.coarse.get(), a.fine.get());
  float rs[2 * kResidualsPerCycle], rm[2 * kResidualsPerCycle], ro[2 * kResidualsPerCycle];
  EXPECT_EQ(callSteady(SS3, a, single, 2, 1, rs), 0);
  EXPECT_EQ(callSteady(HS3, a, multi, 2, 1, rm), 0);
  EXPECT_EQ(runSteadyCycles(viewOf(a, odd), kGamma, 2, 1, 3, zpr::solver::exportScheme(), ro), 0);
  for (const States* s : {&multi, &odd}) {
    EXPECT_EQ(firstDifference(s->fine.get(), single.fine.get(), kStateFloats, 5), "");
    EXPECT_EQ(firstDifference(s->coarse.get(), single.coarse.get(), kStateFloats, 5), "");
  }
  {
    States secondMulti;
    for (States* s : {&second, &secondMulti}) s->copyFrom(a.coarse.get(), a.fine.get());
    float r2s[2 * kResidualsPerCycle], r2m[2 * kResidualsPerCycle];
    EXPECT_EQ(callSteady(SS3, a, second, 2, 1, r2s, 2), 0);
    EXPECT_EQ(callSteady(HS3, a, secondMulti, 2, 1, r2m, 2), 0);
    EXPECT_EQ(firstDifference(secondMulti.fine.get(), second.fine.get(), kStateFloats, 5), "");
    EXPECT_EQ(firstDifference(secondMulti.coarse.get(), second.coarse.get(), kStateFloats, 5), "");
    EXPECT_NE(firstDifference(second.fine.get(), single.fine.get(), kStateFloats, 5), "");
    for (int i = 0; i < 2 * kResidualsPerCycle; ++i) {
      EXPECT_EQ(r2m[i], r2s[i]) << i;
      EXPECT_GT(r2s[i], 0.0f) << i;
    }
    EXPECT_EQ(ghostChange(a.fine.get(), second.fine.get(), true), "");
    EXPECT_EQ(ghostChange(a.coarse.get(), second.coarse.get(), false), "");
  }
  // With residual smoothing, whose x sweeps divide the work by y rows.
  SteadyScheme smoothed = steadyScheme(3);
  smoothed.smoothing = 0.6f;
  States smoothSingle, smoothMulti;
  for (States* s : {&smoothSingle, &smoothMulti}) s->copyFrom(a.coarse.get(), a.fine.get());
  EXPECT_EQ(runSteadyCycles(viewOf(a, smoothSingle), kGamma, 1, 1, 0, smoothed, nullptr), 0);
  EXPECT_EQ(runSteadyCycles(viewOf(a, smoothMulti), kGamma, 1, 1, 5, smoothed, nullptr), 0);
  EXPECT_EQ(firstDifference(smoothMulti.fine.get(), smoothSingle.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(smoothMulti.coarse.get(), smoothSingle.coarse.get(), kStateFloats, 5), "");
  EXPECT_NE(firstDifference(smoothMulti.fine.get(), multi.fine.get(), kStateFloats, 5), "");
  for (int i = 0; i < 2 * kResidualsPerCycle; ++i) {
    EXPECT_EQ(rm[i], rs[i]) << i;
    EXPECT_EQ(ro[i], rs[i]) << i;
    EXPECT_GT(rs[i], 0.0f) << i;
  }
  EXPECT_EQ(ghostChange(a.fine.get(), multi.fine.get(), true), "");
  EXPECT_EQ(ghostChange(a.coarse.get(), multi.coarse.get(), false), "");
}

// The library keeps the coarse level's coarser grids between calls for the same
// ground only: a call with the ground on after one without gives a first call's bits.
TEST(Steady, TheCoarserGridsFollowTheGroundOfEachCall) {
  SolverArrays a;
  fillBody(a);
  States without, with, fresh;
  for (States* s : {&without, &with, &fresh}) s->copyFrom(a.coarse.get(), a.fine.get());
  const SteadyScheme scheme = zpr::solver::exportScheme();
  ASSERT_EQ(runSteadyCycles(viewOf(a, without), kGamma, 1, 0, 4, scheme, nullptr), 0);
  ASSERT_EQ(runSteadyCycles(viewOf(a, with), kGamma, 1, 1, 4, scheme, nullptr), 0);
  zpr::solver::releaseSteadyBuffers();
  ASSERT_EQ(runSteadyCycles(viewOf(a, fresh), kGamma, 1, 1, 4, scheme, nullptr), 0);
  EXPECT_EQ(firstDifference(with.fine.get(), fresh.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(with.coarse.get(), fresh.coarse.get(), kStateFloats, 5), "");
  EXPECT_NE(firstDifference(with.coarse.get(), without.coarse.get(), kStateFloats, 5), "");
}

// Without walls and ground, a uniform stream whose block means are exact (every
// component a short binary fraction) stays as it is, and its residuals are zero,
// with residual smoothing too.
// No cycles and an order the library does not run touch nothing.
TEST(Steady, AUniformStreamStaysUnchangedBitForBit) {
  SolverArrays a;
  const float cell[5] = {1.0f, -0.5f, 0.0f, 0.25f, 2.0f};
  fillUniform(a.coarse.get(), cell);
  fillUniform(a.fine.get(), cell);
  clearGeometry(a.geometry.get());
  States s;
  s.copyFrom(a.coarse.get(), a.fine.get());
  float residuals[3 * kResidualsPerCycle];
  for (int order : {1, 2}) {
    std::fill(residuals, residuals + 3 * kResidualsPerCycle, -1.0f);
    EXPECT_EQ(callSteady(HS3, a, s, 3, 0, residuals, order), 0);
    EXPECT_EQ(firstDifference(s.fine.get(), a.fine.get(), kStateFloats, 5), "") << order;
    EXPECT_EQ(firstDifference(s.coarse.get(), a.coarse.get(), kStateFloats, 5), "") << order;
    for (float r : residuals) EXPECT_EQ(r, 0.0f) << order;
  }
  SteadyScheme smoothed = steadyScheme(3);
  smoothed.smoothing = 0.6f;
  EXPECT_EQ(runSteadyCycles(viewOf(a, s), kGamma, 2, 0, 4, smoothed, residuals), 0);
  EXPECT_EQ(firstDifference(s.fine.get(), a.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(s.coarse.get(), a.coarse.get(), kStateFloats, 5), "");
  for (float r : residuals) EXPECT_EQ(r, 0.0f);
  // V-cycles with trilinear corrections, and a single coarser grid on the fine level.
  SteadyScheme v = zpr::solver::exportScheme();
  v.visits = 1;
  v.trilinear = true;
  SteadyScheme one = zpr::solver::exportScheme();
  one.coarseGrids = 1;
  one.multigridLevels = 1;
  for (const SteadyScheme& scheme : {v, one}) {
    EXPECT_EQ(runSteadyCycles(viewOf(a, s), kGamma, 2, 0, 3, scheme, residuals), 0);
    EXPECT_EQ(firstDifference(s.fine.get(), a.fine.get(), kStateFloats, 5), "");
    EXPECT_EQ(firstDifference(s.coarse.get(), a.coarse.get(), kStateFloats, 5), "");
  }
  for (int order : {0, 3}) EXPECT_EQ(callSteady(SS3, a, s, 2, 0, residuals, order), -2);
  // Null arrays: any access would crash.
  for (SteadyEntry entry : {SS3, HS3})
    for (int cycles : {0, -3}) EXPECT_EQ(entry(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kGamma, cycles, 1, 1, 0, nullptr), cycles);
}

// Around a small body at Mach 2 the cycles drive the fine level's residual down,
// and the state they reach is close to a steady state of the time step: one time
// step then changes it by a small fraction of what the first step from the free
// stream did. In second order that step is a forward-Euler step of the spatial
// operator: the steady state is the zero of its net fluxes.
TEST(Steady, CyclesReachASteadyStateOfTheTimeStep) {
  SolverArrays a;
  fillFreeStream(a.coarse.get(), 2.0f);
  fillFreeStream(a.fine.get(), 2.0f);
  clearGeometry(a.geometry.get());
  addSphere(a.geometry.get(), 125.2, 125.4, 125.3, 12.0);
  const float dt = 0.1f;
  SteadyScheme spatialStep = steadyScheme(1);
  spatialStep.localSteps = false;
  spatialStep.cfl = dt;
  spatialStep.order = Order::kSecond;
  auto largestChange = [&](const States& s, Order order) {
    States after;
    after.copyFrom(s.coarse.get(), s.fine.get());
    if (order == Order::kFirst)
      zpr::solver::runSteps(viewOf(a, after), dt, kGamma, 1, 0, 4);
    else
      runSteadyCycles(viewOf(a, after), kGamma, 1, 0, 4, spatialStep, nullptr);
    float largest = 0;
    for (std::size_t i = 0; i < kStateFloats; ++i)
      if (a.geometry[4 * (i / 5)] != zpr::grid::kWallFlag)
        largest = std::max(largest, std::fabs(after.fine[i] - s.fine[i]));
    return largest;
  };
  States s;
  s.copyFrom(a.coarse.get(), a.fine.get());
  const float firstChange[2] = {largestChange(s, Order::kFirst), largestChange(s, Order::kSecond)};

  // The smoother alone, and the exports' multigrid cycles (each costs about two of
  // the smoother's) in a quarter of the cycles; in second order the exports' cycles.
  struct Case {
    const char* name;
    SteadyScheme scheme;
    int cycles;
  };
  for (const Case& c : {Case{"smoother", steadyScheme(3), kSteadyTestCycles},
                        Case{"multigrid", zpr::solver::exportScheme(), kSteadyTestCycles / 4},
                        Case{"second order", zpr::solver::exportScheme(Order::kSecond), kSecondOrderTestCycles}}) {
    s.copyFrom(a.coarse.get(), a.fine.get());
    std::vector<float> residuals(c.cycles * kResidualsPerCycle);
    ASSERT_EQ(runSteadyCycles(viewOf(a, s), kGamma, c.cycles, 0, 4, c.scheme, residuals.data()), 0);
    const float* first = residuals.data();
    const float* last = first + (c.cycles - 1) * kResidualsPerCycle;
    for (int i = 0; i < kResidualsPerCycle; ++i) ASSERT_FALSE(std::isnan(last[i])) << c.name << i;
    const int order = c.scheme.order == Order::kFirst ? 0 : 1;
    const float change = largestChange(s, c.scheme.order);
    EXPECT_LT(last[0], kSteadyTestFall * first[0]) << c.name << last[0] / first[0];
    EXPECT_LT(last[1], kSteadyTestFall * first[1]) << c.name << last[1] / first[1];
    const float tolerance = order == 0 ? kSteadyTestChange : kSecondOrderTestChange;
    EXPECT_LT(change, tolerance * firstChange[order]) << c.name << change / firstChange[order];
    ::testing::Test::RecordProperty(std::string(c.name) + "_change_ratio", std::to_string(change / firstChange[order]));
    ::testing::Test::RecordProperty(std::string(c.name) + "_density_fall", std::to_string(last[0] / first[0]));
  }
}

}  // namespace
