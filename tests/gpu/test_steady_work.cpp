// The steady mode's kernels, run thread by thread on the CPU over their launch grids,
// against the CPU library's multigrid on a small grid with a solid block, a wall
// plane, a plate one cell thick, a corner and fixed cells: the coarsening, the
// transfers and the reflection are the same bodies and give the same bits; the
// residual and the smoother use the kernel's own split fluxes and agree up to
// rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

#include "common/gas.h"
#include "gpu/host_device.h"
#include "gpu/steady_work.h"
#include "solver/full_grid.h"
#include "solver/multigrid.h"

namespace {

namespace mg = zpr::solver::mg;
using namespace zpr::gpu;
using zpr::gpu::testing::runOnHost;
using zpr::testing::kGamma;
using zpr::testing::noise;
using zpr::testing::setCell;

constexpr int C = 5;
constexpr int kFinerCells = 13;  // odd: the last coarser cell has one child per axis

void setCut(mg::Grid& g, int x, int y, int z, float nx, float ny, float nz) {
  const std::size_t i = g.cell(x, y, z);
  g.kind[i] = mg::Kind::kCut;
  g.normal[3 * i] = nx;
  g.normal[3 * i + 1] = ny;
  g.normal[3 * i + 2] = nz;
}

// The finer grid: flow, with a solid block under a wall plane at z = 4, a plate one
// cell thick at x = 9 (walls looking both ways), a corner of walls at the high y, z
// edge, and fixed cells at low x, y.
mg::Grid finerFixture() {
  mg::Grid g = mg::uniformGrid(kFinerCells, mg::Kind::kFlow);
  for (int x = 2; x <= 6; ++x)
    for (int y = 2; y <= 7; ++y) {
      for (int z = 1; z <= 3; ++z) g.kind[g.cell(x, y, z)] = mg::Kind::kSolid;
      setCut(g, x, y, 4, 0, 0, 1);
    }
  for (int y = 3; y <= 10; ++y)
    for (int z = 6; z <= 11; ++z) setCut(g, 9, y, z, (y + z) % 2 ? 1.0f : -1.0f, 0, 0);
  const float h = float(1 / std::sqrt(2.0));
  for (int x = 1; x <= 8; ++x) {
    setCut(g, x, 12, 12, 0, -h, -h);
    g.kind[g.cell(x, 13, 13)] = mg::Kind::kSolid;
  }
  for (int y = 1; y <= 2; ++y)
    for (int z = 1; z <= kFinerCells; ++z) g.kind[g.cell(1, y, z)] = mg::Kind::kFixed;
  return g;
}

// A physical state in every cell of a grid of n, ghost layers included.
std::vector<float> stateOf(int n, std::uint64_t seed) {
  std::vector<float> q(C * mg::cellsOf(n));
  for (std::size_t i = 0; i < mg::cellsOf(n); ++i) {
    const std::uint64_t s = seed * 7919 + 5 * i;
    setCell(&q[C * i], 1.0f + 0.3f * noise(s), 1.2f * noise(s + 1), 0.9f * noise(s + 2), 0.7f * noise(s + 3),
            0.7f + 0.2f * noise(s + 4));
  }
  return q;
}

// The kernels' form of a grid: its kinds, normals and mirrors made by K_coarsen and
// K_mirror from the finer grid.
struct DeviceGrid {
  std::vector<CellKind> kind;
  std::vector<float> normal;
  std::vector<std::int32_t> mirror;
  GridView view;

  DeviceGrid(const GridView& finer, int nc)
      : kind(mg::cellsOf(nc), CellKind(0xee)), normal(3 * mg::cellsOf(nc), -7.0f), mirror(mg::cellsOf(nc), 12345) {
    view = GridView{nc, kind.data(), normal.data(), mirror.data(), nullptr, false};
    runOnHost(gridLaunch(nc), [&](const Thread& t) { coarsenThread(t, finer, nc, kind.data(), normal.data()); });
    runOnHost(gridLaunch(nc), [&](const Thread& t) { mirrorThread(t, view, mirror.data()); });
  }
};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = std::abs(double(a[i]) - double(b[i]));
    largest = d > largest || std::isnan(d) ? d : largest;
  }
  return largest;
}

struct Fixture {
  mg::Grid finer = finerFixture();
  mg::Grid coarse;
  DeviceGrid device;
  Fixture() : device(finer.view(), mg::coarserOf(kFinerCells)) { mg::coarsen(finer, coarse); }
};

