// The solver libraries: loading by name (beside the program first, then the
// loader's search path), the GPU query, and the binding of entry points at first use.
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/settings.h"
#include "run/run.h"

namespace zpr {
namespace {

std::string LoaderMessage() {
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

GpuCapability queryHandle(void* handle) {
  using Query = int (*)();
  auto comp = reinterpret_cast<Query>(dlsym(handle, "cudaComp"));
  auto proc = reinterpret_cast<Query>(dlsym(handle, "cudaProc"));
  auto memo = reinterpret_cast<Query>(dlsym(handle, "cudaMemo"));
  if (!comp || !proc || !memo) return {};
  GpuCapability gpu;
  gpu.computeCapability = comp();
  gpu.multiprocessors = proc();
  gpu.memoryMiB = memo();
  if (gpu.computeCapability == 0) return {};  // no device: the other two mean nothing
  return gpu;
}

GpuCapability queryOpened(void* handle) {
  if (!handle) return {};
  GpuCapability gpu = queryHandle(handle);
  // A library with a device stays loaded: the run loop binds GP3 from it later,
  // and a CUDA runtime is better not unloaded.
  if (gpu.computeCapability == 0) dlclose(handle);
  return gpu;
}

// A library handle opened on first use and kept for the life of the program
// (entry points handed out stay valid).
struct LazyLibrary {
  const char* name;
  void* handle = nullptr;

  void* entry(const std::string& symbol) {
    if (!handle) handle = OpenSolverLibrary(name);
    dlerror();
    void* address = dlsym(handle, symbol.c_str());
    if (!address)
      throw RunError(err::kEntryPointNotFound, std::string(name) + ": " + symbol + ": " + LoaderMessage());
    return address;
  }
};

}  // namespace

void* OpenSolverLibrary(const char* name) {
  std::string besideError;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = exe.parent_path() / name;
    if (std::filesystem::exists(beside, ec)) {
      if (void* handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
      besideError = LoaderMessage();  // a broken copy beside the program says more than "not found"
    }
  }
  if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return handle;
  const std::string message = LoaderMessage();
  throw RunError(err::kFileNotFound, std::string(name) + ": " + (besideError.empty() ? message : besideError));
}

GpuCapability QueryGpuLibrary(const std::filesystem::path& file) {
  return queryOpened(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
}

GpuCapability QueryGpu() {
  try {
    return queryOpened(OpenSolverLibrary(settings::kGpuLibrary));
  } catch (const RunError&) {
    return {};  // no library: no CUDA device
  }
}

SolverBinding DefaultSolverBinding() {
  auto cpu = std::make_shared<LazyLibrary>(LazyLibrary{settings::kCpuLibrary});
  auto gpu = std::make_shared<LazyLibrary>(LazyLibrary{settings::kGpuLibrary});
  SolverBinding binding;
  binding.cpu = [cpu](const std::string& name) { return reinterpret_cast<CpuEntry>(cpu->entry(name)); };
  binding.gpu = [gpu]() { return reinterpret_cast<GpuEntry>(gpu->entry("GP3")); };
  return binding;
}

}  // namespace zpr
