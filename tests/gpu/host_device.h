// Device layers for the GPU library's host logic in tests, and the host driver that
// runs the kernels' per-thread work on the CPU.
//
// HostDevice executes: device buffers are host memory and every kernel launch runs
// its per-thread function for every thread of the kernel's launch grid, surplus
// threads included. RecordingDevice only writes down what the host logic asks for,
// with failures that a test arranges.
#pragma once

#include <omp.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/huge_pages.h"
#include "gpu/device_runtime.h"
#include "gpu/launch.h"
#include "gpu/steady_work.h"
#include "gpu/thread_work.h"

namespace zpr::gpu::testing {

// Runs `work` for every thread of a launch. Blocks run in parallel and in no fixed
// order, as on a device: the kernels never read what another thread of the same
// launch writes.
template <class Work>
void runOnHost(const LaunchShape& shape, Work work) {
  // The grid counts blocks and the block counts threads, so `work` runs grid times block times,
  // once for each pair of positions.
  const Dim g = shape.grid, b = shape.block;
  // Widening the first factor makes the whole product a long, the same type as the loop counter
  // that runs up to it.
  const long blocks = long(g.x) * g.y * g.z;
#pragma omp parallel for schedule(dynamic, 8)
  // One flat counter lets OpenMP share out blocks from the whole grid, eight at a time. The loop
  // ends with a barrier, so every thread of the launch has finished when runOnHost returns.
  for (long n = 0; n < blocks; ++n) {
    // Unpacks the counter with x running fastest. In a grid of 4 x 3 x 2, n = 17 gives x = 17 % 4
    // = 1, y = 17 / 4 % 3 = 1 and z = 17 / 12 = 1; back again, 1 + 1 * 4 + 1 * 12 = 17.
    const Dim block{unsigned(n % g.x), unsigned(n / g.x % g.y), unsigned(n / (long(g.x) * g.y))};
    // The threads of one block run one after another on the same CPU thread, so only different
    // blocks overlap in time.
    for (unsigned z = 0; z < b.z; ++z)
      for (unsigned y = 0; y < b.y; ++y)
        for (unsigned x = 0; x < b.x; ++x) work(threadOf(block, b, Dim{x, y, z}));
  }
}

// A device whose memory is host memory and whose kernels run on the CPU. One at a
// time: the runtime table's functions reach the live instance.
class HostDevice {
 public:
  // The table's lambdas capture nothing, so this pointer is how they find the buffers. Create the
  // device before the first allocation through the table.
  HostDevice() { live_ = this; }
  // Allocating or freeing through the table dereferences this pointer, so the device must outlive
  // the host logic that uses it. Buffers still held are released with the map.
  ~HostDevice() { live_ = nullptr; }
  // A copy would not become the live instance, yet its destructor would clear the pointer under
  // the one that is.
  HostDevice(const HostDevice&) = delete;
  HostDevice& operator=(const HostDevice&) = delete;

