// The level step on full-size arrays: its forms against the literal step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "solver/full_grid.h"
#include "solver/oracle.h"
#include "solver/solver.h"

namespace {

using namespace zpr::testing;
using zpr::grid::kCells;
using zpr::grid::kStateFloats;
namespace solver = zpr::solver;

TEST(LevelStep, UniformStateStaysUnchangedBitForBit) {
  SolverArrays a;
  float cell[5];
  setCell(cell, 1.0f, -0.85f, 0.1f, 0.05f, 1 / kGamma);
  fillUniform(a.fine.get(), cell);
  solver::levelStep(a.fine.get(), a.view(), 0.4f, kGamma);
  solver::levelStepParallel(a.fine.get(), a.view(), 0.4f, kGamma, solver::kExportThreads);
  for (std::size_t i = 0; i < kStateFloats; ++i)
    ASSERT_EQ(std::memcmp(a.fine.get() + i, cell + i % 5, 4), 0) << "float " << i;
}

TEST(LevelStep, NegativePressureCellTurnsItselfAndItsSixNeighboursIntoNan) {
  SolverArrays a;
  States parallel;
  fillFreeStream(a.fine.get(), 0.5f);
  float freeStream[5];
  std::memcpy(freeStream, a.fine.get(), sizeof freeStream);
  setCell(a.fine.get() + stateIndex(100, 120, 140), 1.0f, -0.5f, 0, 0, -0.3f);
  parallel.copyFrom(a.coarse.get(), a.fine.get());

  solver::levelStep(a.fine.get(), a.view(), 0.3f, kGamma);
  solver::levelStepParallel(parallel.fine.get(), a.view(), 0.3f, kGamma, solver::kExportThreads);
  // Which NaN an operation passes on (sign, payload) follows the operand order the
  // compiler picks for each form; where the NaNs are is what both forms must agree on.
  EXPECT_EQ(firstDifference(a.fine.get(), parallel.fine.get(), kStateFloats, 5, true), "");

  int nanCells = 0;
  for (int x = 0; x < kCells; ++x)
    for (int y = 0; y < kCells; ++y)
      for (int z = 0; z < kCells; ++z) {
        const float* q = a.fine.get() + stateIndex(x, y, z);
        const int distance = std::abs(x - 100) + std::abs(y - 120) + std::abs(z - 140);
        if (distance <= 1) {
          for (int c = 0; c < 5; ++c) ASSERT_TRUE(std::isnan(q[c])) << x << " " << y << " " << z << " " << c;
          ++nanCells;
        } else {
          ASSERT_EQ(std::memcmp(q, freeStream, sizeof freeStream), 0) << x << " " << y << " " << z;
        }
      }
  EXPECT_EQ(nanCells, 7);
}

// Every instruction-set path and the parallel form give the literal step's bits,
// ghost layers untouched; the fine level's means land in the coarse block as the
// literal restriction gives them.
TEST(LevelStep, EveryFormGivesTheLiteralStepsBits) {
  SolverArrays a;
  fillRandomFlow(a.fine.get(), 3);
  fillRandomFlow(a.coarse.get(), 4);
  clearGeometry(a.geometry.get());
  const float dt = 0.15f;
  States input, expected, restricted;
  input.copyFrom(a.coarse.get(), a.fine.get());
  expected.copyFrom(a.coarse.get(), a.fine.get());
  zpr::oracle::levelStep(expected.fine.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), dt, kGamma);
  // Without walls the literal boundary step's restriction reads the same fine level.
  restricted.copyFrom(a.coarse.get(), a.fine.get());
  zpr::oracle::boundaryStep(restricted.coarse.get(), restricted.fine.get(), a.geometry.get(), 0);

  auto check = [&](const char* form) {
    EXPECT_EQ(firstDifference(a.fine.get(), expected.fine.get(), kStateFloats, 5), "") << form;
    EXPECT_EQ(firstDifference(a.coarse.get(), restricted.coarse.get(), kStateFloats, 5), "") << form;
    a.copyFrom(input);
  };
  for (solver::Isa isa : {solver::Isa::kAvx512, solver::Isa::kAvx2, solver::Isa::kBase}) {
    if (!solver::isaSupported(isa)) continue;
    solver::levelStep(a.fine.get(), a.view(), dt, kGamma, {a.coarse.get(), false}, isa);
    check(isa == solver::Isa::kAvx512 ? "AVX-512" : isa == solver::Isa::kAvx2 ? "AVX2" : "SSE2");
  }
  // Teams whose shares are equal, unequal, or leave threads without planes.
  for (int threads : {solver::kExportThreads, 7, 64}) {
    solver::levelStepParallel(a.fine.get(), a.view(), dt, kGamma, threads, {a.coarse.get(), false});
    check((std::to_string(threads) + " threads").c_str());
  }
}

}  // namespace
