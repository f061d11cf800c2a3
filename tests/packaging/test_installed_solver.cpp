// A short multi-core test run through the run loop on an installed libzpr-cpu.so
// (its path in ZPR_INSTALLED_CPU_LIBRARY), as the installed program runs one.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "run/run.h"
#include "support/run_fixture.h"

namespace zpr {
namespace {

using testing::FakeUi;
using testing::NewSession;
using testing::NonPositiveDensities;
using testing::PrepareSphereRun;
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
  // A stop at 10 ms takes four steps, two refreshes.
  PrepareSphereRun(s, folder.path, 0.01f);
  FakeUi ui;
  StartTest(s, ui, binding);

  EXPECT_EQ(calls, 1);  // HT3 bound once
  for (const auto& m : ui.messages) EXPECT_NE(m.icon, MsgIcon::Critical) << m.text;
  ASSERT_EQ(s.uiState, UiState::Results);
  EXPECT_GE(s.settings.runTime, 0.01f);
  EXPECT_LT(s.results.forces[0], 0.0);  // drag pushes the sphere downstream (-x)
  EXPECT_EQ(NonPositiveDensities(s), 0u);
  dlclose(handle);
}

}  // namespace
}  // namespace zpr