  static const DeviceRuntime& runtime() {
    // Entries match the runtime's fields by position. Several neighbours have the same signature,
    // such as the two copies or the two calls without arguments, so swapping them would still
    // compile.
    static const DeviceRuntime table = {
        [](void** buffer, std::size_t bytes) {
          // Rounds the byte count up to whole floats: with 4-byte floats, 10 bytes become (10 + 3)
          // / 4 = 3 floats, and 12 bytes stay 3.
          HugeFloats memory = allocateHugeFloats((bytes + sizeof(float) - 1) / sizeof(float));
          *buffer = memory.get();
          // The map owns the memory under the address handed out. Freeing erases that key, so an
          // address that is not a key, such as one already freed, returns 1 instead of kSuccess.
          live_->buffers_[*buffer] = std::move(memory);
          return kSuccess;
        },
        [](void* buffer) { return live_->buffers_.erase(buffer) == 1 ? kSuccess : 1; },
        [](void*, std::size_t) { return kSuccess; },
        [](void*) { return kSuccess; },
        [](void* to, const void* from, std::size_t bytes, CopyKind) { return copy(to, from, bytes); },
        [](void* to, const void* from, std::size_t bytes, CopyKind) { return copy(to, from, bytes); },
        [] { return kSuccess; },
        [] { return kSuccess; },
        [](int*) { return 100; },  // no device to describe
        [](DeviceProperties*, int) { return 100; },
        [](const float* snapshot, float* fine, const float* geometry) {
          // The pointers are captured by value and the launch is finished on return, which is why
          // the synchronising entry of this table has nothing to wait for.
          runOnHost(kReflectLaunch, [=](const Thread& t) { reflectThread(t, snapshot, fine, geometry); });
        },
        [](float* coarse, const float* fine) {
          runOnHost(kAverageLaunch, [=](const Thread& t) { averageThread(t, coarse, fine); });
        },
        [](const float* coarse, float* fine) {
          runOnHost(kFacesLaunch, [=](const Thread& t) { facesThread(t, coarse, fine); });
        },
        [](float* fine) { runOnHost(kGroundQLaunch, [=](const Thread& t) { groundFineThread(t, fine); }); },
        [](float* coarse) { runOnHost(kGroundPLaunch, [=](const Thread& t) { groundCoarseThread(t, coarse); }); },
        [](const float* level, float* net, float gamma) {
          runOnHost(kFluxLaunch, [=](const Thread& t) { fluxThread(t, level, net, gamma); });
        },
        [](float* level, const float* net, float dt) {
          runOnHost(kUpdateLaunch, [=](const Thread& t) { updateThread(t, level, net, dt); });
        },
        [](const float* level, const float* geometry, float* net, float gamma, float dt) {
          runOnHost(kFlux2Launch, [=](const Thread& t) { flux2Thread(t, level, geometry, net, gamma, dt); });
        },
        [](float* level, const float* start, const float* net, float coefficient, float cfl, float gamma) {
          // Shares the launch shape of the plain update; only the per-thread function differs.
          runOnHost(kUpdateLaunch,
                    [=](const Thread& t) { stageThread(t, level, start, net, coefficient, cfl, gamma); });
        },
        [](const float* level, const float* start, const float* geometry, int ground, steady::ChangeSums* rows) {
          runOnHost(kNormLaunch, [=](const Thread& t) { normThread(t, level, start, geometry, ground, rows); });
        },
        [](GridView finer, int nc, CellKind* kind, float* normal) {
          // Sized by the coarse count `nc`, not by the finer grid it reads: the launch follows the
          // grid being written. The two restrictions below do the same with coarse.n.
          runOnHost(gridLaunch(nc), [=](const Thread& t) { coarsenThread(t, finer, nc, kind, normal); });
        },
        [](GridView g, std::int32_t* mirror) {
          runOnHost(gridLaunch(g.n), [=](const Thread& t) { mirrorThread(t, g, mirror); });
        },
        [](GridView finer, const float* qf, GridView coarse, float* qc) {
          runOnHost(gridLaunch(coarse.n), [=](const Thread& t) { restrictStateThread(t, finer, qf, coarse, qc); });
        },
        [](GridView finer, const float* r, GridView coarse, float* out) {
          runOnHost(gridLaunch(coarse.n),
                    [=](const Thread& t) { restrictResidualThread(t, finer, r, coarse, out); });
        },
        [](GridView g, float* q) { runOnHost(gridLaunch(g.n), [=](const Thread& t) { reflectGridThread(t, g, q); }); },
        [](GridView g, const float* q, const float* p, float* r, float gamma) {
          runOnHost(gridLaunch(g.n), [=](const Thread& t) { gridResidualThread(t, g, q, p, r, gamma); });
        },
        [](int n, float* forcing, const float* r) {
          // No grid view is passed here, so the size comes as a plain number.
          runOnHost(gridLaunch(n), [=](const Thread& t) { subtractThread(t, n, forcing, r); });
        },
        [](GridView g, float* q, const float* start, const float* r, float coefficient, float cfl, float gamma) {
          runOnHost(gridLaunch(g.n),
                    [=](const Thread& t) { smoothGridThread(t, g, q, start, r, coefficient, cfl, gamma); });
        },
        [](GridView coarse, const float* qc, const float* qcRestricted, GridView finer, float* qf, int trilinear,
           float gamma) {
          // The direction is reversed from the restrictions: the finer state is written, so the
          // finer grid sets the launch.
          runOnHost(gridLaunch(finer.n), [=](const Thread& t) {
            prolongThread(t, coarse, qc, qcRestricted, finer, qf, trilinear, gamma);
          });
        },
    };
    return table;
  }

