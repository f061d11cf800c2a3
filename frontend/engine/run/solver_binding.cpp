// The solver libraries: loading by name (from a given folder, beside the program,
// then the loader's search path), the GPU query, and the binding of entry points
// at first use. The one loader of the window, zpr-run and the Python module.
#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The places a solver library is looked for, in order: `folder` when it holds
// the library, beside the program, then the bare name for the loader's search path.
std::vector<std::string> candidates(const char* name, const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  if (!folder.empty() && std::filesystem::exists(folder / name, ec)) files.push_back((folder / name).string());
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && std::filesystem::exists(exe.parent_path() / name, ec)) files.push_back((exe.parent_path() / name).string());
  files.emplace_back(name);
  return files;
}

// The first candidate that loads; null when none does, with `why` the loader's
// complaint about the first file that exists (a broken copy says more than "not
// found") or else about the bare name.
void* openFirst(const char* name, const std::filesystem::path& folder, int mode, std::string& why) {
  why.clear();
  for (const std::string& file : candidates(name, folder)) {
    if (void* handle = dlopen(file.c_str(), mode)) return handle;
    const std::string message = LoaderMessage();
    if (why.empty()) why = message;
  }
  return nullptr;
}

// The second-order entries each library exports beside its first-order ones.
struct SecondOrderLibrary {
  const char* name;
  std::vector<const char*> entries;
};
const SecondOrderLibrary kCpuSecondOrder{settings::kCpuLibrary, {"ST3O2", "HT3O2"}};
const SecondOrderLibrary kGpuSecondOrder{settings::kGpuLibrary, {"GP3O2"}};

std::string missingSecondOrderText(const SecondOrderLibrary& library) {
  std::string entries;
  for (const char* e : library.entries) entries += (entries.empty() ? "" : ", ") + std::string(e);
  return std::string("Second-Order Accuracy not offered by ") + library.name + " (no " + entries +
         "): first order only.";
}

bool isSecondOrderEntry(const std::string& symbol) {
  for (const SecondOrderLibrary* library : {&kCpuSecondOrder, &kGpuSecondOrder})
    for (const char* e : library->entries)
      if (symbol == e) return true;
  return false;
}

bool exportsAll(const SecondOrderLibrary& library, const std::filesystem::path& folder) {
  std::string why;
  void* handle = openFirst(library.name, folder, RTLD_LAZY | RTLD_LOCAL, why);
  if (!handle) return false;
  bool all = true;
  for (const char* e : library.entries) all = all && dlsym(handle, e) != nullptr;
  dlclose(handle);
  return all;
}

// A library handle opened on first use and kept for the life of the program
// (entry points handed out stay valid).
struct LazyLibrary {
  const char* name;
  std::filesystem::path folder;
  void* handle = nullptr;

  void* entry(const std::string& symbol) {
    if (!handle) handle = OpenSolverLibrary(name, folder);
    dlerror();
    void* address = dlsym(handle, symbol.c_str());
    if (!address) {
      // A library of first order only says so rather than what the loader said.
      if (isSecondOrderEntry(symbol))
        throw RunError(err::kEntryPointNotFound,
                       missingSecondOrderText(std::string_view(name) == kGpuSecondOrder.name ? kGpuSecondOrder : kCpuSecondOrder));
      throw RunError(err::kEntryPointNotFound, std::string(name) + ": " + symbol + ": " + LoaderMessage());
    }
    return address;
  }
};

}  // namespace

void* OpenSolverLibrary(const char* name, const std::filesystem::path& folder) {
  std::string why;
  if (void* handle = openFirst(name, folder, RTLD_NOW | RTLD_LOCAL, why)) return handle;
  throw RunError(err::kFileNotFound, std::string(name) + ": " + why);
}

std::filesystem::path LocateSolverLibrary(const char* name, const std::filesystem::path& folder) {
  std::string why;
  void* handle = openFirst(name, folder, RTLD_LAZY | RTLD_LOCAL, why);
  if (!handle) return {};
  std::filesystem::path file;
  link_map* map = nullptr;
  std::error_code ec;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
    file = std::filesystem::weakly_canonical(map->l_name, ec);
  dlclose(handle);
  return file;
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

std::string SolverEntryName(Processor processor, int order) {
  std::string name = processor == Processor::Gpu ? "GP3" : processor == Processor::SingleCore ? "ST3" : "HT3";
  if (order == kSecondOrder) name += "O2";
  return name;
}

SecondOrderEntries QuerySecondOrder(bool gpuDevice, const std::filesystem::path& folder) {
  SecondOrderEntries entries;
  entries.cpu = exportsAll(kCpuSecondOrder, folder);
  entries.gpu = gpuDevice && exportsAll(kGpuSecondOrder, folder);
  return entries;
}

bool OrderOffered(const SecondOrderEntries& entries, Processor processor, int order) {
  if (order != kSecondOrder) return order == kFirstOrder;
  return processor == Processor::Gpu ? entries.gpu : entries.cpu;
}

std::string SecondOrderMissingLine(Processor processor) {
  return missingSecondOrderText(processor == Processor::Gpu ? kGpuSecondOrder : kCpuSecondOrder);
}

std::vector<std::string> SecondOrderMissingLines(const SecondOrderEntries& entries, bool gpuDevice) {
  std::vector<std::string> lines;
  if (!entries.cpu) lines.push_back(SecondOrderMissingLine(Processor::MultiCore));
  if (gpuDevice && !entries.gpu) lines.push_back(SecondOrderMissingLine(Processor::Gpu));
  return lines;
}

SolverBinding DefaultSolverBinding(const std::filesystem::path& folder) {
  auto cpu = std::make_shared<LazyLibrary>(LazyLibrary{settings::kCpuLibrary, folder});
  auto gpu = std::make_shared<LazyLibrary>(LazyLibrary{settings::kGpuLibrary, folder});
  SolverBinding binding;
  binding.cpu = [cpu](const std::string& name) { return reinterpret_cast<CpuEntry>(cpu->entry(name)); };
  binding.gpu = [gpu](const std::string& name) { return reinterpret_cast<GpuEntry>(gpu->entry(name)); };
  return binding;
}

}  // namespace zpr
