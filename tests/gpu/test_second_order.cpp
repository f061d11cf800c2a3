// The second-order kernel's per-thread work on the CPU, against the CPU library's
// second-order level step, and GP3's host logic running it for a whole time step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gpu/gp3.h"
#include "gpu/host_device.h"
#include "gpu/thread_work.h"
#include "solver/exports.h"
#include "solver/full_grid.h"
#include "solver/solver.h"

namespace {

using namespace zpr::testing;
using zpr::gpu::DeviceState;
using zpr::gpu::Thread;
using zpr::gpu::testing::HostDevice;
using zpr::gpu::testing::runOnHost;
using zpr::grid::kStateFloats;

// Where two levels advanced from `old` differ by more than a few units in the last
// place of the values involved (the old value and the larger new one), and the
// largest difference.
struct Agreement {
  long cells = 0;
  double largest = 0;
  std::string first;
};
Agreement compare(const float* a, const float* b, const float* old, double ulps) {
  Agreement r;
  for (std::size_t i = 0; i < kStateFloats; ++i) {
    const double d = std::fabs(double(a[i]) - double(b[i]));
    const double scale = std::max(std::fabs(double(a[i])), std::fabs(double(b[i]))) + std::fabs(double(old[i]));
    r.largest = std::max(r.largest, d);
    if (!(d <= ulps * 0x1p-23 * scale + 1e-37)) {
      if (r.cells++ == 0) r.first = "float " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    }
  }
  return r;
}

// Every branch: subsonic and supersonic faces in every direction (the random flow),
// wall cells with their first-order faces, the ghost layers' first-order faces, and
// faces whose half-step states lose their pressure. The kernel forms each cell's net
// flux from the same bodies as the CPU step; only the update differs (one rounding on
// the device, two on the CPU), so the levels agree to a unit or two in the last place.
TEST(Flux2Thread, FollowsTheCpuLevelStepOnEveryBranch) {
  SolverArrays a;
  fillRandomFlow(a.fine.get(), 11);
  clearGeometry(a.geometry.get());
  addSphere(a.geometry.get(), 118.3, 126.1, 131.9, 55.0);
  int cliffs[40][3];
  addPressureCliffs(a.fine.get(), cliffs);
  const float dt = 0.15f;
  States gpu, before;
  gpu.copyFrom(a.coarse.get(), a.fine.get());
  before.copyFrom(a.coarse.get(), a.fine.get());
  zpr::solver::levelStep2(a.fine.get(), a.view(), a.geometry.get(), dt, kGamma);

  float* const net = a.fluxX.get();  // scratch of the kernels, as on the device
  const float* geometry = a.geometry.get();
  float* level = gpu.fine.get();
  runOnHost(zpr::gpu::kFlux2Launch,
            [=](const Thread& t) { zpr::gpu::flux2Thread(t, level, geometry, net, kGamma, dt); });
  runOnHost(zpr::gpu::kUpdateLaunch, [=](const Thread& t) { zpr::gpu::updateThread(t, level, net, dt); });

  const Agreement r = compare(gpu.fine.get(), a.fine.get(), before.fine.get(), 2);
  EXPECT_EQ(r.cells, 0) << r.first;
  // The step moved the flow, so the agreement means something.
  EXPECT_GT(compare(before.fine.get(), a.fine.get(), before.fine.get(), 2).cells, 1000000);
}

// GP3's host logic with the second order over the kernels' per-thread work: a time
// step around a walled body with the ground on stays close to ST3O2 (the GPU form's
// boundary step reads a snapshot and rounds in single precision, so the levels do not
// agree bit for bit, but every difference stays at the level of single-precision
// rounding).
TEST(HostRun, SecondOrderStepFollowsTheCpuLibrary) {
  SolverArrays cpu;
  clearGeometry(cpu.geometry.get());
  fillRandomFlow(cpu.coarse.get(), 5);
  fillRandomFlow(cpu.fine.get(), 6);
  // A body of wall cells whose mirrors are flow cells, and whose mirror index does not
  // depend on the precision of index + normal + 1/2: axis-aligned normals.
  for (int x = 80; x <= 170; ++x)
    for (int y = 90; y <= 160; ++y) {
      setWall(cpu.geometry.get(), x, y, 100, 0, 0, -1);
      setWall(cpu.geometry.get(), x, y, 101, 0, 0, 1);
    }
  States gpu, before;
  gpu.copyFrom(cpu.coarse.get(), cpu.fine.get());
  before.copyFrom(cpu.coarse.get(), cpu.fine.get());
  const float dt = 0.12f;
  ASSERT_EQ(ST3O2(cpu.coarse.get(), cpu.fine.get(), cpu.geometry.get(), cpu.fluxX.get(), cpu.fluxY.get(),
                  cpu.fluxZ.get(), dt, kGamma, 1, 1),
            0);
  {
    HostDevice device;
    DeviceState state;
    ASSERT_EQ(zpr::gpu::runSteps(HostDevice::runtime(), state, gpu.coarse.get(), gpu.fine.get(), cpu.geometry.get(),
                                 dt, kGamma, 1, 1, 2),
              0);
  }
  // Flow values are of order one: a wrong sign, branch or neighbour shows as a
  // difference of order dt times a flux, far above this.
  const Agreement fine = compare(gpu.fine.get(), cpu.fine.get(), before.fine.get(), 64);
  const Agreement coarse = compare(gpu.coarse.get(), cpu.coarse.get(), before.coarse.get(), 64);
  EXPECT_LT(fine.largest, 2e-5) << fine.first;
  EXPECT_LT(coarse.largest, 2e-5) << coarse.first;
}

}  // namespace
