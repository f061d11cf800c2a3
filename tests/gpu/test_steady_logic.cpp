// GS3's host logic over the recording device: what it allocates, uploads, launches
// and downloads, in which order, and what it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gpu/host_device.h"
#include "gpu/steady.h"
#include "solver/steady.h"

namespace {

using namespace zpr::gpu;
using zpr::gpu::testing::RecordingDevice;
using Calls = std::vector<std::string>;

constexpr float kGamma = 1.4f;

long count(const Calls& calls, const std::string& prefix) {
  return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}
// The calls from the first one that starts with `from` (inclusive) to the first after
// it that starts with `to` (exclusive).
Calls between(const Calls& calls, const std::string& from, const std::string& to) {
  auto first = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(from, 0) == 0; });
  auto last = std::find_if(first + (first != calls.end()), calls.end(),
                           [&](const std::string& c) { return c.rfind(to, 0) == 0; });
  return Calls(first, last);
}

struct Library {
  RecordingDevice device;
  DeviceState state;
  float coarse[1] = {}, fine[1] = {}, geometry[1] = {};
  float residuals[4 * 4] = {};

  Library() {
    device.name(coarse, "coarse");
    device.name(fine, "fine");
    device.name(geometry, "geometry");
  }
  int gs3(int cycles, int ground = 0, int order = 1, bool figures = true, float cfl = 0.0f) {
    device.calls.clear();
    return runSteadyCycles(RecordingDevice::runtime(), state, coarse, fine, geometry, kGamma, cycles, ground, order,
                           cfl, figures ? residuals : nullptr);
  }
};

// Buffers: dev1 coarse, dev2 fine, dev3 scratch, dev4 geometry (GP3's), then dev5 fine
// start, dev6 coarse start, dev7 kinds, dev8 normals, dev9 mirrors, dev10 row sums.
const Calls kAllocations = {"malloc 320060160", "malloc 320060160", "malloc 320060160", "malloc 256048128"};
const Calls kSteadyAllocations = {"malloc 320060160", "malloc 320060160", "malloc 4724624",
                                  "malloc 56695488",  "malloc 18898496",  "malloc 3000000"};

// The first call allocates GP3's buffers and then the steady mode's, uploads the three
// arrays, derives both levels' coarser grids from the uploaded geometry, and ends
// with the download and the synchronisation; a second call allocates nothing.
TEST(Gs3, FirstCallAllocatesThenUploadsDerivesTheGridsAndEndsWithTheDownload) {
  Library lib;
  ASSERT_EQ(lib.gs3(1, 1), 0);
  const Calls& c = lib.device.calls;
  ASSERT_GT(c.size(), 30u);
  EXPECT_EQ(Calls(c.begin(), c.begin() + 4), kAllocations);
  EXPECT_EQ(Calls(c.begin() + 7, c.begin() + 13), kSteadyAllocations);
  EXPECT_EQ(Calls(c.begin() + 13, c.begin() + 28),
            (Calls{"memcpy HtoD dev1 <- coarse 320060160", "memcpy HtoD dev2 <- fine 320060160",
                   "memcpy HtoD dev4 <- geometry 256048128",
                   // Fine level: grid 1 from the mesh, grids 2 and 3 from their finer grids.
                   "K_coarsen dev7 dev8 fine@dev4 n 125", "K_mirror dev9 grid125@dev7",
                   "K_coarsen dev7+2048383 dev8+24580596 grid125@dev7 n 63", "K_mirror dev9+8193532 grid63@dev7+2048383",
                   "K_coarsen dev7+2323008 dev8+27876096 grid63@dev7+2048383 n 32",
                   "K_mirror dev9+9292032 grid32@dev7+2323008",
                   // Coarse level, with the ground.
                   "K_coarsen dev7+2362312 dev8+28347744 coarse-ground n 125",
                   "K_mirror dev9+9449248 grid125@dev7+2362312",
                   "K_coarsen dev7+4410695 dev8+52928340 grid125@dev7+2362312 n 63",
                   "K_mirror dev9+17642780 grid63@dev7+4410695",
                   "K_coarsen dev7+4685320 dev8+56223840 grid63@dev7+4410695 n 32",
                   "K_mirror dev9+18741280 grid32@dev7+4685320"}));
  EXPECT_EQ(Calls(c.end() - 4, c.end()),
            (Calls{"memcpy DtoH unknown <- dev10 3000000", "memcpy DtoH coarse <- dev1 320060160",
                   "memcpy DtoH fine <- dev2 320060160", "deviceSynchronize"}));
  EXPECT_EQ(count(c, "malloc"), 10);
  EXPECT_EQ(count(c, "memcpy "), 3 + 3);

  ASSERT_EQ(lib.gs3(2), 0);
  EXPECT_EQ(count(lib.device.calls, "malloc"), 0);
  EXPECT_EQ(count(lib.device.calls, "hostRegister"), 0);
  EXPECT_EQ(count(lib.device.calls, "K_coarsen dev7+2362312 dev8+28347744 coarse n 125"), 1) << "without ground";
}