// Every cell, ghost layers included, with the kind, normal and mirror the CPU
// library derives: the kernels cover the grid exactly once and index it as it does.
TEST(SteadyWork, CoarseningGivesTheCpuLibrarysKindsNormalsAndMirrors) {
  Fixture f;
  ASSERT_EQ(f.coarse.n, 7);
  int kinds[4] = {};
  for (mg::Kind k : f.coarse.kind) ++kinds[int(k)];
  // The fixture has coarser cells of every kind, and cut cells with and without a
  // mirror.
  for (int k = 0; k < 4; ++k) EXPECT_GT(kinds[k], 0) << "kind " << k;
  EXPECT_EQ(std::memcmp(f.device.kind.data(), f.coarse.kind.data(), f.coarse.kind.size()), 0);
  EXPECT_EQ(f.device.normal, f.coarse.normal);
  EXPECT_EQ(f.device.mirror, f.coarse.mirror);

  // The tunnel's levels as the finer grid: the fine level's kinds from the mesh, the
  // coarse level's fixed block and cells under the ground.
  const zpr::HugeFloats geometry = zpr::allocateHugeFloats(zpr::grid::kGeometryFloats);
  zpr::testing::clearGeometry(geometry.get());
  zpr::testing::addSphere(geometry.get(), 118.6, 127.2, 60.3, 40.0);
  for (int level = 0; level < 2; ++level) {
    SCOPED_TRACE(level == 0 ? "fine level" : "coarse level");
    mg::Grid cpu;
    if (level == 0)
      mg::coarsenFineLevel(geometry.get(), cpu);
    else
      mg::coarsenCoarseLevel(true, cpu);
    const mg::Finer finer{nullptr, level == 0 ? geometry.get() : nullptr, level == 1};
    const DeviceGrid gpu(finer.view(), 125);
    EXPECT_EQ(std::memcmp(gpu.kind.data(), cpu.kind.data(), cpu.kind.size()), 0);
    EXPECT_EQ(gpu.normal, cpu.normal);
    EXPECT_EQ(gpu.mirror, cpu.mirror);
  }
}

// Restriction of states and residuals, reflection and both prolongations: the same
// bits as the CPU library.
TEST(SteadyWork, TransfersAndReflectionGiveTheCpuLibrarysBits) {
  Fixture f;
  const GridView fv = f.finer.view(), cv = f.device.view;
  const mg::Finer finer{&f.finer, nullptr, false};
  const std::vector<float> qf = stateOf(kFinerCells, 1), r = stateOf(kFinerCells, 2);

  std::vector<float> cpu(C * mg::cellsOf(f.coarse.n), -1.0f), gpu = cpu;
  mg::restrictState(finer, qf.data(), f.coarse, cpu.data(), 1);
  runOnHost(gridLaunch(cv.n), [&](const Thread& t) { restrictStateThread(t, fv, qf.data(), cv, gpu.data()); });
  EXPECT_TRUE(sameBits(cpu, gpu)) << "state restriction";

  std::fill(cpu.begin(), cpu.end(), -1.0f);
  std::fill(gpu.begin(), gpu.end(), -1.0f);
  mg::restrictResidual(finer, r.data(), f.coarse, cpu.data(), 1);
  runOnHost(gridLaunch(cv.n), [&](const Thread& t) { restrictResidualThread(t, fv, r.data(), cv, gpu.data()); });
  EXPECT_TRUE(sameBits(cpu, gpu)) << "residual restriction";

  cpu = stateOf(f.coarse.n, 3);
  gpu = cpu;
  mg::reflect(f.coarse, cpu.data(), 1);
  runOnHost(gridLaunch(cv.n), [&](const Thread& t) { reflectGridThread(t, cv, gpu.data()); });
  EXPECT_TRUE(sameBits(cpu, gpu)) << "reflection";
  EXPECT_FALSE(sameBits(cpu, stateOf(f.coarse.n, 3))) << "the reflection changed cut cells";

  // A coarse state a little off its restriction, so that the correction is small
  // enough for most cells to take it.
  const std::vector<float> restricted = stateOf(f.coarse.n, 4);
  std::vector<float> qc = restricted;
  for (std::size_t i = 0; i < qc.size(); ++i) qc[i] *= 1.0f + 0.05f * noise(9 * i + 1);
  for (bool trilinear : {false, true}) {
    SCOPED_TRACE(trilinear ? "trilinear" : "injection");
    std::vector<float> cpuFine = qf, gpuFine = qf;
    mg::prolong(f.coarse, qc.data(), restricted.data(), finer, cpuFine.data(), trilinear, kGamma, 1);
    runOnHost(gridLaunch(fv.n), [&](const Thread& t) {
      prolongThread(t, cv, qc.data(), restricted.data(), fv, gpuFine.data(), trilinear, kGamma);
    });
    EXPECT_TRUE(sameBits(cpuFine, gpuFine));
    EXPECT_FALSE(sameBits(cpuFine, qf)) << "the correction reached the finer grid";
  }
}

