// The body cases, run as a user runs them: an STL file written here, loaded,
// (grounded,) refined and meshed by the menu commands, a test started on the
// multi-core CPU library, and the results taken from the automatic save after
// Load Test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/grid.h"
#include "core/session.h"
#include "run/run_loop.h"
#include "run/time_step.h"
#include "validation/validation.h"

namespace zpr::validation {
namespace {

constexpr double kDegree = std::numbers::pi / 180;
// A steady run's figures are printed every so many cycles.
constexpr int kWatchCycles = 25;

std::vector<Triangle> quad(std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c,
                           std::array<double, 3> d) {
  return {{a, b, c}, {a, c, d}};
}

// Extent of the (loaded, normalised) model in grid units.
struct Bounds {
  Vector3f lo{HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
};
Bounds modelBounds(const FacetModel& m) {
  Bounds b;
  for (const Facet& f : m.facets)
    for (const Vector3f& v : {f.v1, f.v2, f.v3}) {
      b.lo = {std::min(b.lo.x, v.x), std::min(b.lo.y, v.y), std::min(b.lo.z, v.z)};
      b.hi = {std::max(b.hi.x, v.x), std::max(b.hi.y, v.y), std::max(b.hi.z, v.z)};
    }
  return b;
}

float flagAt(const Session& s, int x, int y, int z) { return s.arrays.cellGeometry[grid::geometryIndex(x, y, z)]; }
double fineP(const Session& s, int x, int y, int z) {
  return kGamma * pressure(&s.arrays.fineState[grid::stateIndex(x, y, z)]);
}
double coarseP(const Session& s, int x, int y, int z) {
  return kGamma * pressure(&s.arrays.coarseState[grid::stateIndex(x, y, z)]);
}
// Coarse cell that holds fine index n on an axis, for any n (ghost layers and beyond).
int coarseOf(int n) { return grid::kCoarseBlockBase + (n >= 0 ? (n + 4) / 5 : -(-n / 5)); }

// Pressure ratio at a point (x, y = 0, z) of the centre plane, in grid units: the
// fine level inside its interior, the coarse level outside; nothing inside the body.
std::optional<double> centrePlaneP(const Session& s, int x, int z) {
  const int i = x + grid::kCentreIndex, k = z + grid::kCentreIndex;
  if (i >= 1 && i <= 250 && k >= 1 && k <= 250) {
    if (flagAt(s, i, 125, k) != grid::kFlowFlag) return std::nullopt;
    return fineP(s, i, 125, k);
  }
  return coarseP(s, coarseOf(i), 125, coarseOf(k));
}

// ---- Oblique shock: a 10 degree wedge on the tunnel floor at Mach 2 -----------------

constexpr double kWedgeAngle = 10 * kDegree;
// Oblique-shock relations at M = 2, gamma = 1.4, 10 degrees (NACA Report 1135, chart 2).
constexpr double kWedgePressureRatio = 1.7066, kWedgeShockAngle = 39.31;
// The plateau and the shock settle after about 800 steps (the flow crosses the
// ramp, about 114 cells, in 285 steps on Low).
constexpr int kWedgeSteps = 1000;
// In steady flow: the cycles, a multiple of the refresh's kSteadyRefreshCycles. The
// plateau and the angle have reached the time-accurate run's four figures by cycle
// 150 (1.7061 and 39.38 at 100, 1.7069 and 39.38 from 150 to 175).
constexpr int kWedgeCycles = 150;

// "first order", "second order, steady flow": how a case's name and picture say its scheme.
std::string schemeName(const Scheme& scheme) {
  return std::string(scheme.order == kSecondOrder ? "second order" : "first order") +
         (scheme.steady == kSteadyFlow ? ", steady flow" : "");
}
std::string pictureName(const std::string& base, const Scheme& scheme) {
  return base + (scheme.order == kSecondOrder ? "_second_order" : "") + (scheme.steady == kSteadyFlow ? "_steady" : "");
}
// What a watched run prints beside its figures: the seconds since Start Test and,
// in steady flow, the residuals relative to the first cycle's.
std::string progressText(const Session& run, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "  %7.1f s", seconds);
  std::string line = text;
  if (run.settings.scheme.steady == kSteadyFlow && run.run.steady.first)
    line += "  " + ResidualText(run.run.steady.last);
  return line;
}

// The steps that cover the simulated time of `steps` first-order steps: the second
// order's solver step is shorter by its factor.
int stepsFor(int steps, int order) { return int(std::lround(steps / double(OrderStepFactor(order)))); }

struct WedgeAnswer {
  double plateau = NAN, shockAngle = NAN;
  int stations = 0;
};

// A steady flow is the steady state of the time-accurate steps' discrete equations:
// its figures are held beside those of the time-accurate run of the same order (the
// README's table). Prints the line and returns the relative difference.
double reportAgainstTimeAccurate(const std::string& caseName, const std::string& quantity, double value,
                                 double timeAccurate, int order, int steps, const std::string& unit = "") {
  return report(caseName, quantity + " against time-accurate", value, timeAccurate,
                std::string("time-accurate ") + (order == kSecondOrder ? "second" : "first") + " order, " +
                    std::to_string(steps) + " steps",
                unit);
}

// The ramp rises from its leading edge (largest x, on the floor) towards -x. On the
// centre plane, for the stations between 20 % and 80 % of the ramp the plateau is the
// mean over the cells from the second above the wall to 40 % of the way to the shock;
// the shock is where the pressure, coming down from above, reaches the mean of the
// free stream and the plateau, and its angle is the slope of a straight line fitted
// through those points from 20 % of the ramp to its end.
WedgeAnswer measureWedge(const Session& s, const Bounds& b) {
  const double length = b.hi.x - b.lo.x, gapSlope = std::tan(kWedgeShockAngle * kDegree) - std::tan(kWedgeAngle);
  WedgeAnswer w;
  auto firstFlowCell = [&](int i) {
    int k = 1;
    while (k < 250 && flagAt(s, i, 125, k) != grid::kFlowFlag) ++k;
    return k;
  };
  double sum = 0;
  int count = 0;
  for (int i = fineIndex(b.hi.x - 0.2 * length); i >= fineIndex(b.hi.x - 0.8 * length); --i) {
    const double d = b.hi.x - (i - grid::kCentreIndex);
    const int k0 = firstFlowCell(i), n = std::max(1, int(0.4 * gapSlope * d));
    for (int k = k0 + 1; k <= k0 + n; ++k, ++count) sum += fineP(s, i, 125, k);
  }
  w.plateau = sum / count;
  const double mid = 0.5 * (1 + w.plateau);
  double sd = 0, sz = 0, sdd = 0, sdz = 0;
  for (int i = fineIndex(b.hi.x - 0.2 * length); i >= fineIndex(b.lo.x); --i) {
    const int k0 = firstFlowCell(i);
    for (int k = 249; k > k0; --k) {
      const double p = fineP(s, i, 125, k), above = fineP(s, i, 125, k + 1);
      if (p >= mid) {
        const double z = k + (p - mid) / (p - above), d = b.hi.x - (i - grid::kCentreIndex);
        sd += d;
        sz += z;
        sdd += d * d;
        sdz += d * z;
        ++w.stations;
        break;
      }
    }
  }
  const double slope = (w.stations * sdz - sd * sz) / (w.stations * sdd - sd * sd);
  w.shockAngle = std::atan(slope) / kDegree;
  return w;
}

// The wedge in the given scheme for `steps` steps (cycles in steady flow); every
// scheme is held to the same tolerances.
void checkWedge(const Scheme& scheme, int steps) {
  // The references follow from the oblique-shock relations.
  {
    const double m = 2, g = 1.4, beta = kWedgeShockAngle * kDegree, mn2 = std::pow(m * std::sin(beta), 2);
    const double theta = std::atan(2 / std::tan(beta) * (mn2 - 1) / (m * m * (g + std::cos(2 * beta)) + 2));
    ASSERT_NEAR(theta / kDegree, 10.0, 0.01);
    ASSERT_NEAR(1 + 2 * g / (g + 1) * (mn2 - 1), kWedgePressureRatio, 1e-3);
  }
  auto owner = newSession();
  Session& s = *owner;
  TempFolder folder(pictureName("zpr-validation-wedge", scheme));
  s.folders.tst = folder.path;
  s.folders.autoSave = folder.path / "AutoSave.tst";

  // A two-dimensional wedge 1 m long across a span of 1.84 m: after sizing to the
  // tunnel it is about 114 grid units long and 210 wide, so the disturbances from
  // its ends (Mach angle behind the shock about 38 degrees) reach the centre plane
  // only behind the ramp.
  const double L = 1.0, W = 1.84, h = L * std::tan(kWedgeAngle);
  const std::array<double, 3> a0{L, -W / 2, 0}, a1{L, W / 2, 0}, b0{0, -W / 2, 0}, b1{0, W / 2, 0},
      c0{0, -W / 2, h}, c1{0, W / 2, h};
  std::vector<Triangle> wedge;
  for (auto part : {quad(a0, a1, c1, c0), quad(b0, c0, c1, b1), quad(a0, b0, b1, a1)})
    wedge.insert(wedge.end(), part.begin(), part.end());
  wedge.push_back({a0, c0, b0});
  wedge.push_back({a1, b1, c1});
  ASSERT_TRUE(writeStl(folder.path / "wedge.stl", wedge));

  testing::FakeUi ui;
  Bounds bounds;
  BodyCase c;
  c.stl = folder.path / "wedge.stl";
  c.ground = true;
  c.mach = 2;
  c.stability = 1;  // Low
  c.scheme = scheme;
  c.steps = steps;
  c.watchEvery = scheme.steady == kSteadyFlow ? kWatchCycles : 100;
  c.watch = [&](const Session& run, int step, double seconds) {
    if (step == c.watchEvery) bounds = modelBounds(run.model);
    const WedgeAnswer w = measureWedge(run, bounds);
    std::printf("  step %5d  plateau %.4f  shock angle %.2f%s\n", step, w.plateau, w.shockAngle,
                progressText(run, seconds).c_str());
    std::fflush(stdout);
  };
  const std::string failure = runBodyCase(s, ui, c);
  ASSERT_EQ(failure, "");
  bounds = modelBounds(s.model);
  ASSERT_NEAR(bounds.lo.z, -125, 1e-3);
  ASSERT_NEAR((bounds.hi.z - bounds.lo.z) / (bounds.hi.x - bounds.lo.x), std::tan(kWedgeAngle), 1e-4);

  const WedgeAnswer w = measureWedge(s, bounds);
  const std::string name = "Oblique shock, 10 deg wedge, M 2, Low, " + schemeName(scheme) + " (" +
                           std::to_string(steps) + (scheme.steady == kSteadyFlow ? " cycles)" : " steps)");
  const double plateauError =
      report(name, "plateau p/p_inf", w.plateau, kWedgePressureRatio, "oblique-shock relations, NACA 1135");
  const double angleError =
      report(name, "shock angle", w.shockAngle, kWedgeShockAngle, "oblique-shock relations, NACA 1135", " deg");
  EXPECT_GE(w.stations, 60);

  writeFieldPicture(pictureName("wedge_pressure", scheme), 500, 260, [&](int col, int row) {
    return centrePlaneP(s, 125 - col / 2, 5 - row / 2);
  });

  // First order gives +0.02 % and +0.18 % (39.38 degrees); the plateau and the
  // angle have settled to four figures from step 900 on.
  EXPECT_LT(std::fabs(plateauError), 0.005);
  EXPECT_LT(std::fabs(angleError), 0.005);

  if (scheme.steady == kSteadyFlow) {
    // The time-accurate figures, settled to four figures (first order: 1000 steps;
    // second order: 1250 steps).
    const WedgeAnswer timeAccurate =
        scheme.order == kSecondOrder ? WedgeAnswer{1.7066, 39.31} : WedgeAnswer{1.7069, 39.38};
    const int timeAccurateSteps = stepsFor(kWedgeSteps, scheme.order);
    EXPECT_LT(std::fabs(reportAgainstTimeAccurate(name, "plateau p/p_inf", w.plateau, timeAccurate.plateau,
                                                  scheme.order, timeAccurateSteps)),
              0.001);
    EXPECT_LT(std::fabs(reportAgainstTimeAccurate(name, "shock angle", w.shockAngle, timeAccurate.shockAngle,
                                                  scheme.order, timeAccurateSteps, " deg")),
              0.002);
  }
}

TEST(Validation, WedgeAtMach2GivesTheObliqueShockPressureAndAngle) { checkWedge({kFirstOrder}, kWedgeSteps); }
TEST(Validation, WedgeAtMach2InSecondOrderGivesTheObliqueShockPressureAndAngle) {
  checkWedge({kSecondOrder}, stepsFor(kWedgeSteps, kSecondOrder));
}
TEST(Validation, WedgeAtMach2InSteadyFlowGivesTheObliqueShockPressureAndAngle) {
  checkWedge({kFirstOrder, kSteadyFlow}, kWedgeCycles);
}

// ---- Blunt body: a sphere at Mach 2 ------------------------------------------------

// Rayleigh pitot formula at M = 2, gamma = 1.4 (NACA Report 1135, eq. 100).
constexpr double kPitotRatio = 5.640;
// Billig's correlation of the sphere's stand-off distance: 0.143 exp(3.24 / M^2).
const double kStandOff = 0.143 * std::exp(3.24 / 4);
// The largest stagnation-line pressure settles after about 500 steps on Medium.
constexpr int kSphereSteps = 600;
// In steady flow the largest pressure reads 5.3985 from cycle 150 on, and the
// stand-off moves by 0.0001 R in 25 cycles there.
constexpr int kSphereCycles = 150;

struct SphereAnswer {
  double peak = NAN, standOff = NAN;  // p/p_inf; in radii
};

// Along the stagnation line (y = z = 0, x from the nose upstream): the largest
// pressure, and the bow shock where the pressure, coming from upstream, reaches the
// mean of the free stream and the normal-shock value 4.5.
SphereAnswer measureSphere(const Session& s, const Bounds& b) {
  const double nose = b.hi.x;
  std::vector<std::pair<double, double>> line;  // (x, p/p_inf), ascending x
  for (int i = fineIndex(nose) - 2; i <= 250; ++i)
    if (flagAt(s, i, 125, 125) == grid::kFlowFlag) line.push_back({i - grid::kCentreIndex, fineP(s, i, 125, 125)});
  for (int c = grid::kCoarseHighFace; c <= 250; ++c) line.push_back({5.0 * c - 627, coarseP(s, c, 125, 125)});
  SphereAnswer a;
  a.peak = 0;
  for (const auto& [x, p] : line) a.peak = std::max(a.peak, p);
  const double mid = 0.5 * (1 + 4.5);
  for (std::size_t n = line.size() - 1; n > 0; --n)
    if (line[n - 1].second >= mid) {
      const auto [x0, p0] = line[n - 1];
      const auto [x1, p1] = line[n];
      a.standOff = (x0 + (x1 - x0) * (p0 - mid) / (p0 - p1) - nose) / nose;
      break;
    }
  return a;
}

// The sphere in the given scheme for `steps` steps (cycles in steady flow), its
// largest pressure held to `peakTolerance` of the pitot value.
void checkSphere(const Scheme& scheme, int steps, double peakTolerance) {
  {
    const double m = 2, g = 1.4;
    const double pitot = std::pow((g + 1) * (g + 1) * m * m / (4 * g * m * m - 2 * (g - 1)), g / (g - 1)) *
                         (1 - g + 2 * g * m * m) / (g + 1);
    ASSERT_NEAR(pitot, kPitotRatio, 1e-3);
  }
  auto owner = newSession();
  Session& s = *owner;
  TempFolder folder(pictureName("zpr-validation-sphere", scheme));
  s.folders.tst = folder.path;
  s.folders.autoSave = folder.path / "AutoSave.tst";

  // A sphere 1 m across, 64 bands of 128 sectors.
  const int rings = 64, segments = 128;
  auto point = [&](int ring, int seg) {
    const double theta = std::numbers::pi * ring / rings, phi = 2 * std::numbers::pi * seg / segments;
    return std::array<double, 3>{0.5 * std::sin(theta) * std::cos(phi), 0.5 * std::sin(theta) * std::sin(phi),
                                 0.5 * std::cos(theta)};
  };
  std::vector<Triangle> sphere;
  for (int r = 0; r < rings; ++r)
    for (int g = 0; g < segments; ++g) {
      if (r != rings - 1) sphere.push_back({point(r, g), point(r + 1, g), point(r + 1, g + 1)});
      if (r != 0) sphere.push_back({point(r, g), point(r + 1, g + 1), point(r, g + 1)});
    }
  ASSERT_TRUE(writeStl(folder.path / "sphere.stl", sphere));

  testing::FakeUi ui;
  Bounds bounds;
  BodyCase c;
  c.stl = folder.path / "sphere.stl";
  c.mach = 2;
  c.stability = 2;  // Medium
  c.scheme = scheme;
  c.steps = steps;
  c.watchEvery = scheme.steady == kSteadyFlow ? kWatchCycles : 100;
  c.watch = [&](const Session& run, int step, double seconds) {
    if (step == c.watchEvery) bounds = modelBounds(run.model);
    const SphereAnswer a = measureSphere(run, bounds);
    std::printf("  step %5d  peak %.4f  stand-off %.4f R%s\n", step, a.peak, a.standOff,
                progressText(run, seconds).c_str());
    std::fflush(stdout);
  };
  const std::string failure = runBodyCase(s, ui, c);
  ASSERT_EQ(failure, "");
  bounds = modelBounds(s.model);
  ASSERT_NEAR(bounds.hi.x, 120, 0.1);

  const SphereAnswer a = measureSphere(s, bounds);
  const std::string name = "Blunt body, sphere, M 2, Medium, " + schemeName(scheme) + " (" + std::to_string(steps) +
                           (scheme.steady == kSteadyFlow ? " cycles)" : " steps)");
  const double peakError = report(name, "stagnation p/p_inf", a.peak, kPitotRatio, "Rayleigh pitot formula");
  report(name, "bow shock stand-off", a.standOff, kStandOff, "Billig's correlation", " R");

  writeFieldPicture(pictureName("sphere_pressure", scheme), 500, 500, [&](int col, int row) {
    return centrePlaneP(s, 250 - col, 250 - row);
  });

  // The stand-off (first order: 0.337 R at 600 steps) is still growing slowly.
  EXPECT_LT(std::fabs(peakError), peakTolerance);
  EXPECT_TRUE(std::isfinite(a.standOff) && a.standOff > 0) << "no bow shock ahead of the sphere";

  if (scheme.steady == kSteadyFlow) {
    // The time-accurate figures: first order 5.4125 and 0.337 R, the pressure settled
    // to four figures, the stand-off still growing; second order 5.6394 and 0.307 R,
    // the pressure still swinging, so only reported.
    const SphereAnswer timeAccurate =
        scheme.order == kSecondOrder ? SphereAnswer{5.6394, 0.307} : SphereAnswer{5.4125, 0.337};
    const int timeAccurateSteps = stepsFor(kSphereSteps, scheme.order);
    const double peakDifference = reportAgainstTimeAccurate(name, "stagnation p/p_inf", a.peak, timeAccurate.peak,
                                                            scheme.order, timeAccurateSteps);
    reportAgainstTimeAccurate(name, "bow shock stand-off", a.standOff, timeAccurate.standOff, scheme.order,
                              timeAccurateSteps, " R");
    if (scheme.order == kFirstOrder) {
      EXPECT_LT(std::fabs(peakDifference), 0.005);
    }
  }
}

// First order: 4.03 % low (5.4125), within 0.01 % from step 500 to 600; run on, it
// drifts to 5.3970 at step 2000 and 5.3993 at 3000 while the stand-off grows to the
// steady flow's.
TEST(Validation, SphereAtMach2GivesThePitotPressureAndABowShock) { checkSphere({kFirstOrder}, kSphereSteps, 0.045); }
TEST(Validation, SphereAtMach2InSecondOrderGivesThePitotPressureAndABowShock) {
  checkSphere({kSecondOrder}, stepsFor(kSphereSteps, kSecondOrder), 0.02);
}
TEST(Validation, SphereAtMach2InSteadyFlowGivesThePitotPressureAndABowShock) {
  checkSphere({kFirstOrder, kSteadyFlow}, kSphereCycles, 0.045);
}

}  // namespace
}  // namespace zpr::validation
