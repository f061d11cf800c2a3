// The second-order step: the limiter and the face rules on small cases, and the
// library's forms against the literal step on full-size arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/second_order.h"
#include "solver/exports.h"
#include "solver/full_grid.h"
#include "solver/oracle2.h"
#include "solver/solver.h"

namespace {

using namespace zpr::testing;
using zpr::grid::kStateFloats;
namespace so = zpr::second_order;
namespace solver = zpr::solver;
using O = so::ScalarOps;

bool sameBits(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

// The limited slope of a cell from the differences to its neighbours below and above.
TEST(Limiter, SlopesOfATableOfOneDimensionalStates) {
  const struct {
    const char* name;
    float below, above, slope;
  } rows[] = {
      {"linear", 0.25f, 0.25f, 0.25f},
      {"smooth, gently curved", 0.125f, 0.375f, 0.25f},                     // the central difference
      {"steepening", 0.125f, 0.625f, 0.25f},                                // twice the smaller side
      {"falling, steepening", -0.5f, -0.125f, -0.25f},
      {"jump above", 0.0f, 1.0f, 0.0f},
      {"jump below", 1.0f, 0.0f, 0.0f},
      {"maximum", 0.375f, -0.25f, 0.0f},
      {"minimum", -0.375f, 0.25f, 0.0f},
      {"flat", 0.0f, 0.0f, 0.0f},
  };
  for (const auto& row : rows) EXPECT_EQ(so::limitedSlope<O>(row.below, row.above), row.slope) << row.name;
}

// Neither face value of a cell passes the values of its neighbours: no new extremum,
// whatever the neighbours (shocks, contacts, noise).
TEST(Limiter, FaceValuesStayBetweenTheNeighbours) {
  for (int i = 0; i < 20000; ++i) {
    const float w = noise(3 * i), below = w - 2 * noise(3 * i + 1), above = w + 2 * noise(3 * i + 2);
    const float slope = so::limitedSlope<O>(w - below, above - w);
    const float low = w - 0.5f * slope, high = w + 0.5f * slope;
    ASSERT_TRUE(low >= std::min(below, w) && low <= std::max(below, w)) << below << " " << w << " " << above;
    ASSERT_TRUE(high >= std::min(w, above) && high <= std::max(w, above)) << below << " " << w << " " << above;
    // A cell at an extremum keeps its value on both faces.
    if ((w - below) * (above - w) <= 0) {
      ASSERT_EQ(slope, 0.0f);
    }
  }
}

// Where the profile is smooth the extrapolated face value is second order: halving
// the cell size divides its error by about four (by two for a first-order face).
TEST(Limiter, FaceValuesOfASmoothProfileAreSecondOrder) {
  auto faceError = [](double h) {
    const double x = 0.7;
    const float w = float(std::sin(x)), below = float(std::sin(x - h)), above = float(std::sin(x + h));
    const float slope = so::limitedSlope<O>(w - below, above - w);
    return std::fabs(double(w + 0.5f * slope) - std::sin(x + h / 2));
  };
  const double coarse = faceError(0.1), fine = faceError(0.05);
  EXPECT_GT(coarse / fine, 3.5);
  EXPECT_LT(coarse / fine, 4.5);
}

// The first-order flux of two cells: their own states, split.
void firstOrderFlux(const float low[5], const float high[5], float F[5]) {
  const zpr::GasConstants g = zpr::makeGasConstantsSingle(kGamma);
  so::faceFlux<O, 0>(low, low, high, high, false, g, F);
}

TEST(FaceFlux, NonPhysicalFaceStatesFallBackToTheCellsStates) {
  const zpr::GasConstants g = zpr::makeGasConstantsSingle(kGamma);
  const float low[5] = {1.0f, 0.3f, 0.1f, 0.0f, 0.7f}, high[5] = {0.8f, 0.5f, 0.0f, -0.1f, 0.5f};
  float expected[5];
  firstOrderFlux(low, high, expected);
  const struct {
    const char* name;
    float lowFace[5], highFace[5];
    bool open, second;
  } rows[] = {
      {"physical", {0.95f, 0.35f, 0.1f, 0.0f, 0.65f}, {0.85f, 0.45f, 0.0f, -0.1f, 0.55f}, true, true},
      {"closed", {0.95f, 0.35f, 0.1f, 0.0f, 0.65f}, {0.85f, 0.45f, 0.0f, -0.1f, 0.55f}, false, false},
      {"negative pressure low", {0.95f, 0.35f, 0.1f, 0.0f, -0.01f}, {0.85f, 0.45f, 0.0f, -0.1f, 0.55f}, true, false},
      {"zero pressure high", {0.95f, 0.35f, 0.1f, 0.0f, 0.65f}, {0.85f, 0.45f, 0.0f, -0.1f, 0.0f}, true, false},
      {"negative density high", {0.95f, 0.35f, 0.1f, 0.0f, 0.65f}, {-0.05f, 0.45f, 0.0f, -0.1f, 0.55f}, true, false},
      {"not a number", {NAN, 0.35f, 0.1f, 0.0f, 0.65f}, {0.85f, 0.45f, 0.0f, -0.1f, 0.55f}, true, false},
  };
  for (const auto& row : rows) {
    float F[5];
    so::faceFlux<O, 0>(low, row.lowFace, high, row.highFace, row.open, g, F);
    for (float f : F) EXPECT_TRUE(std::isfinite(f)) << row.name;
    EXPECT_EQ(sameBits(F, expected, 5), !row.second) << row.name;
  }
}

// Full-size level arrays, touched only where a test writes.
struct Level {
  HugeFloats state = allocateHugeFloats(kStateFloats);
  HugeFloats geometry = allocateHugeFloats(zpr::grid::kGeometryFloats);
};

// Along x on the line y = z = 100, cells with a smooth profile (no extremum), the
// cells beside the line as copies. Which x faces are first order: those whose four
// cells include a ghost cell or a wall cell.
TEST(FaceFlux, FacesNextToGhostAndWallCellsAreFirstOrder) {
  Level level;
  for (int x = 0; x <= 251; ++x)
    for (int y = 99; y <= 101; ++y)
      for (int z = 99; z <= 101; ++z) {
        const float s = 0.01f * x;
        setCell(&level.state[zpr::grid::stateIndex(x, y, z)], 1.0f + 0.3f * s * s, 0.2f + 0.1f * s, 0, 0,
                0.8f + 0.2f * s);
        level.geometry[zpr::grid::geometryIndex(x, y, z)] = zpr::grid::kFlowFlag;
      }
  setWall(level.geometry.get(), 60, 100, 100, 1, 0, 0);
  const zpr::GasConstants g = zpr::makeGasConstantsSingle(kGamma);
  auto side = [&](int x) { return so::sideAt(level.state.get(), level.geometry.get(), x, 100, 100, 0.1f, g); };
  const struct {
    int low;  // the face between cells low and low + 1
    bool firstOrder;
  } rows[] = {{0, true},    {1, true},   {2, false},  {57, false}, {58, true},  {59, true},
              {60, true},   {61, true},  {62, false}, {248, false}, {249, true}, {250, true}};
  for (const auto& row : rows) {
    const so::Side low = side(row.low), high = side(row.low + 1);
    float F[5], first[5];
    so::sideFlux<0>(low, high, g, F);
    firstOrderFlux(low.c.W, high.c.W, first);
    EXPECT_EQ(sameBits(F, first, 5), row.firstOrder) << "face " << row.low << "|" << row.low + 1;
  }
}

// Random flow with walls; a few cells where the half-step extrapolation turns the
// pressure negative, so that faces fall back on that rule too. Returns those faces'
// count as seen by the literal form (at least one of the chosen cells).
int fillDemandingFlow(SolverArrays& a, float dt) {
  fillRandomFlow(a.fine.get(), 3);
  fillRandomFlow(a.coarse.get(), 4);
  clearGeometry(a.geometry.get());
  addSphere(a.geometry.get(), 120.4, 131.7, 96.2, 60.0);
  int nonPhysical = 0;
  const zpr::GasConstants g = zpr::makeGasConstantsSingle(kGamma);
  int at[40][3];
  addPressureCliffs(a.fine.get(), at);
  for (const auto& [x, y, z] : at) {
    const so::Side s = so::sideAt(a.fine.get(), a.geometry.get(), x, y, z, 0.5f * dt, g);
    float face[5];
    so::faceState<O>(s.c, 0, false, face);
    nonPhysical += s.open[0] && !so::physical<O>(face);
  }
  return nonPhysical;
}

// Every instruction-set path and the parallel form give the literal step's bits, and
// the fine level's means land in the coarse block as the literal restriction gives them.
TEST(SecondOrderStep, EveryFormGivesTheLiteralStepsBits) {
  SolverArrays a;
  const float dt = 0.15f;
  EXPECT_GT(fillDemandingFlow(a, dt), 10);
  States input, expected, restricted;
  input.copyFrom(a.coarse.get(), a.fine.get());
  expected.copyFrom(a.coarse.get(), a.fine.get());
  zpr::oracle2::levelStep(expected.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), dt,
                          kGamma);
  restricted.copyFrom(a.coarse.get(), a.fine.get());
  HugeFloats noWalls = allocateHugeFloats(zpr::grid::kGeometryFloats);
  clearGeometry(noWalls.get());
  zpr::oracle::boundaryStep(restricted.coarse.get(), restricted.fine.get(), noWalls.get(), 0);
  for (std::size_t i = 0; i < kStateFloats; ++i) ASSERT_FALSE(std::isnan(expected.fine[i])) << i;

  auto check = [&](const std::string& form) {
    EXPECT_EQ(firstDifference(a.fine.get(), expected.fine.get(), kStateFloats, 5), "") << form;
    EXPECT_EQ(firstDifference(a.coarse.get(), restricted.coarse.get(), kStateFloats, 5), "") << form;
    a.copyFrom(input);
  };
  const solver::LevelCoupling restrict{a.coarse.get(), false};
  for (solver::Isa isa : {solver::Isa::kAvx512, solver::Isa::kAvx2, solver::Isa::kBase}) {
    if (!solver::isaSupported(isa)) continue;
    solver::levelStep2(a.fine.get(), a.view(), a.geometry.get(), dt, kGamma, restrict, isa);
    check(isa == solver::Isa::kAvx512 ? "AVX-512" : isa == solver::Isa::kAvx2 ? "AVX2" : "SSE2");
  }
  for (int threads : {solver::kExportThreads, 7, 64}) {
    solver::levelStep2Parallel(a.fine.get(), a.view(), a.geometry.get(), dt, kGamma, threads, restrict);
    check(std::to_string(threads) + " threads");
  }
}

int call(decltype(&ST3O2) entry, SolverArrays& a, const States& s, float dt, int steps, int ground) {
  return entry(s.coarse.get(), s.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), dt,
               kGamma, steps, ground);
}

