#include "gpu/gp3.h"

namespace zpr::gpu {
namespace {

// Allocates the buffers that do not exist yet. On the first failure releases them all
// and returns the error (otherwise 0).
int allocateDeviceBuffers(const DeviceRuntime& runtime, DeviceState& state) {
  for (int b = 0; b < kBufferCount; ++b) {
    void* buffer = nullptr;
    const int result = runtime.malloc(&buffer, kBufferBytes[b]);
    if (result != kSuccess) {
      releaseDeviceBuffers(runtime, state);
      const int error = runtime.getLastError();  // also clears the runtime's record of it
      // The allocation failed whatever the record says: never report it as success.
      return error != kSuccess ? error : result;
    }
    state.buffers[b] = static_cast<float*>(buffer);
  }
  state.allocated = true;
  return kSuccess;
}

// Page-locks each host array whose address changed since the last call. A failed
// registration is left unreported: the copies then run from pageable memory and the
// next call tries again.
void registerHostArrays(const DeviceRuntime& runtime, DeviceState& state, float* const (&host)[kHostArrayCount]) {
  for (int a = 0; a < kHostArrayCount; ++a) {
    if (host[a] == state.registered[a]) continue;
    if (state.registered[a]) runtime.hostUnregister(state.registered[a]);
    state.registered[a] = runtime.hostRegister(host[a], kHostArrayBytes[a]) == kSuccess ? host[a] : nullptr;
  }
}

// Reads the current device's properties into the state; false without a device.
bool readProperties(const DeviceRuntime& runtime, DeviceState& state) {
  int device = 0;
  if (runtime.getDevice(&device) != kSuccess) return false;
  runtime.getDeviceProperties(&state.properties, device);  // a failed read leaves the record as it was
  return true;
}

}  // namespace

void releaseDeviceBuffers(const DeviceRuntime& runtime, DeviceState& state) {
  for (float*& buffer : state.buffers) {
    if (buffer) runtime.free(buffer);
    buffer = nullptr;
  }
  state.allocated = false;
}

int runSteps(const DeviceRuntime& runtime, DeviceState& state, float* coarse, float* fine, float* geometry, float dt,
             float gamma, int steps, int ground, int order) {
  state.lastError = kSuccess;
  if (!state.allocated) {
    const int error = allocateDeviceBuffers(runtime, state);
    if (error != kSuccess) {
      state.lastError = error;
      return error;
    }
  }
  float* const host[kHostArrayCount] = {coarse, fine, geometry};
  registerHostArrays(runtime, state, host);

  float* const coarseBuffer = state.buffers[kCoarseBuffer];
  float* const fineBuffer = state.buffers[kFineBuffer];
  float* const scratch = state.buffers[kScratchBuffer];
  float* const geometryBuffer = state.buffers[kGeometryBuffer];
  runtime.memcpy(coarseBuffer, coarse, grid::kStateBytes, CopyKind::kHostToDevice);
  runtime.memcpy(fineBuffer, fine, grid::kStateBytes, CopyKind::kHostToDevice);
  runtime.memcpy(geometryBuffer, geometry, grid::kGeometryBytes, CopyKind::kHostToDevice);

  for (; steps > 0; --steps) {
    // The reflection reads its mirror cells from a snapshot, so no wall cell sees
    // another's new state.
    runtime.memcpyAsync(scratch, fineBuffer, grid::kStateBytes, CopyKind::kDeviceToDevice);
    runtime.reflect(scratch, fineBuffer, geometryBuffer);
    runtime.average(coarseBuffer, fineBuffer);
    runtime.faces(coarseBuffer, fineBuffer);
    if (ground == 1) {
      runtime.groundFine(fineBuffer);
      runtime.groundCoarse(coarseBuffer);
    }
    if (order == 2) {
      runtime.flux2(fineBuffer, geometryBuffer, scratch, gamma, dt);
      runtime.update(fineBuffer, scratch, dt);
      runtime.flux2(coarseBuffer, nullptr, scratch, gamma, dt);
      runtime.update(coarseBuffer, scratch, dt);
    } else {
      runtime.flux(fineBuffer, scratch, gamma);
      runtime.update(fineBuffer, scratch, dt);
      runtime.flux(coarseBuffer, scratch, gamma);
      runtime.update(coarseBuffer, scratch, dt);
    }
  }

  runtime.memcpy(coarse, coarseBuffer, grid::kStateBytes, CopyKind::kDeviceToHost);
  runtime.memcpy(fine, fineBuffer, grid::kStateBytes, CopyKind::kDeviceToHost);
  const int result = runtime.deviceSynchronize();
  if (result != kSuccess) state.lastError = result;
  return result;
}

int computeCapability(const DeviceRuntime& runtime, DeviceState& state) {
  if (!readProperties(runtime, state)) return 0;
  int minor = state.properties.minor;
  while (minor > 10) minor /= 10;
  return state.properties.major * 10 + minor;
}

int multiprocessorCount(const DeviceRuntime& runtime, DeviceState& state) {
  if (!readProperties(runtime, state)) return 0;
  return state.properties.multiProcessorCount;
}

int memoryMiB(const DeviceRuntime& runtime, DeviceState& state) {
  if (!readProperties(runtime, state)) return 0;
  return int(state.properties.totalGlobalMem >> 20);
}

}  // namespace zpr::gpu
