// GP3's and GS3's host logic driving the kernels' per-thread work on the CPU
// (HostDevice), on full-size arrays: a free stream stays free, and around a walled body
// with the ground on the single-precision step follows the CPU library's ST3 and the
// steady cycle its SS3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include "gpu/gp3.h"
#include "gpu/host_device.h"
#include "gpu/steady.h"
#include "solver/exports.h"
#include "solver/full_grid.h"

namespace {

using namespace zpr::testing;
using zpr::gpu::DeviceState;
using zpr::gpu::testing::HostDevice;
using zpr::grid::geometryIndex;
using zpr::grid::kStateFloats;

constexpr double kEpsilon = 0x1p-24;  // unit roundoff of single precision

int hostGp3(DeviceState& state, float* coarse, float* fine, float* geometry, float dt, int steps, int ground) {
  return zpr::gpu::runSteps(HostDevice::runtime(), state, coarse, fine, geometry, dt, kGamma, steps, ground);
}

// The largest difference between two states over all cells and components, and where.
struct Difference {
  double largest = 0;
  std::string where;
};
Difference largestDifference(const float* a, const float* b) {
  Difference d;
  std::size_t at = 0;
  for (std::size_t i = 0; i < kStateFloats; ++i) {
    const double diff = std::abs(double(a[i]) - double(b[i]));
    if (!(diff <= d.largest)) {  // NaN counts as the largest
      d.largest = diff;
      at = i;
      if (std::isnan(diff)) break;
    }
  }
  const std::size_t cell = at / 5;
  d.where = "cell (" + std::to_string(cell / (252 * 252)) + ", " + std::to_string(cell / 252 % 252) + ", " +
            std::to_string(cell % 252) + ") component " + std::to_string(at % 5) + ": " + std::to_string(a[at]) +
            " vs " + std::to_string(b[at]);
  return d;
}

// Without walls and ground the first step leaves the fine level as it was, bit for
// bit: equal cells give equal face fluxes on both sides. Later steps, and the ground
// plane (which mirrors a stream without vertical speed into itself), keep both levels
// uniform up to what the restriction changes: 125 single-precision additions of one
// value and the product with 0.008f are within 126 e of the value (e = 2^-24), and the
// fluxes of cells that differ so little move their neighbours by less.
TEST(HostRun, AFreeStreamStaysFree) {
  HostDevice device;
  DeviceState state;
  SolverArrays a;
  a.fluxX.reset();  // the GPU form needs no face-flux arrays
  a.fluxY.reset();
  a.fluxZ.reset();
  float stream[5];
  setCell(stream, 1.0f, -0.8f, 0, 0, 1.0f / kGamma);
  clearGeometry(a.geometry.get());
  for (int ground : {0, 1}) {
    SCOPED_TRACE("ground " + std::to_string(ground));
    fillUniform(a.coarse.get(), stream);
    fillUniform(a.fine.get(), stream);
    ASSERT_EQ(hostGp3(state, a.coarse.get(), a.fine.get(), a.geometry.get(), 0.3f, 1, ground), 0);
    if (ground == 0) {
      bool unchanged = true;
      for (std::size_t i = 0; i < zpr::grid::kCellCount && unchanged; ++i)
        unchanged = std::memcmp(&a.fine[5 * i], stream, 20) == 0;
      EXPECT_TRUE(unchanged);
    }
    ASSERT_EQ(hostGp3(state, a.coarse.get(), a.fine.get(), a.geometry.get(), 0.3f, 1, ground), 0);
    double largest = 0;
    for (const float* level : {a.coarse.get(), a.fine.get()})
      for (std::size_t i = 0; i < kStateFloats; ++i) {
        const double d = std::abs(double(level[i]) - stream[i % 5]);
        largest = d > largest || std::isnan(d) ? d : largest;
      }
    EXPECT_LE(largest, 128 * kEpsilon * stream[4]) << largest;
  }
}

// The maximum of |Q| over all cells and components of a level, and of |u| + a.
struct Scales {
  double state = 0, speed = 0;
};
void widen(Scales& s, const float* level) {
  for (std::size_t i = 0; i < zpr::grid::kCellCount; ++i) {
    const float* q = level + 5 * i;
    for (int c = 0; c < 5; ++c) s.state = std::max(s.state, double(std::abs(q[c])));
    const double u = q[1] / q[0], v = q[2] / q[0], w = q[3] / q[0];
    const double p = (kGamma - 1) * (q[4] - 0.5 * q[0] * (u * u + v * v + w * w));
    s.speed = std::max(s.speed, std::sqrt(u * u + v * v + w * w) + std::sqrt(kGamma * p / q[0]));
  }
}

// Where the GPU form differs from ST3 by design, the fixture has no wall cells: a
// wall cell whose mirror cell is a wall cell (ST3 reflects in place in sweep order,
// the GPU reads a snapshot), and a wall cell whose mirror index depends on whether
// index + normal + 0.5 is summed in single or in double precision (a normal component
// within rounding of +-0.5), become solid cells. Returns the wall cells left and
// counts the cells of the second kind.
int keepOnlyWallsBothFormsMirrorAlike(float* geometry, int& precisionDependent) {
  precisionDependent = 0;
  for (int x = 1; x <= 250; ++x)
    for (int y = 1; y <= 250; ++y)
      for (int z = 1; z <= 250; ++z) {
        float* g = geometry + geometryIndex(x, y, z);
        if (g[0] != 1.0f) continue;
        int m[3];
        bool alike = true;
        const int at[3] = {x, y, z};
        for (int d = 0; d < 3; ++d) {
          m[d] = int(float(at[d]) + g[1 + d] + 0.5f);
          alike = alike && m[d] == int(std::trunc(at[d] + double(g[1 + d]) + 0.5));
        }
        precisionDependent += !alike;
        if (!alike || geometry[geometryIndex(m[0], m[1], m[2])] == 1.0f) g[0] = zpr::grid::kSolidFlag;
      }
  int walls = 0;
  for (int x = 1; x <= 250; ++x)
    for (int y = 1; y <= 250; ++y)
      for (int z = 1; z <= 250; ++z) walls += geometry[geometryIndex(x, y, z)] == 1.0f;
  return walls;
}

// A sphere near the ground: wall cells down to z = 2, mirrors into the flow, only the
// walls that both forms mirror alike. Returns the wall cells.
int addWalledBody(float* geometry, int& precisionDependent) {
  clearGeometry(geometry);
  addSphere(geometry, 120.4, 131.7, 72.2, 70.0);
  return keepOnlyWallsBothFormsMirrorAlike(geometry, precisionDependent);
}

// The states a comparison starts from, a copy for the GPU form, and their scales.
struct Start {
  States initial, gpu;
  Scales scales;
  explicit Start(const SolverArrays& cpu) {
    initial.copyFrom(cpu.coarse.get(), cpu.fine.get());
    gpu.copyFrom(cpu.coarse.get(), cpu.fine.get());
    widen(scales, initial.coarse.get());
    widen(scales, initial.fine.get());
  }
};

TEST(HostRun, AroundAWalledBodyWithTheGroundOnTheStepFollowsTheCpuLibrary) {
  constexpr float kDt = 0.12f;
  constexpr int kSteps = 3;
  SolverArrays cpu;
  fillRandomFlow(cpu.coarse.get(), 7);
  fillRandomFlow(cpu.fine.get(), 8);
  int precisionDependent = 0;
  const int walls = addWalledBody(cpu.geometry.get(), precisionDependent);
  EXPECT_GT(walls, 30000);
  EXPECT_LT(precisionDependent, 100);
  Start start(cpu);
  States &initial = start.initial, &gpu = start.gpu;
  const Scales& scales = start.scales;

  ASSERT_EQ(ST3(cpu.coarse.get(), cpu.fine.get(), cpu.geometry.get(), cpu.fluxX.get(), cpu.fluxY.get(),
                cpu.fluxZ.get(), kDt, kGamma, kSteps, 1),
            0);
  cpu.fluxX.reset();
  cpu.fluxY.reset();
  cpu.fluxZ.reset();
  {
    HostDevice device;
    DeviceState state;
    ASSERT_EQ(hostGp3(state, gpu.coarse.get(), gpu.fine.get(), cpu.geometry.get(), kDt, kSteps, 1), 0);
  }

  // How far apart the two forms may drift. With e = 2^-24 and K = 16 roundings along
  // the longest chain from a state to a split-flux component (cell quantities, Mach
  // number, the subsonic energy term), each form is within K e Fmax of the exact face
  // flux, so the forms differ by at most 2 K e Fmax per face flux, where
  // Fmax <= 2 S c bounds every flux component by the largest |Q| (S) and the largest
  // |u| + a (c). A cell's net flux has six face fluxes and four roundings of its sums
  // (24 e Fmax); dt times that, plus one rounding of the update in each form (2 e S),
  // is the new difference one step adds. The wall reflection, restriction, ghost
  // faces and ground mirrors copy or recombine existing values with a few roundings of
  // their own and do not amplify differences. The first-order upwind step at this
  // Courant number carries earlier differences along without growing them beyond a
  // factor that the leading 2 (and the worst-case sum of roundings) covers: after n
  // steps, at most 2 n (dt (12 K + 24) e Fmax + 2 e S). A wrong sign, branch or
  // neighbour changes a cell by dt |F|, some hundred times more.
  constexpr double K = 16;
  const double fluxScale = 2 * scales.state * scales.speed;
  const double tolerance =
      2 * kSteps * (kDt * (12 * K + 24) * kEpsilon * fluxScale + 2 * kEpsilon * scales.state);
  const Difference fine = largestDifference(gpu.fine.get(), cpu.fine.get());
  const Difference coarse = largestDifference(gpu.coarse.get(), cpu.coarse.get());
  std::cout << "largest difference to ST3 after " << kSteps << " steps: fine " << fine.largest << ", coarse "
            << coarse.largest << " (tolerance " << tolerance << ", |Q| <= " << scales.state
            << ", |u| + a <= " << scales.speed << ", " << walls << " wall cells, " << precisionDependent
            << " left out for their precision-dependent mirror)\n";
  EXPECT_LE(fine.largest, tolerance) << fine.where;
  EXPECT_LE(coarse.largest, tolerance) << coarse.where;
  // The flow did change, so agreement means something.
  EXPECT_GT(largestDifference(gpu.fine.get(), initial.fine.get()).largest, 1000 * tolerance);

  EXPECT_EQ(ghostChange(initial.fine.get(), gpu.fine.get(), true), "");
  EXPECT_EQ(ghostChange(initial.coarse.get(), gpu.coarse.get(), false), "");
}

}  // namespace

