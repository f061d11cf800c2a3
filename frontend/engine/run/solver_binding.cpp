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

// The entries a library must export to offer a scheme choice.
std::vector<const char*> choiceEntries(const SchemeChoice& c, bool gpuLibrary) {
  if (gpuLibrary) return {c.gpuEntry};
  return {c.cpuEntries[0], c.cpuEntries[1]};
}

std::string missingChoiceText(const SchemeChoice& c, bool gpuLibrary) {
  std::string entries;
  for (const char* e : choiceEntries(c, gpuLibrary)) entries += (entries.empty() ? "" : ", ") + std::string(e);
  return std::string(c.menuText) + " not offered by " + (gpuLibrary ? settings::kGpuLibrary : settings::kCpuLibrary) +
         " (no " + entries + "): " + c.uncheckedOnly + ".";
}

// The choice whose entries include `symbol`, if any.
const SchemeChoice* choiceOfEntry(const std::string& symbol, bool gpuLibrary) {
  for (const SchemeChoice& c : kSchemeChoices)
    for (const char* e : choiceEntries(c, gpuLibrary))
      if (symbol == e) return &c;
  return nullptr;
}

bool exportsAll(const char* library, const std::vector<const char*>& entries, const std::filesystem::path& folder) {
  std::string why;
  void* handle = openFirst(library, folder, RTLD_LAZY | RTLD_LOCAL, why);
  if (!handle) return false;
  bool all = true;
  for (const char* e : entries) all = all && dlsym(handle, e) != nullptr;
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
      // A library without a scheme choice says so rather than what the loader said.
      const bool gpuLibrary = std::string_view(name) == settings::kGpuLibrary;
      if (const SchemeChoice* c = choiceOfEntry(symbol, gpuLibrary))
        throw RunError(err::kEntryPointNotFound, missingChoiceText(*c, gpuLibrary));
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

std::string SolverEntryName(Processor processor, const Scheme& scheme) {
  const auto entryOf = [processor](const SchemeChoice& c) -> std::string {
    if (processor == Processor::Gpu) return c.gpuEntry;
    return c.cpuEntries[processor == Processor::SingleCore ? 0 : 1];
  };
  // The steady entries take the order as an argument.
  if (const SchemeChoice& steady = ChoiceOf(SchemeChoiceId::Steady); Checked(scheme, steady)) return entryOf(steady);
  if (const SchemeChoice& order = ChoiceOf(SchemeChoiceId::Order); Checked(scheme, order)) return entryOf(order);
  return processor == Processor::Gpu ? "GP3" : processor == Processor::SingleCore ? "ST3" : "HT3";
}

bool IsSteadyEntry(const std::string& name) {
  const SchemeChoice& steady = ChoiceOf(SchemeChoiceId::Steady);
  return name == steady.gpuEntry || name == steady.cpuEntries[0] || name == steady.cpuEntries[1];
}

SchemeOffers QuerySchemes(bool gpuDevice, const std::filesystem::path& folder) {
  SchemeOffers offers;
  for (const SchemeChoice& c : kSchemeChoices) {
    const auto k = static_cast<std::size_t>(c.id);
    offers.cpu[k] = exportsAll(settings::kCpuLibrary, choiceEntries(c, false), folder);
    offers.gpu[k] = gpuDevice && exportsAll(settings::kGpuLibrary, choiceEntries(c, true), folder);
  }
  return offers;
}

bool ChoiceOffered(const SchemeOffers& offers, Processor processor, const SchemeChoice& choice) {
  const auto k = static_cast<std::size_t>(choice.id);
  return processor == Processor::Gpu ? offers.gpu[k] : offers.cpu[k];
}

bool SchemeOffered(const SchemeOffers& offers, Processor processor, const Scheme& scheme) {
  for (const SchemeChoice& c : kSchemeChoices) {
    if (!ValidValue(c, ValueOf(scheme, c))) return false;
    if (Checked(scheme, c) && !ChoiceOffered(offers, processor, c)) return false;
  }
  return true;
}

std::string SchemeMissingLine(const SchemeChoice& choice, Processor processor) {
  return missingChoiceText(choice, processor == Processor::Gpu);
}

std::vector<std::string> SchemeMissingLines(const SchemeOffers& offers, bool gpuDevice) {
  std::vector<std::string> lines;
  for (const SchemeChoice& c : kSchemeChoices) {
    if (!ChoiceOffered(offers, Processor::MultiCore, c)) lines.push_back(SchemeMissingLine(c, Processor::MultiCore));
    if (gpuDevice && !ChoiceOffered(offers, Processor::Gpu, c)) lines.push_back(SchemeMissingLine(c, Processor::Gpu));
  }
  return lines;
}

SolverBinding DefaultSolverBinding(const std::filesystem::path& folder) {
  auto cpu = std::make_shared<LazyLibrary>(LazyLibrary{settings::kCpuLibrary, folder});
  auto gpu = std::make_shared<LazyLibrary>(LazyLibrary{settings::kGpuLibrary, folder});
  SolverBinding binding;
  binding.cpu = [cpu](const std::string& name) { return reinterpret_cast<CpuEntry>(cpu->entry(name)); };
  binding.gpu = [gpu](const std::string& name) { return reinterpret_cast<GpuEntry>(gpu->entry(name)); };
  binding.steady = [cpu, gpu](const std::string& name) {
    LazyLibrary& library = name == ChoiceOf(SchemeChoiceId::Steady).gpuEntry ? *gpu : *cpu;
    return reinterpret_cast<SteadyEntry>(library.entry(name));
  };
  return binding;
}

}  // namespace zpr