// A uniform stream without walls: the first step leaves the fine level as it was,
// bit for bit, in both exports.
TEST(SecondOrderStep, AUniformStreamStaysUnchangedBitForBit) {
  SolverArrays a;
  fillFreeStream(a.coarse.get(), 1.7f);
  fillFreeStream(a.fine.get(), 1.7f);
  clearGeometry(a.geometry.get());
  for (auto entry : {ST3O2, HT3O2}) {
    States s;
    s.copyFrom(a.coarse.get(), a.fine.get());
    EXPECT_EQ(call(entry, a, s, 0.25f, 1, 0), 0);
    EXPECT_EQ(firstDifference(s.fine.get(), a.fine.get(), kStateFloats, 5), "");
  }
}

// Around a body with the ground on, chains of wall cells across the threads' x
// ranges: both exports give the literal steps' bits over two steps; no step count
// touches anything.
TEST(SecondOrderStep, ExportsAgreeWithTheLiteralStep) {
  for (auto entry : {ST3O2, HT3O2})
    for (int steps : {0, -3}) EXPECT_EQ(entry(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.1f, kGamma, steps, 1), steps);

  SolverArrays a;
  const float dt = 0.12f;
  fillDemandingFlow(a, dt);
  for (int x = 2; x <= 14; ++x) {
    setWall(a.geometry.get(), x, 20, 30, -1, 0, 0);
    setWall(a.geometry.get(), x, 21, 30, 1, 0, 0);
    setWall(a.geometry.get(), x, 22, 30, 0.6f, 0, 0.8f);
  }
  States literal, single, multi;
  literal.copyFrom(a.coarse.get(), a.fine.get());
  single.copyFrom(a.coarse.get(), a.fine.get());
  multi.copyFrom(a.coarse.get(), a.fine.get());
  const int steps = 2;
  EXPECT_EQ(call(ST3O2, a, single, dt, steps, 1), 0);
  EXPECT_EQ(call(HT3O2, a, multi, dt, steps, 1), 0);
  zpr::oracle2::run(literal.coarse.get(), literal.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(),
                    a.fluxZ.get(), dt, kGamma, steps, 1);
  for (const States* s : {&single, &multi}) {
    EXPECT_EQ(firstDifference(s->fine.get(), literal.fine.get(), kStateFloats, 5), "");
    EXPECT_EQ(firstDifference(s->coarse.get(), literal.coarse.get(), kStateFloats, 5), "");
  }
  for (std::size_t i = 0; i < kStateFloats; ++i)
    ASSERT_FALSE(std::isnan(literal.fine[i]) || std::isnan(literal.coarse[i])) << i;
  EXPECT_EQ(ghostChange(a.fine.get(), multi.fine.get(), true), "");
  EXPECT_EQ(ghostChange(a.coarse.get(), multi.coarse.get(), false), "");
}

}  // namespace