// The coarse-grid residual and three smoother cycles: the kernels' single-precision
// split fluxes against the CPU library's, within rounding of the flux scale, and
// exactly zero where only flow cells carry a residual.
TEST(SteadyWork, ResidualAndSmootherFollowTheCpuLibraryUpToRounding) {
  Fixture f;
  const GridView cv = f.device.view;
  const zpr::GasConstants gas = zpr::makeGasConstants(kGamma);
  const std::size_t floats = C * mg::cellsOf(f.coarse.n);
  const std::vector<float> q = stateOf(f.coarse.n, 5), p = stateOf(f.coarse.n, 6);
  std::vector<float> splits(120 * mg::sideOf(f.coarse.n) * mg::sideOf(f.coarse.n));
  std::vector<float> cpu(floats, -1.0f), gpu(floats, -1.0f);
  mg::residual(f.coarse, q.data(), p.data(), cpu.data(), splits.data(), gas, 1);
  runOnHost(gridLaunch(cv.n), [&](const Thread& t) { gridResidualThread(t, cv, q.data(), p.data(), gpu.data(), kGamma); });
  // |F| <= 2 |Q|max (|u| + a)max, about 2 * 2.5 * 3 here; some twenty roundings.
  constexpr double kTolerance = 1e-5;
  const double residualDifference = largestDifference(cpu, gpu);
  EXPECT_LE(residualDifference, kTolerance);
  for (std::size_t i = 0; i < mg::cellsOf(f.coarse.n); ++i)
    if (f.coarse.kind[i] != mg::Kind::kFlow)
      for (int c = 0; c < C; ++c) ASSERT_EQ(gpu[C * i + c], 0.0f) << "cell " << i;

  // The smoother: three cycles of three stages from the same state and forcing.
  const float coefficients[3] = {0.1481f, 0.4f, 1.0f};
  const mg::Smoother smoother{3, coefficients, 1.5f};
  std::vector<float> cpuQ = q, gpuQ = q, start(floats), r(floats);
  mg::reflect(f.coarse, cpuQ.data(), 1);
  gpuQ = cpuQ;
  std::vector<float> small(floats);
  for (std::size_t i = 0; i < floats; ++i) small[i] = 0.01f * p[i];
  for (int cycle = 0; cycle < 3; ++cycle) {
    mg::smooth(f.coarse, cpuQ.data(), small.data(), smoother, start.data(), r.data(), splits.data(), gas, 1);
    std::vector<float> gpuStart = gpuQ;
    for (int k = 0; k < 3; ++k) {
      runOnHost(gridLaunch(cv.n),
                [&](const Thread& t) { gridResidualThread(t, cv, gpuQ.data(), small.data(), r.data(), kGamma); });
      runOnHost(gridLaunch(cv.n), [&](const Thread& t) {
        smoothGridThread(t, cv, gpuQ.data(), gpuStart.data(), r.data(), coefficients[k], 1.5f, kGamma);
      });
      runOnHost(gridLaunch(cv.n), [&](const Thread& t) { reflectGridThread(t, cv, gpuQ.data()); });
    }
  }
  const double smootherDifference = largestDifference(cpuQ, gpuQ);
  std::cout << "largest difference to the CPU library: residual " << residualDifference << ", smoother "
            << smootherDifference << " (state changed by " << largestDifference(cpuQ, q) << ")\n";
  EXPECT_LE(smootherDifference, 10 * kTolerance);
  EXPECT_GT(largestDifference(cpuQ, q), 1000 * kTolerance) << "the smoother moved the state";
}

}  // namespace
