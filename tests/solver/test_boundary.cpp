// Walls, level coupling and ground: the boundary step and the coarse-level parts of
// a time step.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "common/grid.h"
#include "solver/exports.h"
#include "solver/full_grid.h"
#include "solver/solver.h"

namespace {

using namespace zpr::testing;
using zpr::grid::kCells;
using zpr::grid::kStateFloats;
namespace solver = zpr::solver;
namespace grid = zpr::grid;

// The reflected state of a mirror state m at a wall with normal n, written out
// from the formulas.
std::array<float, 5> reflected(const float* m, float nx, float ny, float nz) {
  const float r = float(1.0 / m[0]);
  const float u = float(double(m[1]) * r), v = float(double(m[2]) * r), w = float(double(m[3]) * r);
  const float e = float(double(m[4]) * r);
  const float d = float((double(ny) * v + double(nx) * u) + double(nz) * w);
  const float vel[3] = {float(u - double(nx) * 2 * d), float(v - double(ny) * 2 * d), float(w - double(nz) * 2 * d)};
  return {m[0], float(double(m[0]) * vel[0]), float(double(m[0]) * vel[1]), float(double(m[0]) * vel[2]),
          float(double(m[0]) * e)};
}

struct Tunnel {
  SolverArrays a;
  Tunnel() {
    fillRandomFlow(a.coarse.get(), 1);
    fillRandomFlow(a.fine.get(), 2);
    clearGeometry(a.geometry.get());
  }
};

const float* cell(const float* state, int x, int y, int z) { return state + stateIndex(x, y, z); }

// Runs the boundary step on the tunnel in the single-thread form, and in the parallel
// form on a copy (with a team whose shares differ in size as well), and checks that
// they agree. Returns the states from before the step.
std::unique_ptr<States> boundaryInBothForms(SolverArrays& a, int ground) {
  auto before = std::make_unique<States>();
  before->copyFrom(a.coarse.get(), a.fine.get());
  solver::boundaryStep(a.view(), ground);
  for (int threads : {solver::kExportThreads, 7}) {
    States parallel;
    parallel.copyFrom(before->coarse.get(), before->fine.get());
    solver::Arrays view = a.view();
    view.fine = parallel.fine.get();
    view.coarse = parallel.coarse.get();
    solver::boundaryStepParallel(view, ground, threads);
    EXPECT_EQ(firstDifference(parallel.fine.get(), a.fine.get(), kStateFloats, 5), "") << threads << " threads";
  }
  return before;
}

TEST(BoundaryStep, WithoutWallsOnlyTheGhostFacesChange) {
  Tunnel t;
  const auto before = boundaryInBothForms(t.a, 0);
  for (int x = 0; x < kCells; ++x)
    for (int y = 0; y < kCells; ++y)
      for (int z = 0; z < kCells; ++z) {
        const int low[3] = {x, y, z};
        int ghostAxis = -1, ghosts = 0;
        for (int axis = 0; axis < 3; ++axis)
          if (low[axis] == 0 || low[axis] == 251) ghostAxis = axis, ++ghosts;
        const float* now = cell(t.a.fine.get(), x, y, z);
        if (ghosts != 1) {
          ASSERT_EQ(std::memcmp(now, cell(before->fine.get(), x, y, z), 20), 0) << x << " " << y << " " << z;
          continue;
        }
        int c[3];
        for (int axis = 0; axis < 3; ++axis)
          c[axis] = axis == ghostAxis ? (low[axis] == 0 ? 100 : 151) : grid::fineToCoarse(low[axis]);
        ASSERT_EQ(std::memcmp(now, cell(t.a.coarse.get(), c[0], c[1], c[2]), 20), 0) << x << " " << y << " " << z;
      }
  EXPECT_EQ(firstDifference(t.a.coarse.get(), before->coarse.get(), kStateFloats, 5), "");
}

// Normals, the mirror they select, and wall positions far apart.
struct ReflectionCase {
  float n[3];
  int offset[3];
  int at[3];
};

const ReflectionCase kReflections[] = {
    {{1, 0, 0}, {1, 0, 0}, {40, 40, 40}},
    {{0.6f, 0.8f, 0}, {1, 1, 0}, {60, 40, 40}},
    {{0.5f, -0.5f, 0.70710677f}, {1, 0, 1}, {80, 40, 40}},   // 0.5 rounds up, -0.5 to 0
    {{-0.6f, 0, -0.8f}, {-1, 0, -1}, {100, 40, 40}},
    {{0.49f, -0.51f, 0.7f}, {0, -1, 1}, {120, 40, 40}},
    {{0, 0, -1}, {0, 0, -1}, {140, 40, 1}},                   // mirror in the ghost layer
    {{-1, 0, 0}, {-1, 0, 0}, {1, 60, 60}},
};

TEST(BoundaryStep, WallCellsTakeTheReflectedStateOfTheirMirror) {
  Tunnel t;
  for (const auto& c : kReflections) setWall(t.a.geometry.get(), c.at[0], c.at[1], c.at[2], c.n[0], c.n[1], c.n[2]);
  // Only a flag of exactly 1.0 makes a wall cell.
  const float notWalls[] = {0.999999f, 2.0f, grid::kSolidFlag};
  for (int i = 0; i < 3; ++i) {
    setWall(t.a.geometry.get(), 160 + 10 * i, 40, 40, 1, 0, 0);
    t.a.geometry[zpr::grid::geometryIndex(160 + 10 * i, 40, 40)] = notWalls[i];
  }
  const auto before = boundaryInBothForms(t.a, 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::memcmp(cell(t.a.fine.get(), 160 + 10 * i, 40, 40), cell(before->fine.get(), 160 + 10 * i, 40, 40), 20), 0)
        << "flag " << notWalls[i];

  for (const auto& c : kReflections) {
    const float* m = cell(before->fine.get(), c.at[0] + c.offset[0], c.at[1] + c.offset[1], c.at[2] + c.offset[2]);
    const auto expected = reflected(m, c.n[0], c.n[1], c.n[2]);
    const float* now = cell(t.a.fine.get(), c.at[0], c.at[1], c.at[2]);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(now[k], expected[k]) << "wall at x " << c.at[0] << ", component " << k;
  }
  // Normal (1, 0, 0): the state of (x + 1, y, z) with its x momentum negated.
  const float* m = cell(before->fine.get(), 41, 40, 40);
  const float* w = cell(t.a.fine.get(), 40, 40, 40);
  EXPECT_EQ(w[0], m[0]);
  EXPECT_NEAR(w[1], -m[1], 1e-6 * std::fabs(m[1]));
  EXPECT_NEAR(w[2], m[2], 1e-6 * std::fabs(m[2]) + 1e-12);
  EXPECT_NEAR(w[4], m[4], 1e-6 * m[4]);
}

// Normals that are not finite or lie outside [-1, 1] pick a neighbour (a NaN
// component counts as 0) and never lead outside the array.
TEST(BoundaryStep, DamagedNormalsStayInsideTheArray) {
  Tunnel t;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const ReflectionCase damaged[] = {
      {{-inf, 0, 0}, {-1, 0, 0}, {1, 5, 5}},
      {{9, nan, 0}, {1, 0, 0}, {250, 7, 7}},
      {{0, 2, 1e30f}, {0, 1, 1}, {5, 250, 250}},
      {{nan, nan, nan}, {0, 0, 0}, {6, 1, 1}},
      {{-3, -inf, -2}, {-1, -1, -1}, {1, 1, 1}},
  };
  for (const auto& c : damaged) setWall(t.a.geometry.get(), c.at[0], c.at[1], c.at[2], c.n[0], c.n[1], c.n[2]);
  const auto before = boundaryInBothForms(t.a, 0);
  for (const auto& c : damaged) {
    // The density identifies the mirror that was read.
    const float* m = cell(before->fine.get(), c.at[0] + c.offset[0], c.at[1] + c.offset[1], c.at[2] + c.offset[2]);
    EXPECT_EQ(cell(t.a.fine.get(), c.at[0], c.at[1], c.at[2])[0], m[0]) << "wall at " << c.at[0] << " " << c.at[1];
  }
}

// A full step with dt = 0 shows the coupling: the level steps leave every value as
// the boundary work left it.
void stepWithoutAdvance(SolverArrays& a, int ground, bool multi) {
  (multi ? HT3 : ST3)(a.coarse.get(), a.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(),
                      0.0f, kGamma, 1, ground);
}

TEST(BoundaryStep, RestrictionAveragesInSinglePrecision) {
  for (bool multi : {false, true}) {
    SolverArrays a;
    fillFreeStream(a.coarse.get(), 0.5f);
    const float fine[5] = {1.0f, -0.2f, 0.0f, 0.0f, 2.0f};
    fillUniform(a.fine.get(), fine);
    clearGeometry(a.geometry.get());
    stepWithoutAdvance(a, 0, multi);
    for (int X : {101, 125, 150})
      for (int Z : {101, 150}) {
        const float* c = cell(a.coarse.get(), X, 130, Z);
        EXPECT_EQ(c[0], 1.0f);
        EXPECT_EQ(c[1], -0.2000002f);
        EXPECT_NE(c[1], -0.2f);
      }
    // Outside the block the coarse level keeps its own state.
    EXPECT_EQ(cell(a.coarse.get(), 100, 130, 130)[1], -0.5f);
  }
}

TEST(BoundaryStep, GroundMirrorsBothLevelsAndOnlyOneTurnsItOn) {
  SolverArrays a;
  fillRandomFlow(a.coarse.get(), 4);
  fillRandomFlow(a.fine.get(), 5);
  clearGeometry(a.geometry.get());
  States start, off, two, multi;
  start.copyFrom(a.coarse.get(), a.fine.get());
  off.copyFrom(a.coarse.get(), a.fine.get());
  two.copyFrom(a.coarse.get(), a.fine.get());
  multi.copyFrom(a.coarse.get(), a.fine.get());
  stepWithoutAdvance(a, 1, false);
  auto run = [&](States& s, int ground, bool parallel) {
    (parallel ? HT3 : ST3)(s.coarse.get(), s.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(),
                           a.fluxZ.get(), 0.0f, kGamma, 1, ground);
  };
  run(multi, 1, true);
  run(off, 0, false);
  run(two, 2, true);
  EXPECT_EQ(firstDifference(multi.fine.get(), a.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(multi.coarse.get(), a.coarse.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(two.fine.get(), off.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(two.coarse.get(), off.coarse.get(), kStateFloats, 5), "");

  auto mirrors = [](const float* low, const float* high) {
    return low[0] == high[0] && low[1] == high[1] && low[2] == high[2] && low[3] == -high[3] && low[4] == high[4];
  };
  for (int x = 1; x <= 250; ++x)
    for (int y = 1; y <= 250; ++y) {
      ASSERT_TRUE(mirrors(cell(a.fine.get(), x, y, 0), cell(a.fine.get(), x, y, 1))) << x << " " << y;
      for (int k = 1; k <= 100; ++k)
        ASSERT_TRUE(mirrors(cell(a.coarse.get(), x, y, 101 - k), cell(a.coarse.get(), x, y, 100 + k)))
            << x << " " << y << " " << k;
      // Ground off: the coarse cells below the plane keep their state.
      ASSERT_EQ(std::memcmp(cell(off.coarse.get(), x, y, 37), cell(start.coarse.get(), x, y, 37), 20), 0);
    }
}

}  // namespace
