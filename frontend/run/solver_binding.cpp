// Binding of the solver libraries' entry points by name at their first use.
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/settings.h"
#include "run/run.h"

namespace zpr {
namespace {

constexpr int kLibraryNotFound = 53;
constexpr int kEntryPointNotFound = 453;

std::string LoaderMessage() {
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

// The program's own folder first, then the loader's search path.
void* OpenLibrary(const char* name) {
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
  throw RunError(kLibraryNotFound, std::string(name) + ": " + (besideError.empty() ? message : besideError));
}

// A library handle opened on first use and kept for the life of the program
// (entry points handed out stay valid).
struct LazyLibrary {
  const char* name;
  void* handle = nullptr;

  void* entry(const std::string& symbol) {
    if (!handle) handle = OpenLibrary(name);
    dlerror();
    void* address = dlsym(handle, symbol.c_str());
    if (!address)
      throw RunError(kEntryPointNotFound, std::string(name) + ": " + symbol + ": " + LoaderMessage());
    return address;
  }
};

}  // namespace

SolverBinding DefaultSolverBinding() {
  auto cpu = std::make_shared<LazyLibrary>(LazyLibrary{settings::kCpuLibrary});
  auto gpu = std::make_shared<LazyLibrary>(LazyLibrary{settings::kGpuLibrary});
  SolverBinding binding;
  binding.cpu = [cpu](const std::string& name) { return reinterpret_cast<CpuEntry>(cpu->entry(name)); };
  binding.gpu = [gpu]() { return reinterpret_cast<GpuEntry>(gpu->entry("GP3")); };
  return binding;
}

}  // namespace zpr
