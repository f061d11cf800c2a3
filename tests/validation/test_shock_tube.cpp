// Sod's shock tube along x of the fine level, run by libzpr-cpu.so's HT3 and HT3O2
// on the full arrays, against the exact solution of the Riemann problem.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "common/grid.h"
#include "core/session.h"
#include "validation/validation.h"

namespace zpr::validation {
namespace {

using CpuEntry = int (*)(float*, float*, float*, float*, float*, float*, float, float, int, int);

// Left and right states at rest; the diaphragm is the face between fine cells 125
// and 126 (coarse cells 125 and 126 on the coarse level).
constexpr double kRhoL = 1.0, kPL = 1.0, kRhoR = 0.125, kPR = 0.1;
constexpr double kDiaphragm = 125.5;
// Published star region (Toro, Riemann Solvers and Numerical Methods, chapter 4); the
// test checks them against the wave relations before using them.
constexpr double kPStar = 0.30313, kUStar = 0.92745, kRhoStarL = 0.42632, kRhoStarR = 0.26557;

// The coarse level runs its own, five times faster, copy of the problem around the
// fine level, and its waves reach the fine level's ghost faces: at the low-x end
// after about 125 steps, at the high-x end after about 170. The run stops before
// they matter on the centre line.
constexpr int kSteps = 160;
constexpr float kDt = 0.2f;  // within the three-dimensional limit of the fastest waves (|u| + a < 2.2)

struct Exact {
  double aL = std::sqrt(1.4 * kPL / kRhoL), aR = std::sqrt(1.4 * kPR / kRhoR);
  double aStarL = aL * std::pow(kPStar / kPL, 0.4 / 2.8);
  double shockSpeed = aR * std::sqrt(2.4 / 2.8 * kPStar / kPR + 0.4 / 2.8);

  // Density at position x (cells) and time t.
  double density(double x, double t) const {
    const double s = (x - kDiaphragm) / t;
    if (s < -aL) return kRhoL;
    if (s < kUStar - aStarL) {  // inside the rarefaction fan
      const double a = 2 / 2.4 * aL - 0.4 / 2.4 * s;
      return kRhoL * std::pow(a / aL, 2 / 0.4);
    }
    if (s < kUStar) return kRhoStarL;
    if (s < shockSpeed) return kRhoStarR;
    return kRhoR;
  }
};

// Where the density profile first reaches `level`, searching from cell `from`
// towards `to`, with linear interpolation between cell centres; NaN when it never does.
double crossing(const std::vector<double>& rho, int from, int to, double level) {
  const int step = from < to ? 1 : -1;
  for (int i = from; i != to; i += step) {
    const double a = rho[i] - level, b = rho[i + step] - level;
    if ((a < 0) != (b < 0)) return i + step * a / (a - b);
  }
  return NAN;
}

// One run of the tube by a library export, and what is measured on the centre line
// y = z = 125 against the exact solution.
struct TubeRun {
  std::vector<double> rho;  // fine cells 1..250 (index 0 unused)
  double shock = NAN, contact = NAN, meanError = NAN;
  int first = 0, last = 0;  // the cells the mean error covers
  bool ran = false;
};

TubeRun runTube(const char* entry, FlowArrays& a) {
  TubeRun run;
  const std::filesystem::path library = programFolder() / "libzpr-cpu.so";
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    ADD_FAILURE() << ::dlerror();
    return run;
  }
  const auto step = reinterpret_cast<CpuEntry>(::dlsym(handle, entry));
  if (!step) {
    ADD_FAILURE() << entry << " is not exported";
    ::dlclose(handle);
    return run;
  }
  float left[5] = {float(kRhoL), 0, 0, 0, float(kPL / 0.4)};
  float right[5] = {float(kRhoR), 0, 0, 0, float(kPR / 0.4)};
  for (int x = 0; x < grid::kCells; ++x) {
    const float* fine = x <= 125 ? left : right;
    const float* coarse = x <= grid::fineToCoarse(125) ? left : right;
    for (int y = 0; y < grid::kCells; ++y)
      for (int z = 0; z < grid::kCells; ++z)
        for (int c = 0; c < 5; ++c) {
          a.fineState[grid::stateIndex(x, y, z, c)] = fine[c];
          a.coarseState[grid::stateIndex(x, y, z, c)] = coarse[c];
        }
  }
  for (std::size_t i = 0; i < grid::kCellCount; ++i) {
    a.cellGeometry[4 * i] = grid::kFlowFlag;
    a.cellGeometry[4 * i + 1] = a.cellGeometry[4 * i + 2] = a.cellGeometry[4 * i + 3] = 0;
  }
  EXPECT_EQ(step(a.coarseState.get(), a.fineState.get(), a.cellGeometry.get(), a.coarseProperties.get(),
                 a.fineProperties.get(), a.fluxZ.get(), kDt, kGamma, kSteps, 0),
            0);
  ::dlclose(handle);

