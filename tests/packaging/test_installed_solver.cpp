// A short multi-core test run through the run loop on an installed libzpr-cpu.so
// (its path in ZPR_INSTALLED_CPU_LIBRARY), as the installed program runs one.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "run/run.h"
#include "run/run_fixture.h"

namespace zpr {
namespace {

using testing::FakeUi;
using testing::MarkSphereCells;
using testing::NewSession;
using testing::Sphere;
using testing::TempFolder;

TEST(InstalledLibrary, RunsAFewStepsOfAMultiCoreTest) {
  const char* file = std::getenv("ZPR_INSTALLED_CPU_LIBRARY");
  ASSERT_NE(file, nullptr) << "ZPR_INSTALLED_CPU_LIBRARY is not set";
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();

  int calls = 0;
  SolverBinding binding;
  binding.cpu = [&](const std::string& name) {
    ++calls;
    auto entry = reinterpret_cast<CpuEntry>(dlsym(handle, name.c_str()));
    if (!entry) throw RunError(453, name);
    return entry;
  };

  auto owner = NewSession();
  Session& s = *owner;
  TempFolder folder("zpr-installed-solver");
  s.folders.tst = folder.path;
  s.folders.autoSave = folder.path / "AutoSave.tst";
  // A sphere of radius 20 gu at Mach 0.5; a 1 km body makes one solver step
  // 2.9 ms of simulated time: a stop at 10 ms takes four steps, two refreshes.
  s.model = Sphere({0, 0, 0}, 20, 4);
  MarkSphereCells(s, {0, 0, 0}, 20);
  s.settings.machNumber = 0.5f;
  s.modelValues.modelDiameter = 1000;
  s.settings.timeStep = 5;
  s.settings.stopTime = 0.01f;
  s.settings.processor = 2;
  s.uiState = UiState::Meshed;
  FakeUi ui;
  StartTest(s, ui, binding);

  EXPECT_EQ(calls, 1);  // HT3 bound once
  for (const auto& m : ui.messages) EXPECT_NE(m.icon, MsgIcon::Critical) << m.text;
  ASSERT_EQ(s.uiState, UiState::Results);
  EXPECT_GE(s.settings.runTime, 0.01f);
  EXPECT_LT(s.results.forces[0], 0.0);  // drag pushes the sphere downstream (-x)
  const float* fine = s.arrays.fineState.get();
  std::size_t bad = 0;
  for (std::size_t i = 0; i < grid::kCellCount; ++i)
    if (!(fine[i * 5] > 0)) ++bad;
  EXPECT_EQ(bad, 0u);
  dlclose(handle);
}

}  // namespace
}  // namespace zpr
