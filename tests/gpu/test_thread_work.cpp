// The kernels' per-thread work run on the CPU: single cells against the written
// formulas, and every kernel over its whole launch grid on full-size arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "gpu/host_device.h"
#include "gpu/thread_work.h"
#include "solver/full_grid.h"

namespace {

using namespace zpr::gpu;
using zpr::gpu::testing::runOnHost;
using zpr::grid::geometryIndex;
using zpr::grid::kCells;
using zpr::grid::stateIndex;
using zpr::testing::allocateHugeFloats;
using zpr::testing::clearGeometry;
using zpr::testing::fillRandomFlow;
using zpr::testing::HugeFloats;
using zpr::testing::setCell;
using zpr::testing::setWall;

// The thread that handles fine cell (x, y, z) in the three-dimensional kernels.
Thread threadFor(int x, int y, int z) { return {z, y, x, (z - 1) / 2}; }

// Full-size arrays; pages are touched only where a test writes.
struct Grids {
  HugeFloats snapshot = allocateHugeFloats(zpr::grid::kStateFloats);
  HugeFloats fine = allocateHugeFloats(zpr::grid::kStateFloats);
  HugeFloats geometry = allocateHugeFloats(zpr::grid::kGeometryFloats);
};

TEST(Reflect, AWallCellTakesItsMirrorCellsStateWithTheVelocityReflected) {
  // Mirror state: rho 2, velocity (0.25, -0.125, 0.375), specific energy 2.5.
  const float mirror[5] = {2.0f, 0.5f, -0.25f, 0.75f, 5.0f};
  const struct {
    float n[3];
    int offset[3];
  } rows[] = {
      {{1, 0, 0}, {1, 0, 0}},
      {{0, -1, 0}, {0, -1, 0}},
      {{0.6f, 0.8f, 0}, {1, 1, 0}},
      {{0.5f, -0.5f, std::sqrt(0.5f)}, {1, 0, 1}},  // exactly 0.5 goes up, exactly -0.5 stays
      {{-0.48f, 0.6f, -0.64f}, {0, 1, -1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.n[0]) + " " + std::to_string(row.n[1]) + " " + std::to_string(row.n[2]));
    Grids g;
    const int x = 40, y = 50, z = 60;
    setWall(g.geometry.get(), x, y, z, row.n[0], row.n[1], row.n[2]);
    std::memcpy(&g.snapshot[stateIndex(x + row.offset[0], y + row.offset[1], z + row.offset[2])], mirror, 20);
    reflectThread(threadFor(x, y, z), g.snapshot.get(), g.fine.get(), g.geometry.get());

    const double vel[3] = {0.25, -0.125, 0.375};
    const double d = row.n[0] * vel[0] + row.n[1] * vel[1] + row.n[2] * vel[2];
    const float* q = &g.fine[stateIndex(x, y, z)];
    EXPECT_EQ(q[0], 2.0f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[1 + c], 2.0 * (vel[c] - 2.0 * d * row.n[c]), 1e-6) << c;
    EXPECT_NEAR(q[4], 5.0, 1e-6);
  }
}

TEST(Reflect, OnlyAFlagOfExactlyOneMakesAWallCell) {
  for (float flag : {0.999999f, 2.0f, 3.0f, 0.0f}) {
    Grids g;
    setWall(g.geometry.get(), 7, 8, 9, 1, 0, 0);
    g.geometry[geometryIndex(7, 8, 9)] = flag;
    setCell(&g.snapshot[stateIndex(8, 8, 9)], 1, 0.5f, 0, 0, 1);
    float* q = &g.fine[stateIndex(7, 8, 9)];
    const float before[5] = {1, 2, 3, 4, 5};
    std::memcpy(q, before, 20);
    reflectThread(threadFor(7, 8, 9), g.snapshot.get(), g.fine.get(), g.geometry.get());
    EXPECT_EQ(std::memcmp(q, before, 20), 0) << flag;
  }
}

TEST(Reflect, WallCellsThatMirrorEachOtherReadTheStateBeforeTheReflection) {
  // Two wall cells facing each other: each takes the other's old state, whichever
  // thread runs first.
  for (bool lowFirst : {true, false}) {
    Grids g;
    setWall(g.geometry.get(), 20, 30, 40, 1, 0, 0);
    setWall(g.geometry.get(), 21, 30, 40, -1, 0, 0);
    setCell(&g.fine[stateIndex(20, 30, 40)], 1.0f, 0.5f, 0, 0, 0.7f);
    setCell(&g.fine[stateIndex(21, 30, 40)], 1.25f, -0.25f, 0, 0, 0.9f);
    for (int x : {20, 21}) std::memcpy(&g.snapshot[stateIndex(x, 30, 40)], &g.fine[stateIndex(x, 30, 40)], 20);
    const Thread low = threadFor(20, 30, 40), high = threadFor(21, 30, 40);
    const Thread order[2] = {lowFirst ? low : high, lowFirst ? high : low};
    for (const Thread& t : order) reflectThread(t, g.snapshot.get(), g.fine.get(), g.geometry.get());
    const float* a = &g.fine[stateIndex(20, 30, 40)];
    const float* b = &g.fine[stateIndex(21, 30, 40)];
    EXPECT_EQ(a[0], 1.25f);
    EXPECT_FLOAT_EQ(a[1], 1.25f * 0.25f);  // the old velocity of the other cell, reflected
    EXPECT_EQ(b[0], 1.0f);
    EXPECT_FLOAT_EQ(b[1], -0.5f);
  }
}

TEST(Average, ACoarseBlockCellIsTheSinglePrecisionMeanOfItsFineCells) {
  HugeFloats coarse = allocateHugeFloats(zpr::grid::kStateFloats);
  HugeFloats fine = allocateHugeFloats(zpr::grid::kStateFloats);
  // Coarse cell (117, 103, 150) covers fine cells 81..85, 11..15, 246..250.
  for (int x = 81; x <= 85; ++x)
    for (int y = 11; y <= 15; ++y)
      for (int z = 246; z <= 250; ++z) {
        float* f = &fine[stateIndex(x, y, z)];
        f[0] = 1.0f;
        f[1] = -0.2f;
        f[2] = f[3] = 0.0f;
        f[4] = float(x + y + z);
      }
  averageThread(Thread{50, 3, 17, 0}, coarse.get(), fine.get());
  const float* q = &coarse[stateIndex(117, 103, 150)];
  EXPECT_EQ(q[0], 1.0f);
  // 125 additions of -0.2 in single precision times 0.008: close to, not exactly, -0.2.
  EXPECT_NE(q[1], -0.2f);
  EXPECT_NEAR(q[1], -0.2000002, 1e-7);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_NEAR(q[4], 83 + 13 + 248, 1e-4);
}

// Van Leer's split fluxes in single precision: they add up to the Euler flux in every
// Mach range, and the thresholds m = 1 and m = -1 fall as written.
TEST(SplitFlux, PartsAddUpToTheEulerFluxInEveryMachRange) {
  const GasConstants g = makeGasConstantsSingle(1.4f);
  for (int axis = 0; axis < 3; ++axis)
    for (float mach : {-2.5f, -1.0f, -0.999f, -0.4f, 0.0f, 0.3f, 0.999f, 1.0f, 1.8f}) {
      SCOPED_TRACE("axis " + std::to_string(axis) + " Mach " + std::to_string(mach));
      const float rho = 1.3f, p = 0.9f, a = std::sqrt(1.4f * p / rho);
      float vel[3] = {0.2f * a, -0.3f * a, 0.1f * a};
      vel[axis] = mach * a;
      float Q[5];
      setCell(Q, rho, vel[0], vel[1], vel[2], p);
      const CellQuantities c = quantitiesOf(Q, g);
      float plus[5], minus[5];
      switch (axis) {
        case 0: splitFlux<0, true>(c, g, plus), splitFlux<0, false>(c, g, minus); break;
        case 1: splitFlux<1, true>(c, g, plus), splitFlux<1, false>(c, g, minus); break;
        default: splitFlux<2, true>(c, g, plus), splitFlux<2, false>(c, g, minus); break;
      }
      const double un = vel[axis], mass = rho * un;
      const double h = a * a / 0.4 + 0.5 * (vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
      double euler[5] = {mass, mass * vel[0], mass * vel[1], mass * vel[2], mass * h};
      euler[1 + axis] += p;
      for (int n = 0; n < 5; ++n) EXPECT_NEAR(plus[n] + minus[n], euler[n], 2e-6 * (1 + std::abs(euler[n]))) << n;
    }
}

TEST(SplitFlux, MachOneIsSupersonicForThePositivePartOnly) {
  // gamma 2, rho 1, p 0.5: the speed of sound is exactly 1, so |u| = 1 is |m| = 1.
  const GasConstants g = makeGasConstantsSingle(2.0f);
  for (float u : {1.0f, -1.0f}) {
    const float Q[5] = {1.0f, u, 0.0f, 0.0f, 1.0f};
    const CellQuantities c = quantitiesOf(Q, g);
    ASSERT_EQ(c.a, 1.0f);
    float plus[5], minus[5];
    splitFlux<0, true>(c, g, plus);
    splitFlux<0, false>(c, g, minus);
    if (u > 0) {
      EXPECT_EQ(plus[0], 1.0f);  // full flux: rho u
      EXPECT_EQ(plus[1], 1.5f);  // rho u^2 + p
      EXPECT_EQ(minus[0], -0.0f);  // subsonic formula, zero at m = 1
    } else {
      for (float f : plus) EXPECT_EQ(f, 0.0f);
      EXPECT_EQ(minus[0], -1.0f);  // subsonic formula: -rho a (m - 1)^2 / 4 = -1
    }
  }
}

// Each branch of each part on each axis against its own formula (in double): zero,
// the full Euler flux, or Van Leer's subsonic mass flux +-rho a (m +- 1)^2 / 4.
TEST(SplitFlux, EachPartTakesItsBranchOnEveryAxis) {
  enum Branch { Zero, Full, Subsonic };
  const struct {
    float mach;
    Branch plus, minus;
  } rows[] = {
      {-1.7f, Zero, Full},          // supersonic towards the low side
      {-0.45f, Subsonic, Subsonic},
      {0.6f, Subsonic, Subsonic},
      {2.2f, Full, Zero},           // supersonic towards the high side
  };
  const GasConstants g = makeGasConstantsSingle(1.4f);
  for (int axis = 0; axis < 3; ++axis)
    for (const auto& row : rows) {
      SCOPED_TRACE("axis " + std::to_string(axis) + " Mach " + std::to_string(row.mach));
      const float rho = 0.8f, p = 1.1f, a = std::sqrt(1.4f * p / rho);
      float vel[3] = {-0.1f * a, 0.25f * a, 0.15f * a};
      vel[axis] = row.mach * a;
      float Q[5];
      setCell(Q, rho, vel[0], vel[1], vel[2], p);
      const CellQuantities c = quantitiesOf(Q, g);
      const double m = double(c.vel[axis]) / c.a;
      float parts[2][5];
      switch (axis) {
        case 0: splitFlux<0, true>(c, g, parts[0]), splitFlux<0, false>(c, g, parts[1]); break;
        case 1: splitFlux<1, true>(c, g, parts[0]), splitFlux<1, false>(c, g, parts[1]); break;
        default: splitFlux<2, true>(c, g, parts[0]), splitFlux<2, false>(c, g, parts[1]); break;
      }
      for (int part = 0; part < 2; ++part) {
        const float* F = parts[part];
        const double sign = part == 0 ? 1.0 : -1.0;
        switch (part == 0 ? row.plus : row.minus) {
          case Zero:
            for (int n = 0; n < 5; ++n) EXPECT_EQ(F[n], 0.0f) << "part " << part << " component " << n;
            break;
          case Full: {
            const double mass = double(c.rho) * c.vel[axis];
            EXPECT_NEAR(F[0], mass, 1e-6 * (1 + std::abs(mass))) << "part " << part;
            EXPECT_NEAR(F[1 + axis], mass * c.vel[axis] + c.p, 1e-5) << "part " << part;
            EXPECT_NEAR(F[4], mass * c.h, 1e-5 * (1 + std::abs(mass * c.h))) << "part " << part;
            break;
          }
          case Subsonic: {
            const double mass = sign * 0.25 * c.rho * c.a * (m + sign) * (m + sign);
            EXPECT_NEAR(F[0], mass, 1e-6) << "part " << part;
            EXPECT_EQ(F[0] > 0, part == 0) << "part " << part;  // each part carries mass its own way
            for (int d = 0; d < 3; ++d)
              if (d != axis) EXPECT_NEAR(F[1 + d], mass * c.vel[d], 1e-6) << "part " << part << " axis " << d;
            break;
          }
        }
      }
    }
}

// A wall cell whose mirror is itself a wall cell (whose own mirror is a flow cell)
// takes the mirror's state from before the reflection, whichever thread runs first.
TEST(Reflect, AWallWhoseMirrorIsAWallReadsTheMirrorsOldState) {
  for (bool chainFirst : {true, false}) {
    SCOPED_TRACE(chainFirst ? "outer wall first" : "inner wall first");
    Grids g;
    setWall(g.geometry.get(), 50, 60, 70, 0, 0, 1);   // mirror (50, 60, 71), a wall
    setWall(g.geometry.get(), 50, 60, 71, 0, 1, 0);   // mirror (50, 61, 71), flow
    setCell(&g.fine[stateIndex(50, 60, 71)], 1.5f, 0, 0, 0.75f, 0.8f);
    setCell(&g.fine[stateIndex(50, 61, 71)], 0.5f, 0, 0.25f, 0, 0.6f);
    for (auto [y, z] : {std::pair{60, 71}, std::pair{61, 71}})
      std::memcpy(&g.snapshot[stateIndex(50, y, z)], &g.fine[stateIndex(50, y, z)], 20);
    const Thread outer = threadFor(50, 60, 70), inner = threadFor(50, 60, 71);
    for (const Thread& t : {chainFirst ? outer : inner, chainFirst ? inner : outer})
      reflectThread(t, g.snapshot.get(), g.fine.get(), g.geometry.get());
    const float* a = &g.fine[stateIndex(50, 60, 70)];
    const float* b = &g.fine[stateIndex(50, 60, 71)];
    EXPECT_EQ(a[0], 1.5f);                // the old state of (50, 60, 71)
    EXPECT_FLOAT_EQ(a[3], -0.75f * 1.5f);  // its z velocity reflected
    EXPECT_EQ(b[0], 0.5f);                // the flow cell's state
    EXPECT_FLOAT_EQ(b[2], -0.25f * 0.5f);
  }
}

// Every kernel over its whole launch grid, surplus threads included, writes exactly
// the cells of its range and nothing else: in particular no fine ghost edge or corner
// and no coarse ghost cell. Inputs differ from the targets, so every write shows.
TEST(Kernels, EachKernelWritesExactlyItsCells) {
  HugeFloats coarse = allocateHugeFloats(zpr::grid::kStateFloats);
  HugeFloats fine = allocateHugeFloats(zpr::grid::kStateFloats);
  HugeFloats scratch = allocateHugeFloats(zpr::grid::kStateFloats);
  HugeFloats geometry = allocateHugeFloats(zpr::grid::kGeometryFloats);
  HugeFloats before = allocateHugeFloats(zpr::grid::kStateFloats);
  clearGeometry(geometry.get());
  // Walls at interior corners and edges (mirrors inward), and wall flags in the ghost
  // layers, which must be ignored.
  setWall(geometry.get(), 1, 1, 1, 0.57735f, 0.57735f, 0.57735f);
  setWall(geometry.get(), 250, 250, 250, -0.57735f, -0.57735f, -0.57735f);
  setWall(geometry.get(), 1, 250, 125, 0.6f, -0.8f, 0);
  setWall(geometry.get(), 125, 125, 125, 0, 0, 1);
  setWall(geometry.get(), 0, 100, 100, 1, 0, 0);
  setWall(geometry.get(), 100, 251, 100, 0, -1, 0);
  setWall(geometry.get(), 251, 251, 251, -1, 0, 0);
  const auto isWall = [&](int x, int y, int z) { return geometry[geometryIndex(x, y, z)] == 1.0f; };

  const auto interior = [](int n) { return n >= 1 && n <= 250; };
  const auto ghost = [](int n) { return n == 0 || n == 251; };
  const auto inBlock = [](int n) { return n >= 101 && n <= 150; };
  const auto mirrored = [](const float* from, const float* to) {
    return to[0] == from[0] && to[1] == from[1] && to[2] == from[2] && to[3] == -from[3] && to[4] == from[4];
  };

  struct Row {
    const char* kernel;
    float* target;
    std::function<void()> run;
    std::function<bool(int, int, int)> written;
    std::function<bool(int, int, int)> valueOk;  // of a written cell
  };
  const Row rows[] = {
      {"K_reflect", fine.get(),
       [&] {
         runOnHost(kReflectLaunch, [&](const Thread& t) { reflectThread(t, scratch.get(), fine.get(), geometry.get()); });
       },
       [&](int x, int y, int z) { return interior(x) && interior(y) && interior(z) && isWall(x, y, z); }, nullptr},
      {"K_average", coarse.get(),
       [&] { runOnHost(kAverageLaunch, [&](const Thread& t) { averageThread(t, coarse.get(), fine.get()); }); },
       [&](int x, int y, int z) { return inBlock(x) && inBlock(y) && inBlock(z); }, nullptr},
      {"K_faces", fine.get(),
       [&] { runOnHost(kFacesLaunch, [&](const Thread& t) { facesThread(t, coarse.get(), fine.get()); }); },
       [&](int x, int y, int z) {
         return ghost(x) + ghost(y) + ghost(z) == 1 && (ghost(x) || interior(x)) && (ghost(y) || interior(y)) &&
                (ghost(z) || interior(z));
       },
       [&](int x, int y, int z) {
         // The coarse cell beside the block that covers this ghost cell.
         const auto side = [](int n) { return n == 0 ? 100 : n == 251 ? 151 : zpr::grid::fineToCoarse(n); };
         return std::memcmp(&fine[stateIndex(x, y, z)], &coarse[stateIndex(side(x), side(y), side(z))], 20) == 0;
       }},
      {"K_groundQ", fine.get(),
       [&] { runOnHost(kGroundQLaunch, [&](const Thread& t) { groundFineThread(t, fine.get()); }); },
       [&](int x, int y, int z) { return interior(x) && interior(y) && z == 0; },
       [&](int x, int y, int) { return mirrored(&fine[stateIndex(x, y, 1)], &fine[stateIndex(x, y, 0)]); }},
      {"K_groundP", coarse.get(),
       [&] { runOnHost(kGroundPLaunch, [&](const Thread& t) { groundCoarseThread(t, coarse.get()); }); },
       [&](int x, int y, int z) { return interior(x) && interior(y) && z >= 1 && z <= 100; },
       [&](int x, int y, int z) {
         return mirrored(&coarse[stateIndex(x, y, 201 - z)], &coarse[stateIndex(x, y, z)]);
       }},
      {"K_flux", scratch.get(),
       [&] { runOnHost(kFluxLaunch, [&](const Thread& t) { fluxThread(t, coarse.get(), scratch.get(), 1.4f); }); },
       [&](int x, int y, int z) { return interior(x) && interior(y) && interior(z); }, nullptr},
      {"K_update", coarse.get(),
       [&] { runOnHost(kUpdateLaunch, [&](const Thread& t) { updateThread(t, coarse.get(), scratch.get(), 0.5f); }); },
       [&](int x, int y, int z) { return interior(x) && interior(y) && interior(z); }, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kernel);
    fillRandomFlow(coarse.get(), 1);
    fillRandomFlow(fine.get(), 2);
    fillRandomFlow(scratch.get(), 3);
    std::memcpy(before.get(), row.target, zpr::grid::kStateBytes);
    row.run();
    long wrong = 0, badValues = 0, written = 0;
    std::string first;
    for (int x = 0; x < kCells; ++x)
      for (int y = 0; y < kCells; ++y)
        for (int z = 0; z < kCells; ++z) {
          const std::size_t i = stateIndex(x, y, z);
          const bool changed = std::memcmp(&before[i], &row.target[i], 20) != 0;
          const bool expected = row.written(x, y, z);
          written += changed;
          if (changed != expected && wrong++ == 0)
            first = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
                    (changed ? " written" : " not written");
          if (changed && row.valueOk && !row.valueOk(x, y, z)) ++badValues;
        }
    EXPECT_EQ(wrong, 0) << "first: " << first;
    EXPECT_EQ(badValues, 0);
    EXPECT_GT(written, 0);
  }
}

}  // namespace