 private:
  static int copy(void* to, const void* from, std::size_t bytes) {
    // Both sides are host memory, so the copy kind plays no part. The asynchronous entry comes
    // here too and has its data in place on return. The two ranges must not overlap.
    std::memcpy(to, from, bytes);
    return kSuccess;
  }

  // Inline, so that the header can define it and every source file that includes it shares one
  // pointer.
  static inline HostDevice* live_ = nullptr;
  std::map<void*, HugeFloats> buffers_;
};

// A device layer that performs nothing and records every call as a line of text,
// naming host arrays by the names a test gives them and device buffers dev1, dev2, ...
// in allocation order.
class RecordingDevice {
 public:
  RecordingDevice() { live_ = this; }
  ~RecordingDevice() { live_ = nullptr; }
  RecordingDevice(const RecordingDevice&) = delete;
  RecordingDevice& operator=(const RecordingDevice&) = delete;

  // Lines stand in call order. Some entries add to the last line after pushing it, so a call's
  // text is complete only when the entry returns.
  std::vector<std::string> calls;

  // Arranged failures and results.
  int failMalloc = -1;                 // the n-th cudaMalloc (from 0) fails with kErrorMemoryAllocation
  // Matched against the text given to name(), so an array must be named before its registration
  // can be made to fail.
  std::set<std::string> failRegister;  // host arrays whose registration fails
  // Returned by every synchronise until the test changes it, unlike the allocation error, which is
  // cleared once read.
  int syncResult = kSuccess;
  int getDeviceResult = kSuccess;
  DeviceProperties properties;

  // Host arrays and device buffers share one map; naming an address again replaces its earlier
  // name.
  void name(const void* host, const std::string& text) { names_[host] = text; }
  // Counts attempts, the failed one included.
  int mallocCount() const { return mallocs_; }