  const Exact exact;
  const double t = double(kSteps) * double(kDt);
  run.rho.assign(grid::kCells, 0.0);
  for (int x = 1; x <= 250; ++x) run.rho[x] = a.fineState[grid::stateIndex(x, 125, 125)];
  // The mean error over the waves and 20 cells either side of them.
  run.first = int(kDiaphragm - exact.aL * t) - 20;
  run.last = int(kDiaphragm + exact.shockSpeed * t) + 20;
  double sumError = 0;
  for (int x = run.first; x <= run.last; ++x) sumError += std::fabs(run.rho[x] - exact.density(x, t));
  run.meanError = sumError / (run.last - run.first + 1);
  run.shock = crossing(run.rho, 250, 126, 0.5 * (kRhoStarR + kRhoR));
  run.contact = crossing(run.rho, int(run.shock), 126, 0.5 * (kRhoStarL + kRhoStarR));
  run.ran = true;
  return run;
}

// The report lines of a run; true positions of the waves through the last two arguments.
void noteTube(const std::string& name, const TubeRun& run, double& shockExact, double& contactExact) {
  const Exact exact;
  const double t = double(kSteps) * double(kDt);
  shockExact = kDiaphragm + exact.shockSpeed * t;
  contactExact = kDiaphragm + kUStar * t;
  note(name, "shock position (cells from diaphragm)", run.shock - kDiaphragm);
  note(name, "exact shock position (cells from diaphragm)", shockExact - kDiaphragm);
  note(name, "contact position (cells from diaphragm)", run.contact - kDiaphragm);
  note(name, "exact contact position (cells from diaphragm)", contactExact - kDiaphragm);
  note(name, "mean density error (L1, cells " + std::to_string(run.first) + " to " + std::to_string(run.last) + ")",
       run.meanError);
  for (int x = 1; x <= 250; x += 5) std::printf("  x %3d  rho %.5f  exact %.5f\n", x, run.rho[x], exact.density(x, t));
}

TEST(Validation, SodShockTubeMatchesTheExactRiemannSolution) {
  // The exact star values behind the published ones: the star pressure and speed
  // satisfy both wave relations, and the two star densities follow.
  const Exact exact;
  const double uFromLeft = 2 * exact.aL / 0.4 * (1 - std::pow(kPStar / kPL, 0.4 / 2.8));
  const double uFromRight = (kPStar - kPR) * std::sqrt(2 / (2.4 * kRhoR) / (kPStar + 0.4 / 2.4 * kPR));
  ASSERT_NEAR(uFromLeft, kUStar, 2e-4);
  ASSERT_NEAR(uFromRight, kUStar, 2e-4);
  ASSERT_NEAR(kRhoL * std::pow(kPStar / kPL, 1 / 1.4), kRhoStarL, 1e-4);
  ASSERT_NEAR(kRhoR * (kPStar / kPR + 0.4 / 2.4) / (0.4 / 2.4 * kPStar / kPR + 1), kRhoStarR, 1e-4);

  FlowArrays a;
  a.allocate();
  const TubeRun run = runTube("HT3", a);
  ASSERT_TRUE(run.ran);
  const std::string name = "Shock tube (" + std::to_string(kSteps) + " steps)";
  double shockExact, contactExact;
  noteTube(name, run, shockExact, contactExact);

  // The pressure field on the plane z = 125 (x to the right, two pixels a cell).
  writeFieldPicture("shock_tube_pressure", 500, 500, [&](int col, int row) -> std::optional<double> {
    const int x = 1 + col / 2, y = 250 - row / 2;
    return pressure(&a.fineState[grid::stateIndex(x, y, 125)]);
  });

  // A correct build puts the shock 0.37 cells ahead of the exact one and the contact
  // 1.11 cells behind, both within two cells. Its mean density error is 0.0165: the
  // error of a first-order scheme, which rounds off the corners of the rarefaction
  // and smears the contact over a width that grows like the square root of the
  // number of steps (here about 25 cells), while the shock stays about three cells
  // wide. A scheme that lost its upwinding or its conservation would move the waves
  // or leave oscillations well beyond this.
  EXPECT_LT(std::fabs(run.shock - shockExact), 2.0);
  EXPECT_LT(std::fabs(run.contact - contactExact), 2.0);
  EXPECT_LT(run.meanError, 0.018);
}

// The same tube by the second-order step (HT3O2), held against the first-order step
// on the same cells.
TEST(Validation, SodShockTubeInSecondOrderHalvesTheFirstOrderError) {
  FlowArrays a;
  a.allocate();
  const TubeRun firstOrder = runTube("HT3", a);
  const TubeRun run = runTube("HT3O2", a);
  ASSERT_TRUE(firstOrder.ran && run.ran);
  const std::string name = "Shock tube, second order (" + std::to_string(kSteps) + " steps)";
  double shockExact, contactExact;
  noteTube(name, run, shockExact, contactExact);
  const double ratio = run.meanError / firstOrder.meanError;
  report(name, "mean density error / first-order error", ratio, 1.0, "HT3 on the same cells");

  writeFieldPicture("shock_tube_pressure_second_order", 500, 500, [&](int col, int row) -> std::optional<double> {
    const int x = 1 + col / 2, y = 250 - row / 2;
    return pressure(&a.fineState[grid::stateIndex(x, y, 125)]);
  });

  // The limiter allows no new extremum: the density stays between the two initial
  // states. The waves sit where the exact solution has them, and the error is at
  // most 0.6 of the first-order one (the contact and the rarefaction's corners are
  // much sharper; the shock is two cells wide).
  const auto [low, high] = std::minmax_element(run.rho.begin() + 1, run.rho.end() - 1);
  EXPECT_GE(*low, kRhoR - 1e-4);
  EXPECT_LE(*high, kRhoL + 1e-4);
  EXPECT_LT(std::fabs(run.shock - shockExact), 1.0);
  EXPECT_LT(std::fabs(run.contact - contactExact), 1.0);
  EXPECT_LE(ratio, 0.6);
}

}  // namespace
}  // namespace zpr::validation
