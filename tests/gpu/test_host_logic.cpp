// The host logic of GP3 and the device queries over a fake device layer: what is
// allocated, registered, copied and launched, in which order, and what is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gpu/gp3.h"
#include "gpu/host_device.h"

namespace {

using namespace zpr::gpu;
using zpr::gpu::testing::RecordingDevice;
using Calls = std::vector<std::string>;

constexpr float kDt = 0.25f;
constexpr float kGamma = 1.4f;

Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Calls times(int n, const Calls& c) {
  Calls all;
  for (int i = 0; i < n; ++i) all = all + c;
  return all;
}
long count(const Calls& calls, const std::string& prefix) {
  return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

const Calls kAllocations = {"malloc 320060160", "malloc 320060160", "malloc 320060160", "malloc 256048128"};
const Calls kRegistrations = {"hostRegister coarse 320060160", "hostRegister fine 320060160",
                              "hostRegister geometry 256048128"};
// Buffers: dev1 coarse, dev2 fine, dev3 scratch, dev4 geometry.
const Calls kUploads = {"memcpy HtoD dev1 <- coarse 320060160", "memcpy HtoD dev2 <- fine 320060160",
                        "memcpy HtoD dev4 <- geometry 256048128"};
const Calls kDownloads = {"memcpy DtoH coarse <- dev1 320060160", "memcpy DtoH fine <- dev2 320060160",
                          "deviceSynchronize"};

Calls oneStep(bool ground) {
  Calls boundary = {"memcpyAsync DtoD dev3 <- dev2 320060160", "K_reflect dev3 dev2 dev4", "K_average dev1 dev2",
                    "K_faces dev1 dev2"};
  if (ground) boundary = boundary + Calls{"K_groundQ dev2", "K_groundP dev1"};
  return boundary + Calls{"K_flux dev2 dev3 1.400000", "K_update dev2 dev3 0.250000", "K_flux dev1 dev3 1.400000",
                          "K_update dev1 dev3 0.250000"};
}

// One library instance over a recording device, with three named host arrays and a
// second fine array at another address.
struct Library {
  RecordingDevice device;
  DeviceState state;
  float coarse[1] = {}, fine[1] = {}, otherFine[1] = {}, geometry[1] = {};

  Library() {
    device.name(coarse, "coarse");
    device.name(fine, "fine");
    device.name(otherFine, "otherFine");
    device.name(geometry, "geometry");
  }
  int gp3(int steps, int ground = 0, float* fineArray = nullptr, int order = 1) {
    device.calls.clear();
    return runSteps(RecordingDevice::runtime(), state, coarse, fineArray ? fineArray : fine, geometry, kDt, kGamma,
                    steps, ground, order);
  }
};

// The second order changes only the flux kernel: K_flux2 with the geometry on the
// fine level and without it on the coarse level, and the time step it needs.
TEST(Gp3, SecondOrderRunsItsFluxKernelOnBothLevels) {
  Library lib;
  EXPECT_EQ(lib.gp3(2, 1, nullptr, 2), 0);
  Calls step = oneStep(true);
  step.resize(step.size() - 4);
  step = step + Calls{"K_flux2 dev2 dev4 dev3 1.400000 0.250000", "K_update dev2 dev3 0.250000",
                      "K_flux2 dev1 null dev3 1.400000 0.250000", "K_update dev1 dev3 0.250000"};
  EXPECT_EQ(lib.device.calls, kAllocations + kRegistrations + kUploads + times(2, step) + kDownloads);
}

TEST(Gp3, NoStepsOnlyUploadAndDownloadTheArraysAndReturnTheSynchronisation) {
  for (int steps : {0, -3}) {
    SCOPED_TRACE(steps);
    Library lib;
    EXPECT_EQ(lib.gp3(steps), 0);
    EXPECT_EQ(lib.device.calls, kAllocations + kRegistrations + kUploads + kDownloads);
    EXPECT_EQ(lib.state.lastError, 0);
  }
  Library lib;
  lib.device.syncResult = 700;  // cudaErrorIllegalAddress
  EXPECT_EQ(lib.gp3(0), 700);
  EXPECT_EQ(lib.state.lastError, 700);
}

TEST(Gp3, EveryStepRunsTheBoundaryKernelsThenFineThenCoarseLevel) {
  // Only exactly 1 turns the ground plane on.
  const struct {
    int ground;
    bool groundKernels;
  } rows[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ground);
    Library lib;
    EXPECT_EQ(lib.gp3(3, row.ground), 0);
    EXPECT_EQ(lib.device.calls,
              kAllocations + kRegistrations + kUploads + times(3, oneStep(row.groundKernels)) + kDownloads);
  }
}

TEST(Gp3, HostArraysAreRegisteredOnceAndAgainOnlyWhenTheirAddressChanges) {
  Library lib;
  EXPECT_EQ(lib.gp3(1), 0);
  EXPECT_EQ(lib.gp3(1), 0);
  // Same addresses: no allocation, no registration.
  EXPECT_EQ(lib.device.calls, kUploads + oneStep(false) + kDownloads);

  EXPECT_EQ(lib.gp3(1, 0, lib.otherFine), 0);
  const Calls expected = Calls{"hostUnregister fine", "hostRegister otherFine 320060160",
                               "memcpy HtoD dev1 <- coarse 320060160", "memcpy HtoD dev2 <- otherFine 320060160",
                               "memcpy HtoD dev4 <- geometry 256048128"} +
                         oneStep(false) +
                         Calls{"memcpy DtoH coarse <- dev1 320060160", "memcpy DtoH otherFine <- dev2 320060160",
                               "deviceSynchronize"};
  EXPECT_EQ(lib.device.calls, expected);
}

TEST(Gp3, AFailedRegistrationIsNotReportedAndIsTriedAgainOnTheNextCall) {
  Library lib;
  lib.device.failRegister = {"fine"};
  EXPECT_EQ(lib.gp3(1), 0);
  EXPECT_EQ(lib.device.calls, kAllocations + kRegistrations + kUploads + oneStep(false) + kDownloads);
  EXPECT_EQ(lib.state.registered[kFineArray], nullptr);

  lib.device.failRegister.clear();
  EXPECT_EQ(lib.gp3(1), 0);
  EXPECT_EQ(lib.device.calls, Calls{"hostRegister fine 320060160"} + kUploads + oneStep(false) + kDownloads);
  EXPECT_EQ(lib.gp3(1), 0);
  EXPECT_EQ(count(lib.device.calls, "hostRegister"), 0);
}

TEST(Gp3, AnAllocationFailureReleasesTheBuffersReportsTheErrorAndTheNextCallTriesAgain) {
  for (int failing = 0; failing < kBufferCount; ++failing) {
    SCOPED_TRACE("buffer " + std::to_string(failing));
    Library lib;
    lib.device.failMalloc = failing;
    EXPECT_EQ(lib.gp3(2, 1), kErrorMemoryAllocation);
    // The buffers allocated before the failure are freed in allocation order; nothing
    // is registered, copied or launched.
    Calls expected(kAllocations.begin(), kAllocations.begin() + failing + 1);
    for (int b = 1; b <= failing; ++b) expected.push_back("free dev" + std::to_string(b));
    expected.push_back("getLastError");
    EXPECT_EQ(lib.device.calls, expected);
    EXPECT_EQ(lib.state.lastError, kErrorMemoryAllocation);
    EXPECT_FALSE(lib.state.allocated);
    for (float* buffer : lib.state.buffers) EXPECT_EQ(buffer, nullptr);

    // The device has memory again: all four buffers anew, and a normal run.
    EXPECT_EQ(lib.gp3(2, 1), 0);
    EXPECT_EQ(count(lib.device.calls, "malloc"), 4);
    EXPECT_EQ(count(lib.device.calls, "hostRegister"), 3);
    EXPECT_EQ(count(lib.device.calls, "K_flux"), 4);
    EXPECT_EQ(lib.state.lastError, 0);
    EXPECT_TRUE(lib.state.allocated);
  }
}

TEST(Gp3, ADeviceFaultIsReturnedAndStoredUntilTheNextCall) {
  Library lib;
  lib.device.syncResult = 719;  // cudaErrorLaunchFailure
  EXPECT_EQ(lib.gp3(4), 719);
  EXPECT_EQ(lib.state.lastError, 719);
  lib.device.syncResult = 0;
  EXPECT_EQ(lib.gp3(1), 0);
  EXPECT_EQ(lib.state.lastError, 0);
  EXPECT_EQ(count(lib.device.calls, "malloc"), 0);  // the buffers stay
}

TEST(Queries, ReadTheCurrentDevicesProperties) {
  const struct {
    int getDevice;
    DeviceProperties properties;
    int comp, proc, memo;
  } rows[] = {
      {0, {8, 6, 84, 2147483648ull}, 86, 84, 2048},
      {0, {7, 5, 40, std::size_t{8} << 30}, 75, 40, 8192},
      {0, {8, 10, 2, 2147483647ull}, 90, 2, 2047},         // a minor number of 10 stays 10
      {0, {9, 123, 132, std::size_t{80} << 30}, 91, 132, 81920},  // larger minors lose digits
      {35, {8, 6, 84, 2147483648ull}, 0, 0, 0},             // no driver: no device
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.properties.major) + "." + std::to_string(row.properties.minor) + " getDevice " +
                 std::to_string(row.getDevice));
    Library lib;
    lib.device.getDeviceResult = row.getDevice;
    lib.device.properties = row.properties;
    const DeviceRuntime& rt = RecordingDevice::runtime();
    EXPECT_EQ(computeCapability(rt, lib.state), row.comp);
    EXPECT_EQ(multiprocessorCount(rt, lib.state), row.proc);
    EXPECT_EQ(memoryMiB(rt, lib.state), row.memo);
    EXPECT_TRUE(lib.device.calls.empty());  // the queries allocate nothing
  }
}

}  // namespace
