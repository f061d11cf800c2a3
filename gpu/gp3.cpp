/*
 * Advances a two-level grid by time steps on the device and answers the device queries, calling
 * the runtime through the function table it is handed. A run passes through prepareRun, uploads
 * the three host arrays, launches the boundary and level kernels for each step, then downloads
 * both levels and synchronises. Buffers, page-locked addresses and the last error live in the
 * caller's DeviceState, which the steady mode shares through prepareRun, ensureAllocated and
 * launchBoundary. One scratch buffer serves several purposes within a step, so the launch order is
 * part of the algorithm.
 */
#include "gpu/gp3.h"

namespace zpr::gpu {
namespace {

// Page-locks each host array whose address changed since the last call. A failed
// registration is left unreported: the copies then run from pageable memory and the
// next call tries again.
void registerHostArrays(const DeviceRuntime& runtime, DeviceState& state, float* const (&host)[kHostArrayCount]) {
  for (int a = 0; a < kHostArrayCount; ++a) {
    if (host[a] == state.registered[a]) continue;
    // The old address is unregistered before the slot is overwritten, because the slot is the
    // record of what is page-locked. A null slot means nothing is registered for that array.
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

int ensureAllocated(const DeviceRuntime& runtime, DeviceState& state, bool& allocated, float** slots,
                    const std::size_t* bytes, int count) {
  if (allocated) return kSuccess;
  for (int b = 0; b < count; ++b) {
    if (slots[b]) continue;
    void* buffer = nullptr;
    const int result = runtime.malloc(&buffer, bytes[b]);
    if (result != kSuccess) {
      // The release covers both sets of buffers, so a failed steady-mode allocation also drops the
      // level buffers, and the next run allocates them again.
      releaseDeviceBuffers(runtime, state);
      const int error = runtime.getLastError();  // also clears the runtime's record of it
      // The allocation failed whatever the record says: never report it as success.
      state.lastError = error != kSuccess ? error : result;
      return state.lastError;
    }
    slots[b] = static_cast<float*>(buffer);
  }
  // Set only once the whole set exists, so later calls can return early without looking at the
  // slots.
  allocated = true;
  return kSuccess;
}

void releaseDeviceBuffers(const DeviceRuntime& runtime, DeviceState& state) {
  for (float*& buffer : state.buffers) {
    if (buffer) runtime.free(buffer);
    // ensureAllocated takes a null slot as one to fill, and a second release skips it, so the
    // pointer must not outlive the buffer.
    buffer = nullptr;
  }
  state.allocated = false;
  for (float*& buffer : state.steadyBuffers) {
    if (buffer) runtime.free(buffer);
    buffer = nullptr;
  }
  state.steadyAllocated = false;
}

void launchBoundary(const DeviceRuntime& runtime, const DeviceState& state, int ground) {
  float* const coarseBuffer = state.buffers[kCoarseBuffer];
  float* const fineBuffer = state.buffers[kFineBuffer];
  float* const scratch = state.buffers[kScratchBuffer];
  // The reflection reads its mirror cells from a snapshot, so no wall cell sees
  // another's new state.
  runtime.memcpyAsync(scratch, fineBuffer, grid::kStateBytes, CopyKind::kDeviceToDevice);
  // Each launch uses the result of the one before: averaging reads the reflected fine cells, and
  // the ghost faces read the averaged coarse block. Whatever scratch held before is lost, so
  // fluxes have to be computed after this function.
  runtime.reflect(scratch, fineBuffer, state.buffers[kGeometryBuffer]);
  runtime.average(coarseBuffer, fineBuffer);
  runtime.faces(coarseBuffer, fineBuffer);
  if (ground == 1) {
    runtime.groundFine(fineBuffer);
    runtime.groundCoarse(coarseBuffer);
  }
}

int prepareRun(const DeviceRuntime& runtime, DeviceState& state, float* coarse, float* fine, float* geometry) {
  // Cleared before anything can fail, so an error from an earlier run is not reported for this
  // one.
  state.lastError = kSuccess;
  const int error = ensureAllocated(runtime, state, state.allocated, state.buffers, kBufferBytes, kBufferCount);
  if (error != kSuccess) return error;
  float* const host[kHostArrayCount] = {coarse, fine, geometry};
  registerHostArrays(runtime, state, host);
  return kSuccess;
}

int runSteps(const DeviceRuntime& runtime, DeviceState& state, float* coarse, float* fine, float* geometry, float dt,
             float gamma, int steps, int ground, int order) {
  const int prepared = prepareRun(runtime, state, coarse, fine, geometry);
  if (prepared != kSuccess) return prepared;

  float* const coarseBuffer = state.buffers[kCoarseBuffer];
  float* const fineBuffer = state.buffers[kFineBuffer];
  float* const scratch = state.buffers[kScratchBuffer];
  float* const geometryBuffer = state.buffers[kGeometryBuffer];
  runtime.memcpy(coarseBuffer, coarse, grid::kStateBytes, CopyKind::kHostToDevice);
  runtime.memcpy(fineBuffer, fine, grid::kStateBytes, CopyKind::kHostToDevice);
  runtime.memcpy(geometryBuffer, geometry, grid::kGeometryBytes, CopyKind::kHostToDevice);

  // With steps <= 0 no kernel runs, but the levels still make the trip to the device and back.
  // Both levels write their net fluxes to the same scratch buffer, so each update must follow its
  // own flux launch before the other level's flux overwrites it.
  for (; steps > 0; --steps) {
    launchBoundary(runtime, state, ground);
    if (order == 2) {
      runtime.flux2(fineBuffer, geometryBuffer, scratch, gamma, dt);
      runtime.update(fineBuffer, scratch, dt);
      // The geometry array goes with the fine level, so the coarse level passes null.
      runtime.flux2(coarseBuffer, nullptr, scratch, gamma, dt);
      runtime.update(coarseBuffer, scratch, dt);
    } else {
      runtime.flux(fineBuffer, scratch, gamma);
      runtime.update(fineBuffer, scratch, dt);
      runtime.flux(coarseBuffer, scratch, gamma);
      runtime.update(coarseBuffer, scratch, dt);
    }
  }

  // The downloads come before the error check, so unlike an allocation error, a synchronisation
  // error does not mean the caller's arrays were left alone.
  runtime.memcpy(coarse, coarseBuffer, grid::kStateBytes, CopyKind::kDeviceToHost);
  runtime.memcpy(fine, fineBuffer, grid::kStateBytes, CopyKind::kDeviceToHost);
  const int result = runtime.deviceSynchronize();
  if (result != kSuccess) state.lastError = result;
  return result;
}

int computeCapability(const DeviceRuntime& runtime, DeviceState& state) {
  if (!readProperties(runtime, state)) return 0;
  // For example, major 8 and minor 6 give 86, while major 3 and minor 52 reduce the minor to 5 and
  // give 35.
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
  // Shifting by 20 bits divides by 1,048,576, so 25,769,803,776 bytes give 24576.
  return int(state.properties.totalGlobalMem >> 20);
}

}  // namespace zpr::gpu