  static const DeviceRuntime& runtime() {
    static const DeviceRuntime table = {
        [](void** buffer, std::size_t bytes) {
          RecordingDevice& d = *live_;
          // Written before the failure is decided, so a refused allocation shows in the record as
          // well.
          d.calls.push_back("malloc " + std::to_string(bytes));
          // Compares the count before this call, so 0 fails the first allocation and the default
          // -1 fails none. The count moves on even then: with failMalloc = 1 the buffers are dev1
          // and dev3.
          if (d.mallocs_++ == d.failMalloc) {
            // Kept as well as returned, so that a later getLastError reports it. The caller's
            // pointer is left unwritten.
            d.lastError_ = kErrorMemoryAllocation;
            return kErrorMemoryAllocation;
          }
          // Distinct addresses that are never dereferenced, far enough apart that a
          // pointer into a buffer is named by its buffer and offset.
          *buffer = reinterpret_cast<void*>(kBufferSpacing * std::uintptr_t(d.mallocs_));
          // The name stays after a free, so a later use of the address is still recorded under its
          // buffer.
          d.names_[*buffer] = "dev" + std::to_string(d.mallocs_);
          return kSuccess;
        },
        [](void* buffer) { return live_->record("free " + live_->nameOf(buffer)); },
        [](void* host, std::size_t bytes) {
          RecordingDevice& d = *live_;
          const std::string name = d.nameOf(host);
          d.calls.push_back("hostRegister " + name + " " + std::to_string(bytes));
          // The failure is only returned; unlike a failed allocation, it leaves the last error
          // alone.
          return d.failRegister.count(name) ? 1 : kSuccess;
        },
        [](void* host) { return live_->record("hostUnregister " + live_->nameOf(host)); },
        [](void* to, const void* from, std::size_t bytes, CopyKind kind) {
          // The kind's text brings its own spaces, giving lines such as "memcpy HtoD dev1 <- name
          // 4096".
          return live_->record("memcpy" + kindName(kind) + live_->nameOf(to) + " <- " + live_->nameOf(from) + " " +
                               std::to_string(bytes));
        },
        [](void* to, const void* from, std::size_t bytes, CopyKind kind) {
          return live_->record("memcpyAsync" + kindName(kind) + live_->nameOf(to) + " <- " + live_->nameOf(from) +
                               " " + std::to_string(bytes));
        },
        [] {
          live_->calls.push_back("deviceSynchronize");
          return live_->syncResult;
        },
        [] {
          RecordingDevice& d = *live_;
          d.calls.push_back("getLastError");
          // Reading clears the error: after a failed allocation the first call returns it and the
          // next returns kSuccess.
          const int error = d.lastError_;
          d.lastError_ = kSuccess;
          return error;
        },
        [](int* device) {
          *device = 0;
          return live_->getDeviceResult;
        },
        [](DeviceProperties* properties, int) {
          *properties = live_->properties;
          return kSuccess;
        },
        [](const float* snapshot, float* fine, const float* geometry) {
          live_->launch("K_reflect", {snapshot, fine, geometry});
        },
        [](float* coarse, const float* fine) { live_->launch("K_average", {coarse, fine}); },
        [](const float* coarse, float* fine) { live_->launch("K_faces", {coarse, fine}); },
        [](float* fine) { live_->launch("K_groundQ", {fine}); },
        [](float* coarse) { live_->launch("K_groundP", {coarse}); },
        [](const float* level, float* net, float gamma) {
          // The scalar goes by address so that null can mean none. It is printed with six
          // decimals: 1.4 becomes "1.400000".
          live_->launch("K_flux", {level, net}, &gamma);
        },
        [](float* level, const float* net, float dt) {
          live_->launch("K_update", {level, net}, &dt);
        },
        [](const float* level, const float* geometry, float* net, float gamma, float dt) {
          live_->launch("K_flux2", {level, geometry, net}, &gamma);
          // launch() takes a single scalar, so the second is added to the line just pushed;
          // nothing may be recorded in between.
          live_->calls.back().append(" ").append(std::to_string(dt));
        },
        [](float* level, const float* start, const float* net, float coefficient, float cfl, float) {
          // Coefficient and cfl are recorded; the unnamed last argument is not, so a test cannot
          // see its value here.
          live_->launch("K_stage", {level, start, net}, &coefficient);
          live_->calls.back().append(" ").append(std::to_string(cfl));
        },
        [](const float* level, const float* start, const float* geometry, int ground, steady::ChangeSums* rows) {
          // The cast only fits the argument list: launch() looks the address up and does not read
          // through it.
          live_->launch("K_norm", {level, start, geometry, reinterpret_cast<const float*>(rows)});
          live_->calls.back().append(" ground ").append(std::to_string(ground));
        },
        [](GridView finer, int nc, CellKind* kind, float* normal) {
          live_->launchOn("K_coarsen", {finer}, {reinterpret_cast<const float*>(kind), normal});
          live_->calls.back().append(" n ").append(std::to_string(nc));
        },
        [](GridView g, std::int32_t* mirror) {
          live_->launchOn("K_mirror", {g}, {reinterpret_cast<const float*>(mirror)});
        },
        [](GridView finer, const float* qf, GridView coarse, float* qc) {
          live_->launchOn("K_restrictState", {finer, coarse}, {qf, qc});
        },
        [](GridView finer, const float* r, GridView coarse, float* out) {
          live_->launchOn("K_restrictResidual", {finer, coarse}, {r, out});
        },
        [](GridView g, float* q) { live_->launchOn("K_reflectGrid", {g}, {q}); },
        [](GridView g, const float* q, const float* p, float* r, float) {
          live_->launchOn("K_gridResidual", {g}, {q, p, r});
        },
        [](int n, float* forcing, const float* r) {
          live_->launch("K_subtract", {forcing, r});
          live_->calls.back().append(" n ").append(std::to_string(n));
        },
        [](GridView g, float* q, const float* start, const float* r, float coefficient, float, float) {
          // Of the three scalars only the coefficient is recorded. It comes after the arrays and
          // before the grid's name.
          live_->launchOn("K_smoothGrid", {g}, {q, start, r}, &coefficient);
        },
        [](GridView coarse, const float* qc, const float* qcRestricted, GridView finer, float* qf, int trilinear,
           float) {
          // Grids are listed source first, coarse then finer, followed by the kind of
          // interpolation.
          live_->launchOn("K_prolong", {coarse, finer}, {qc, qcRestricted, qf});
          live_->calls.back().append(trilinear ? " trilinear" : " injected");
        },
    };
    return table;
  }