// A stage: the boundary kernels, the copy of the starting states in the first stage
// only, then on each level the net fluxes and the update from the starting state at
// the stage's coefficient and the default CFL number (or the caller's).
TEST(Gs3, EachStageRunsTheBoundaryKernelsThenFluxAndUpdateOnEachLevel) {
  Library lib;
  ASSERT_EQ(lib.gs3(1, 0, 1, true, 1.25f), 0);
  const Calls boundary = {"memcpyAsync DtoD dev3 <- dev2 320060160", "K_reflect dev3 dev2 dev4", "K_average dev1 dev2",
                          "K_faces dev1 dev2"};
  Calls expected = boundary;
  expected.push_back("memcpyAsync DtoD dev5 <- dev2 320060160");
  expected.push_back("memcpyAsync DtoD dev6 <- dev1 320060160");
  const char* coefficients[3] = {"0.148100", "0.400000", "1.000000"};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) expected.insert(expected.end(), boundary.begin(), boundary.end());
    for (const char* level : {"dev2 dev5", "dev1 dev6"}) {
      const std::string state = std::string(level).substr(0, 4);
      expected.push_back("K_flux " + state + " dev3 1.400000");
      expected.push_back(std::string("K_stage ") + level + " dev3 " + coefficients[k] + " 1.250000");
    }
  }
  // The figures compare with the starting states before the multigrid correction.
  expected.push_back("K_norm dev2 dev5 dev4 dev10 ground 0");
  expected.push_back("K_norm dev1 dev6 null dev10+1500000 ground 0");
  EXPECT_EQ(between(lib.device.calls, "memcpyAsync DtoD dev3", "memcpyAsync DtoD dev3 <- dev2 320060160").size(),
            boundary.size() + 2 + 4);
  const Calls& c = lib.device.calls;
  const auto first = std::find(c.begin(), c.end(), boundary[0]);
  ASSERT_LE(first + expected.size(), c.end());
  EXPECT_EQ(Calls(first, first + expected.size()), expected);
}

// After the stages: the boundary kernels once more, each level's net fluxes summed
// into its grid 1's forcing, and then per level a W-cycle over three coarser grids:
// grid k is visited 2^(k - 1) times, each visit one smoother cycle of three stages
// (and on grids 1 and 2 the restriction to the next grid, its set-up and, after its
// visits, its correction). The last correction goes into the level itself.
TEST(Gs3, TheMultigridCorrectionIsAWCycleOverThreeCoarserGridsPerLevel) {
  Library lib;
  ASSERT_EQ(lib.gs3(2, 1), 0);
  const Calls cycle = between(lib.device.calls, "K_norm dev2", "K_norm dev2");
  // Per level: visits 1 + 2 + 4 of grids 1, 2, 3, three stages each; the visits of
  // grids 1 and 2 restrict to the next grid; set-ups (restriction, reflection, copy,
  // residual, subtraction) of grid 1 once and of the next grid once per such visit,
  // each followed by its correction.
  const int visits = 1 + 2 + 4, coarserVisits = 1 + 2, setUps = 1 + coarserVisits;
  EXPECT_EQ(count(cycle, "K_restrictState"), 2 * setUps);
  EXPECT_EQ(count(cycle, "K_subtract"), 2 * setUps);
  EXPECT_EQ(count(cycle, "K_smoothGrid"), 2 * 3 * visits);
  EXPECT_EQ(count(cycle, "K_reflectGrid"), 2 * (setUps + 3 * visits));
  EXPECT_EQ(count(cycle, "K_gridResidual"), 2 * (setUps + 3 * visits + coarserVisits));
  EXPECT_EQ(count(cycle, "K_restrictResidual"), 2 * (1 + coarserVisits));
  EXPECT_EQ(count(cycle, "K_prolong"), 2 * setUps);
  EXPECT_EQ(count(cycle, "K_flux"), 2 * 3 + 2);
  EXPECT_EQ(count(cycle, "K_stage"), 2 * 3);
  const Calls mg = between(cycle, "K_restrictResidual", "K_norm");
  ASSERT_GT(mg.size(), 10u);
  EXPECT_EQ(mg[0], "K_restrictResidual dev3 dev5+81935320 fine@dev4 grid125@dev7");
  // The coarse level's forcing of grid 1 is formed from its own net fluxes before
  // either level's hierarchy runs.
  EXPECT_EQ(mg[1], "K_flux dev1 dev3 1.400000");
  EXPECT_EQ(mg[2], "K_restrictResidual dev3 dev6+81935320 coarse-ground grid125@dev7+2362312");
  EXPECT_EQ(mg[3], "K_restrictState dev2 dev5 fine@dev4 grid125@dev7");
  std::vector<std::string> prolongs;
  for (const std::string& c : mg)
    if (c.rfind("K_prolong", 0) == 0) prolongs.push_back(c);
  ASSERT_EQ(prolongs.size(), 8u);
  EXPECT_EQ(prolongs[3], "K_prolong dev5 dev5+40967660 dev2 grid125@dev7 fine@dev4 injected");
  EXPECT_EQ(prolongs[7], "K_prolong dev6 dev6+40967660 dev1 grid125@dev7+2362312 coarse-ground injected");
}

