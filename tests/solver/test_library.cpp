// libzpr-cpu.so as the front end uses it: loaded by name, both exports against the
// literal time step.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>

#include "solver/full_grid.h"
#include "solver/oracle.h"

namespace {

using namespace zpr::testing;
using zpr::grid::kStateFloats;

using Entry = int (*)(float*, float*, float*, float*, float*, float*, float, float, int, int);

// The library loaded from the build's binary folder, as the program loads it.
class Library {
 public:
  Library() : handle_(dlopen((std::string(ZPR_BIN_DIR) + "/libzpr-cpu.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  void* symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
  Entry entry(const char* name) const { return reinterpret_cast<Entry>(symbol(name)); }

 private:
  void* handle_;
};

int call(Entry entry, SolverArrays& a, const States& s, float dt, int steps, int ground) {
  return entry(s.coarse.get(), s.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), dt,
               kGamma, steps, ground);
}

TEST(Library, LoadsByNameAndExportsOnlyTheTwoEntries) {
  Library lib;
  ASSERT_TRUE(lib.loaded()) << dlerror();
  EXPECT_NE(lib.entry("ST3"), nullptr);
  EXPECT_NE(lib.entry("HT3"), nullptr);
  // Internal functions stay hidden.
  EXPECT_EQ(lib.symbol("_ZN3zpr6solver8runStepsERKNS0_6ArraysEffiii"), nullptr);
  EXPECT_EQ(lib.symbol("_ZN3zpr6solver12boundaryStepERKNS0_6ArraysEi"), nullptr);
}

TEST(Library, ExportsTheSecondOrderAndSteadyEntriesBesideTheFirstOrderOnes) {
  Library lib;
  ASSERT_TRUE(lib.loaded()) << dlerror();
  for (const char* name : {"ST3", "HT3", "ST3O2", "HT3O2", "SS3", "HS3"}) EXPECT_NE(lib.entry(name), nullptr) << name;
}

TEST(Library, NoStepsTouchNothingAndReturnTheCount) {
  Library lib;
  ASSERT_TRUE(lib.loaded()) << dlerror();
  // Null arrays: any access would crash.
  for (const char* name : {"ST3", "HT3"})
    for (int steps : {0, -1, -7}) {
      EXPECT_EQ(lib.entry(name)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.1f, kGamma, steps, 1), steps)
          << name;
    }
}

// A sphere-like body, chains of wall cells whose mirrors are wall cells across the x
// ranges of different threads, the ground on, and a non-uniform flow: both exports and
// the literal step agree bit for bit over several steps.
TEST(Library, ExportsAgreeWithTheLiteralStepOverSeveralSteps) {
  Library lib;
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SolverArrays a;
  fillRandomFlow(a.coarse.get(), 7);
  fillRandomFlow(a.fine.get(), 8);
  clearGeometry(a.geometry.get());
  EXPECT_GT(addSphere(a.geometry.get(), 120.4, 131.7, 96.2, 70.0), 10000);
  // 50 threads own five x planes each; these chains cross x = 5|6 and 10|11. Mirrors
  // earlier in the sweep contribute their new state, later ones their old state.
  for (int x = 2; x <= 14; ++x) {
    setWall(a.geometry.get(), x, 20, 30, -1, 0, 0);
    setWall(a.geometry.get(), x, 21, 30, 1, 0, 0);
    setWall(a.geometry.get(), x, 22, 30, 0.6f, 0, 0.8f);
    setWall(a.geometry.get(), x, 22, 31, -0.6f, 0, -0.8f);
  }
  States literal, single, multi;
  literal.copyFrom(a.coarse.get(), a.fine.get());
  single.copyFrom(a.coarse.get(), a.fine.get());
  multi.copyFrom(a.coarse.get(), a.fine.get());

  const float dt = 0.12f;
  const int steps = 3;
  EXPECT_EQ(call(lib.entry("ST3"), a, single, dt, steps, 1), 0);
  EXPECT_EQ(call(lib.entry("HT3"), a, multi, dt, steps, 1), 0);
  zpr::oracle::run(literal.coarse.get(), literal.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(),
                   a.fluxZ.get(), dt, kGamma, steps, 1);

  EXPECT_EQ(firstDifference(single.fine.get(), literal.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(single.coarse.get(), literal.coarse.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(multi.fine.get(), literal.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(multi.coarse.get(), literal.coarse.get(), kStateFloats, 5), "");
  for (std::size_t i = 0; i < kStateFloats; ++i) ASSERT_FALSE(std::isnan(literal.fine[i]) || std::isnan(literal.coarse[i]));
  EXPECT_EQ(ghostChange(a.fine.get(), multi.fine.get(), true), "");
  EXPECT_EQ(ghostChange(a.coarse.get(), multi.coarse.get(), false), "");
}

// Without walls and with the ground off the first step of a uniform free stream
// leaves the fine level as it was.
TEST(Library, FirstStepOfAFreeStreamLeavesTheFineLevelUnchanged) {
  Library lib;
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SolverArrays a;
  fillFreeStream(a.coarse.get(), 0.6f);
  fillFreeStream(a.fine.get(), 0.6f);
  clearGeometry(a.geometry.get());
  States single, multi;
  single.copyFrom(a.coarse.get(), a.fine.get());
  multi.copyFrom(a.coarse.get(), a.fine.get());
  EXPECT_EQ(call(lib.entry("ST3"), a, single, 0.3f, 1, 0), 0);
  EXPECT_EQ(call(lib.entry("HT3"), a, multi, 0.3f, 1, 0), 0);
  EXPECT_EQ(firstDifference(single.fine.get(), a.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(multi.fine.get(), a.fine.get(), kStateFloats, 5), "");
  EXPECT_EQ(firstDifference(multi.coarse.get(), single.coarse.get(), kStateFloats, 5), "");
}

}  // namespace