 private:
  static std::string kindName(CopyKind kind) {
    switch (kind) {
      case CopyKind::kHostToDevice: return " HtoD ";
      case CopyKind::kDeviceToHost: return " DtoH ";
      case CopyKind::kDeviceToDevice: return " DtoD ";
    }
    // Reached only by a value outside the listed kinds.
    return " ? ";
  }
  // 2^36 bytes, 64 GiB, between buffer starts: an offset below that cannot run into the next
  // buffer's range.
  static constexpr std::uintptr_t kBufferSpacing = std::uintptr_t(1) << 36;
  // A host array by its name, a device address by its buffer's name and the byte
  // offset into it ("dev5+4096").
  std::string nameOf(const void* p) const {
    if (!p) return "null";
    // An exact match comes first, which finds host arrays by their start and device buffers by
    // theirs.
    const auto it = names_.find(p);
    if (it != names_.end()) return it->second;
    // Rounds down to a multiple of the spacing. For 5 * 2^36 + 4096 the base is 5 * 2^36, named
    // dev5, and the result is "dev5+4096".
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p), base = at / kBufferSpacing * kBufferSpacing;
    const auto buffer = names_.find(reinterpret_cast<const void*>(base));
    // Base 0 belongs to no buffer, as the first starts at one spacing. A pointer into the middle
    // of a host array also ends here, unless its rounded base happens to carry a name.
    if (base == 0 || buffer == names_.end()) return "unknown";
    return buffer->second + "+" + std::to_string(at - base);
  }
  // A grid: a coarser grid by its kinds' address and size, a level of the tunnel by
  // its geometry (fine) or its ground (coarse).
  std::string viewName(const GridView& g) const {
    // The order decides: a view with kinds prints as a grid, such as "grid32@dev7", whatever else
    // it holds, and the geometry is looked at only without them.
    if (g.kind) return "grid" + std::to_string(g.n) + "@" + nameOf(g.kind);
    if (g.geometry) return "fine@" + nameOf(g.geometry);
    return g.ground ? "coarse-ground" : "coarse";
  }
  void launchOn(const char* kernel, std::initializer_list<GridView> grids, std::initializer_list<const float*> args,
                const float* scalar = nullptr) {
    // Must come first, since it pushes the line to which the grid names are then added.
    launch(kernel, args, scalar);
    for (const GridView& g : grids) calls.back().append(" ").append(viewName(g));
  }
  // For calls that cannot be made to fail: the result is always kSuccess.
  int record(const std::string& call) {
    calls.push_back(call);
    return kSuccess;
  }
  void launch(const char* kernel, std::initializer_list<const float*> args, const float* scalar = nullptr) {
    std::string line = kernel;
    for (const float* a : args) line.append(" ").append(nameOf(a));
    if (scalar) line.append(" ").append(std::to_string(*scalar));
    calls.push_back(line);
  }

  static inline RecordingDevice* live_ = nullptr;
  std::map<const void*, std::string> names_;
  // Serves as the failure index, the buffer's number in its name and the multiple of the spacing
  // for its address, so the three stay in step.
  int mallocs_ = 0;
  int lastError_ = kSuccess;
};

}  // namespace zpr::gpu::testing