// GS3 runs the cycle of the CPU library's exports.
TEST(Gs3, RunsTheSchemeOfTheCpuExports) {
  const zpr::solver::SteadyScheme cpu = zpr::solver::exportScheme();
  const DeviceSteadyScheme gpu;
  EXPECT_EQ(gpu.stages, cpu.stages);
  for (int k = 0; k < cpu.stages; ++k) EXPECT_EQ(gpu.coefficients[k], cpu.coefficients[k]) << "stage " << k;
  EXPECT_EQ(gpu.cfl, cpu.cfl);
  EXPECT_TRUE(cpu.localSteps);
  EXPECT_EQ(cpu.smoothing, 0.0f);
  EXPECT_EQ(gpu.coarseGrids, cpu.coarseGrids);
  EXPECT_EQ(gpu.visits, cpu.visits);
  EXPECT_EQ(gpu.coarseSmooths, cpu.coarseSmooths);
  EXPECT_EQ(gpu.postSmooths, cpu.postSmooths);
  EXPECT_EQ(gpu.trilinear, cpu.trilinear);
  EXPECT_EQ(cpu.multigridLevels, 2);
}

// No cycles, or an order the mode does not run: nothing is asked of the device.
// Without figures wanted, no row sums are formed or downloaded.
TEST(Gs3, NothingRunsForNoCyclesOrAnotherOrderAndNoFiguresWithoutAnArray) {
  Library lib;
  EXPECT_EQ(lib.gs3(0), 0);
  EXPECT_EQ(lib.gs3(-4), -4);
  EXPECT_EQ(lib.gs3(3, 0, 2), -2);
  EXPECT_TRUE(lib.device.calls.empty());
  EXPECT_FALSE(lib.state.allocated);
  ASSERT_EQ(lib.gs3(2, 0, 1, false), 0);
  EXPECT_EQ(count(lib.device.calls, "K_norm"), 0);
  EXPECT_EQ(count(lib.device.calls, "memcpy DtoH dev10"), 0);
  EXPECT_EQ(count(lib.device.calls, "K_stage"), 2 * 3 * 2);
}

// A steady buffer that cannot be had: every buffer is released in allocation order,
// nothing is copied, the error is returned and kept, and the next call tries again.
TEST(Gs3, AnAllocationFailureReleasesEveryBufferAndTheNextCallTriesAgain) {
  Library lib;
  lib.device.failMalloc = 6;  // the steady mode's third buffer (kinds)
  EXPECT_EQ(lib.gs3(1), kErrorMemoryAllocation);
  EXPECT_EQ(lib.state.lastError, kErrorMemoryAllocation);
  EXPECT_EQ(between(lib.device.calls, "free", "getLastError"),
            (Calls{"free dev1", "free dev2", "free dev3", "free dev4", "free dev5", "free dev6"}));
  EXPECT_EQ(count(lib.device.calls, "memcpy"), 0);
  EXPECT_EQ(count(lib.device.calls, "K_"), 0);
  EXPECT_FALSE(lib.state.allocated);
  EXPECT_FALSE(lib.state.steadyAllocated);
  ASSERT_EQ(lib.gs3(1), 0);
  EXPECT_EQ(count(lib.device.calls, "malloc"), 10);
  EXPECT_EQ(lib.state.lastError, kSuccess);
}

}  // namespace