namespace {

int hostGs3(float* coarse, float* fine, float* geometry, int cycles, int ground, float* residuals) {
  HostDevice device;
  DeviceState state;
  return zpr::gpu::runSteadyCycles(HostDevice::runtime(), state, coarse, fine, geometry, kGamma, cycles, ground, 1,
                                   0.0f, residuals);
}

// Without walls and ground, a uniform stream whose block means are exact stays as it
// is through the steady cycles, multigrid included, and its residual figures are zero.
TEST(HostRun, SteadyCyclesLeaveAUniformStreamUnchangedBitForBit) {
  SolverArrays a;
  a.fluxX.reset();
  a.fluxY.reset();
  a.fluxZ.reset();
  const float cell[5] = {1.0f, -0.5f, 0.0f, 0.25f, 2.0f};
  fillUniform(a.coarse.get(), cell);
  fillUniform(a.fine.get(), cell);
  clearGeometry(a.geometry.get());
  float residuals[2 * 4];
  std::fill(residuals, residuals + 8, -1.0f);
  ASSERT_EQ(hostGs3(a.coarse.get(), a.fine.get(), a.geometry.get(), 2, 0, residuals), 0);
  States expected;
  fillUniform(expected.coarse.get(), cell);
  fillUniform(expected.fine.get(), cell);
  EXPECT_EQ(firstDifference(a.fine.get(), expected.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(a.coarse.get(), expected.coarse.get(), kStateFloats, 5), "");
  for (float r : residuals) EXPECT_EQ(r, 0.0f);
}

// Mach 2 around a walled body near the ground: the device form of the steady cycle
// (stages, coarser grids, W-cycles) follows SS3, and so do its residual figures.
TEST(HostRun, SteadyCyclesAroundAWalledBodyWithTheGroundOnFollowTheCpuLibrary) {
  constexpr int kCycles = 2;
  SolverArrays cpu;
  fillFreeStream(cpu.coarse.get(), 2.0f);
  fillFreeStream(cpu.fine.get(), 2.0f);
  int precisionDependent = 0;
  EXPECT_GT(addWalledBody(cpu.geometry.get(), precisionDependent), 30000);
  Start start(cpu);
  States &initial = start.initial, &gpu = start.gpu;
  const Scales& scales = start.scales;

  float cpuFigures[kCycles * 4], gpuFigures[kCycles * 4];
  ASSERT_EQ(HS3(cpu.coarse.get(), cpu.fine.get(), cpu.geometry.get(), cpu.fluxX.get(), cpu.fluxY.get(),
                cpu.fluxZ.get(), kGamma, kCycles, 1, 1, 0.0f, cpuFigures),
            0);
  cpu.fluxX.reset();
  cpu.fluxY.reset();
  cpu.fluxZ.reset();
  ASSERT_EQ(hostGs3(gpu.coarse.get(), gpu.fine.get(), cpu.geometry.get(), kCycles, 1, gpuFigures), 0);

  // The two forms differ in the rounding of their split fluxes (single precision
  // throughout here, double sub-terms there), of the net flux (rounded once more here
  // before the update) and of the residual sums; each cycle's stages, restrictions
  // and corrections carry those differences along. A wrong kernel, argument or order
  // changes cells by a share of the flow's change (thousands of times more).
  const double tolerance = 2e-5 * scales.state;
  const Difference fine = largestDifference(gpu.fine.get(), cpu.fine.get());
  const Difference coarse = largestDifference(gpu.coarse.get(), cpu.coarse.get());
  const double change = largestDifference(gpu.fine.get(), initial.fine.get()).largest;
  std::cout << "largest difference to SS3 after " << kCycles << " cycles: fine " << fine.largest << ", coarse "
            << coarse.largest << " (tolerance " << tolerance << ", |Q| <= " << scales.state
            << "; the fine level changed by " << change << ")\n";
  EXPECT_LE(fine.largest, tolerance) << fine.where;
  EXPECT_LE(coarse.largest, tolerance) << coarse.where;
  EXPECT_GT(change, 1000 * tolerance);
  for (int i = 0; i < kCycles * 4; ++i) {
    std::cout << "figure " << i << ": SS3 " << cpuFigures[i] << ", device form " << gpuFigures[i] << "\n";
    EXPECT_NEAR(gpuFigures[i], cpuFigures[i], 1e-4 * cpuFigures[i]) << "figure " << i;
  }
  EXPECT_GT(cpuFigures[0], 0.0f);
  EXPECT_EQ(ghostChange(initial.fine.get(), gpu.fine.get(), true), "");
  EXPECT_EQ(ghostChange(initial.coarse.get(), gpu.coarse.get(), false), "");
}

}  // namespace
