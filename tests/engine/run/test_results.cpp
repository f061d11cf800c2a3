// Display properties, wall reflection, level exchange, forces and moments, colour
// levels, the colour table and the legend.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/result_panels.h"
#include "core/format.h"
#include "run/properties.h"
#include "run/run.h"
#include "run/wall_states.h"
#include "support/run_fixture.h"

namespace zpr {
namespace {

using testing::Cube;
using testing::EmptyTunnel;
using testing::FakeUi;
using testing::Fill;
using testing::GeometryAt;
using testing::NewSession;
using testing::Sphere;
using testing::StateAt;

void SetState(float* cell, std::array<float, 5> q) { std::copy(q.begin(), q.end(), cell); }

// Conserved state of a gas at density rho, velocity (u, v, w) and pressure p.
std::array<float, 5> Gas(float rho, float u, float v, float w, float p, float gamma = 1.4f) {
  return {rho, rho * u, rho * v, rho * w, p / (gamma - 1) + rho * (u * u + v * v + w * w) / 2};
}

TEST(CellProperties, FreeStreamGivesMachAndUnitRatios) {
  for (float mach : {0.1f, 0.2f, 0.85f, 3.0f, 25.0f}) {
    for (float gamma : {1.01f, 1.4f, 1.99f}) {
      TunnelSettings t;
      t.machNumber = mach;
      t.specificHeatRatio = gamma;
      const auto q = FreeStream(t);
      const auto p = CellProperties(q.data(), gamma);
      const float tol = 4e-6f * (1 + mach * mach);
      EXPECT_NEAR(p[0], mach, tol * mach) << mach << " " << gamma;
      EXPECT_NEAR(p[1], 1.0f, tol) << mach << " " << gamma;
      EXPECT_NEAR(p[2], 1.0f, tol) << mach << " " << gamma;
      EXPECT_NEAR(p[3], 1.0f, tol) << mach << " " << gamma;
      EXPECT_NEAR(p[4], 0.0f, 4 * tol) << mach << " " << gamma;
    }
  }
}

TEST(CellProperties, MatchTheGasRelations) {
  // rho 1.3, velocity (-0.5, 0.2, 0.1), p = 0.9: T/Ts = gamma p / rho, dS/cv = gamma ln(T/Ts) - (gamma-1) ln(P/Ps).
  const double g = 1.4, rho = 1.3, u = -0.5, v = 0.2, w = 0.1, p = 0.9;
  const auto q = Gas(1.3f, -0.5f, 0.2f, 0.1f, 0.9f);
  const auto props = CellProperties(q.data(), 1.4f);
  const double t = g * p / rho;
  EXPECT_NEAR(props[0], std::sqrt((u * u + v * v + w * w) / t), 1e-6);
  EXPECT_FLOAT_EQ(props[1], 1.3f);
  EXPECT_NEAR(props[2], g * p, 1e-6);
  EXPECT_NEAR(props[3], t, 1e-6);
  EXPECT_NEAR(props[4], g * std::log(t) - (g - 1) * std::log(g * p), 1e-6);
}

TEST(PropertyLog, IsWithinHalfAnUlpAndKeepsTheSpecialValues) {
  double worst = 0;
  auto check = [&](std::uint32_t bits) {
    const float x = std::bit_cast<float>(bits);
    const long double exact = std::log(static_cast<long double>(x));
    const double got = props::Log(x);
    if (exact == 0) {
      EXPECT_EQ(got, 0.0);
      return;
    }
    const double ulp = std::nextafter(double(std::fabs(exact)), INFINITY) - double(std::fabs(exact));
    worst = std::max(worst, double(std::fabs(got - exact) / ulp));
  };
  for (std::uint32_t b = 0x00800000u; b < 0x7f800000u; b += 251) check(b);  // every binade
  for (std::uint32_t b = 0x3f700000u; b < 0x3f880000u; ++b) check(b);       // around 1
  EXPECT_LT(worst, 0.51);
  for (float x : {0.0f, -0.0f, -1.0f, 1e-40f, INFINITY, -INFINITY, NAN}) {
    const double want = std::log(double(x)), got = props::Log(x);
    EXPECT_TRUE(want == got || (std::isnan(want) && std::isnan(got))) << x;
  }
}

TEST(PropertyRows, VectorAndScalarFormsGiveTheSameBits) {
  // States from the everyday to the broken: zero and negative densities, negative
  // pressures, NaN, infinities, subnormal values.
  std::vector<float> state(5 * 252), flags(4 * 252);
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  for (int trial = 0; trial < 200; ++trial) {
    for (int k = 0; k < 252; ++k) {
      const float rho = 0.2f + 2 * next();
      const auto q = Gas(rho, 3 * next() - 1.5f, next() - 0.5f, next() - 0.5f, 0.1f + 2 * next());
      std::copy(q.begin(), q.end(), state.begin() + 5 * k);
      flags[4 * k] = std::array<float, 4>{3.0f, 1.0f, 0.0f, 2.9999998f}[seed % 4];
    }
    const float odd[] = {0.0f, -0.0f, -1.0f, NAN, INFINITY, 1e-42f, 1e30f};
    for (int m = 0; m < 6; ++m) state[std::size_t(next() * 5 * 252)] = odd[std::size_t(next() * 7)];
    const float gamma = 1.01f + 0.98f * next();
    const int n = trial % 3 == 0 ? 252 : 1 + int(next() * 251);
    const bool fine = trial % 2 == 0;
    std::vector<float> vec(5 * 252, -9), sca(5 * 252, -9);
    props::Ranges rv{{0.3f, 1, 1, 1, 0}, {0.3f, 1, 1, 1, 0}}, rs = rv;
    props::DeriveRow(state.data(), vec.data(), fine ? flags.data() : nullptr, n, gamma, rv);
    props::DeriveRowScalar(state.data(), sca.data(), fine ? flags.data() : nullptr, n, gamma, rs);
    ASSERT_EQ(std::memcmp(vec.data(), sca.data(), vec.size() * sizeof(float)), 0) << "trial " << trial;
    // Equal values; a zero bound may carry either sign (the first zero the sweep meets).
    ASSERT_EQ(rv.min, rs.min) << "trial " << trial;
    ASSERT_EQ(rv.max, rs.max) << "trial " << trial;
  }
  // Each cell as CellProperties derives it.
  const auto one = CellProperties(state.data(), 1.4f);
  std::vector<float> row(5 * 252);
  props::Ranges r{};
  props::DeriveRow(state.data(), row.data(), nullptr, 1, 1.4f, r);
  EXPECT_EQ(std::memcmp(one.data(), row.data(), sizeof one), 0);
}

// A session whose fine properties hold pressure ratio `p` in every cell of the box
// lo..hi (other cells untouched), for the force integration.
void SetPressure(Session& s, int lo, int hi, float p) {
  for (int x = lo; x <= hi; ++x)
    for (int y = lo; y <= hi; ++y)
      for (int z = lo; z <= hi; ++z) s.arrays.fineProperties[grid::stateIndex(x, y, z, 2)] = p;
}

TEST(IntegrateForces, ClosedBodyInUniformPressureFeelsNoForceOrMoment) {
  auto sp = NewSession();
  Session& s = *sp;
  s.modelValues.modelDiameter = 3.0f;
  s.settings.staticPressure = 1013.25f;
  const double unit = 3.0 / 240, pinf = 101325;
  struct Body {
    const char* name;
    FacetModel model;
    double area, lever;
  };
  Body bodies[] = {{"cube", Cube({10, -5, 3}, 20), 6 * 400, 30},
                   {"sphere", Sphere({-20, 15, 8}, 30, 5), 4 * M_PI * 900, 60}};
  for (auto& b : bodies) {
    for (float p : {0.4f, 1.0f, 7.3f}) {
      SetPressure(s, 60, 190, p);
      s.model = b.model;
      s.results.liftToDrag = 0.25;
      IntegrateForces(s);
      const double scale = p * b.area * unit * unit * pinf;  // what one side alone would feel
      for (int i = 0; i < 3; ++i) {
        EXPECT_LT(std::abs(s.results.forces[i]), 1e-6 * scale) << b.name << " p " << p << " axis " << i;
        EXPECT_LT(std::abs(s.results.moments[i]), 1e-6 * scale * b.lever * unit) << b.name << " p " << p;
      }
    }
  }
  // Projected areas of convex bodies: the cube's face, the sphere's disc.
  s.model = bodies[0].model;
  IntegrateForces(s);
  EXPECT_NEAR(s.results.frontArea, 400 * unit * unit, 1e-6 * 400 * unit * unit);
  EXPECT_NEAR(s.results.topArea, 400 * unit * unit, 1e-6 * 400 * unit * unit);
  s.model = bodies[1].model;
  IntegrateForces(s);
  EXPECT_NEAR(s.results.frontArea, M_PI * 900 * unit * unit, 0.01 * M_PI * 900 * unit * unit);
}

TEST(IntegrateForces, PressureOnTheFrontFaceGivesDragMomentsAndPanelTexts) {
  auto sp = NewSession();
  Session& s = *sp;
  s.modelValues.modelDiameter = 480;  // 2 m per grid unit
  s.settings.staticPressure = 1013.25f;
  s.model = Cube({10, -5, 3}, 20);  // +x face at x = 20, cell 145
  SetPressure(s, 100, 160, 1.0f);
  for (int y = 100; y <= 160; ++y)
    for (int z = 100; z <= 160; ++z) s.arrays.fineProperties[grid::stateIndex(145, y, z, 2)] = 2.0f;
  IntegrateForces(s);
  WriteForcePanel(s);

  // Twice the free-stream pressure on the 400 gu^2 front face pushes the body to -x.
  const double fx = -400 * 4 * 101325.0;
  EXPECT_NEAR(s.results.forces[0], fx, 1e-6 * std::abs(fx));
  EXPECT_NEAR(s.results.forces[1], 0, 1e-6 * std::abs(fx));
  EXPECT_NEAR(s.results.forces[2], 0, 1e-6 * std::abs(fx));
  // The extra force acts at the face centre (20, -5, 3) gu = (40, -10, 6) m.
  EXPECT_NEAR(s.results.moments[0], 0, 1e-5 * std::abs(fx));
  EXPECT_NEAR(s.results.moments[1], 6 * fx, 1e-5 * std::abs(fx));
  EXPECT_NEAR(s.results.moments[2], 10 * fx, 1e-5 * std::abs(fx));
  EXPECT_NEAR(s.results.liftToDrag, 0, 1e-6);

  const auto& st = s.panels.stats;
  EXPECT_EQ(st[2], "1.621e8");   // drag = -Fx
  EXPECT_EQ(st[11], "-9.727e8");
  EXPECT_EQ(st[13], "-1.621e9");
  EXPECT_EQ(st[16], "1.600e3");  // top area 400 gu^2 = 1600 m^2
  EXPECT_EQ(st[18], "1.600e3");
}

TEST(IntegrateForces, SamplesTheCentroidCellWithTiesToEven) {
  auto sp = NewSession();
  Session& s = *sp;
  s.modelValues.modelDiameter = 240;  // 1 m per grid unit
  s.settings.staticPressure = 0.01f;  // p_inf = 1 Pa
  for (int x = 120; x <= 130; ++x) s.arrays.fineProperties[grid::stateIndex(x, 125, 125, 2)] = float(x);
  struct Row {
    float centroidX;
    int cell;
  };
  const Row rows[] = {{0.5f, 126}, {1.5f, 126}, {0.49f, 125}, {2.5f, 128}, {-0.5f, 124}, {-1.5f, 124}, {3.2f, 128}};
  for (const Row& r : rows) {
    FacetModel m;
    Facet f;
    f.normal = {1, 0, 0};
    m.facets = {f};
    m.centroids = {{r.centroidX, 0, 0}};
    m.areas = {1};
    m.facetColors = {{}};
    s.model = m;
    IntegrateForces(s);
    EXPECT_NEAR(-s.results.forces[0], r.cell, 1e-4) << "centroid x " << r.centroidX;
  }
}

TEST(IntegrateForces, EmptyModelKeepsTheLiftToDragRatio) {
  auto sp = NewSession();
  Session& s = *sp;
  s.results.liftToDrag = 1.2345;
  IntegrateForces(s);
  WriteForcePanel(s);
  EXPECT_EQ(s.results.liftToDrag, 1.2345);
  EXPECT_EQ(s.results.forces[0], 0);
  EXPECT_EQ(s.panels.stats[2], "0.000e0");
  EXPECT_EQ(s.panels.stats[18], "0.000e0");
}

TEST(MirrorWallCells, ReflectsInSweepOrderAndStopsOnNaN) {
  auto sp = NewSession();
  Session& s = *sp;
  EmptyTunnel(s);
  FlowArray& fine = s.arrays.fineState;
  auto wall = [&](int x, int y, int z, float nx, float ny, float nz) {
    float* g = GeometryAt(s, x, y, z);
    g[0] = grid::kWallFlag;
    g[1] = nx;
    g[2] = ny;
    g[3] = nz;
  };

  // Normal +x: the state of the next cell with its x momentum negated.
  SetState(StateAt(fine, 21, 30, 40), {1.1f, 0.33f, -0.22f, 0.11f, 2.5f});
  wall(20, 30, 40, 1, 0, 0);
  // Normal (0.6, 0.8, 0): mirror cell (x+1, y+1), velocity minus 2 d n.
  SetState(StateAt(fine, 61, 61, 60), {0.9f, -0.45f, 0.18f, 0.09f, 2.2f});
  wall(60, 60, 60, 0.6f, 0.8f, 0);
  // A later wall cell is read in its old state, an earlier one in its new state.
  SetState(StateAt(fine, 100, 50, 50), {1.0f, 0.1f, 0, 0, 2.0f});
  SetState(StateAt(fine, 101, 50, 50), {1.2f, -0.3f, 0, 0, 2.4f});
  SetState(StateAt(fine, 102, 50, 50), {0.8f, 0.2f, 0, 0, 1.6f});
  wall(100, 50, 50, 1, 0, 0);   // reads (101,50,50) before it is updated
  wall(101, 50, 50, 1, 0, 0);   // from (102,50,50)
  wall(102, 50, 50, -1, 0, 0);  // reads the updated (101,50,50)
  // A ghost-layer wall whose normal leads out of the array has no mirror cell.
  SetState(StateAt(fine, 0, 10, 10), {1, 0, 0, 0, 2});
  wall(0, 10, 10, -1, 0, 0);

  // The reflection into a copy, which the export and the Python arrays read,
  // leaves the state alone and gives what the refresh writes, bit for bit.
  std::vector<float> before(fine.get(), fine.get() + grid::kStateFloats);
  const WallStates reflected = ReflectedWalls(s);
  EXPECT_EQ(std::memcmp(before.data(), fine.get(), grid::kStateFloats * sizeof(float)), 0);
  EXPECT_EQ(reflected.cells.size(), 5u);  // not the one without a mirror cell
  EXPECT_EQ(reflected.find(grid::stateIndex(0, 10, 10) / grid::kStateComponents), nullptr);

  MirrorWallCells(s);

  for (std::size_t i = 0; i < reflected.cells.size(); ++i)
    EXPECT_EQ(std::memcmp(reflected.states.data() + 5 * i, fine.get() + 5 * reflected.cells[i], 5 * sizeof(float)), 0)
        << "wall cell " << reflected.cells[i];
  const float* a = StateAt(fine, 20, 30, 40);
  EXPECT_EQ(a[0], 1.1f);
  EXPECT_FLOAT_EQ(a[1], -0.33f);
  EXPECT_FLOAT_EQ(a[2], -0.22f);
  EXPECT_FLOAT_EQ(a[3], 0.11f);
  EXPECT_FLOAT_EQ(a[4], 2.5f);

  const double u = -0.5, v = 0.2, w = 0.1, d = 0.6 * u + 0.8 * v;
  const float* b = StateAt(fine, 60, 60, 60);
  EXPECT_NEAR(b[1], 0.9 * (u - 2 * d * 0.6), 1e-6);
  EXPECT_NEAR(b[2], 0.9 * (v - 2 * d * 0.8), 1e-6);
  EXPECT_NEAR(b[3], 0.9 * w, 1e-6);
  EXPECT_FLOAT_EQ(b[4], 2.2f);

  EXPECT_EQ(StateAt(fine, 100, 50, 50)[0], 1.2f);
  EXPECT_FLOAT_EQ(StateAt(fine, 100, 50, 50)[1], 0.3f);
  EXPECT_EQ(StateAt(fine, 101, 50, 50)[0], 0.8f);
  EXPECT_FLOAT_EQ(StateAt(fine, 101, 50, 50)[1], -0.2f);
  EXPECT_EQ(StateAt(fine, 102, 50, 50)[0], 0.8f);
  EXPECT_FLOAT_EQ(StateAt(fine, 102, 50, 50)[1], 0.2f);
  EXPECT_EQ(StateAt(fine, 0, 10, 10)[0], 1.0f);

  // A mirror cell without a density raises the unstable-computation error.
  StateAt(fine, 21, 30, 40)[0] = NAN;
  try {
    MirrorWallCells(s);
    ADD_FAILURE() << "no error raised";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number, 5);
  }
}

TEST(ExchangeLevels, AveragesInDoubleAndCopiesGhostFacesOnly) {
  auto sp = NewSession();
  Session& s = *sp;
  FlowArray& fine = s.arrays.fineState;
  FlowArray& coarse = s.arrays.coarseState;
  const std::array<float, 5> q{1.0f, -0.2f, 0.0f, 0.0f, 1.8057143f};
  for (std::size_t i = 0; i < grid::kCellCount; ++i) {
    std::copy(q.begin(), q.end(), fine.get() + i * 5);
    // Coarse cells tell their position, so each ghost face shows where it was copied from.
    const float tag = float(i % 100000);
    SetState(coarse.get() + i * 5, {1.0f + tag * 1e-6f, tag, 0, 0, 2});
  }
  // One block of fine cells with a spread of densities.
  for (int x = 1; x <= 5; ++x)
    for (int y = 6; y <= 10; ++y)
      for (int z = 11; z <= 15; ++z) StateAt(fine, x, y, z)[0] = 0.5f + 0.01f * float(x + 3 * y + 7 * z);
  StateAt(fine, 0, 0, 7)[0] = 42;  // a ghost edge

  ExchangeLevels(s);

  // 125 x (-0.2f) summed in double and scaled by 0.008 rounds back to -0.2f.
  EXPECT_EQ(StateAt(coarse, 125, 125, 125)[0], 1.0f);
  EXPECT_EQ(StateAt(coarse, 125, 125, 125)[1], -0.2f);
  double sum = 0;
  for (int x = 1; x <= 5; ++x)
    for (int y = 6; y <= 10; ++y)
      for (int z = 11; z <= 15; ++z) sum += 0.5f + 0.01f * float(x + 3 * y + 7 * z);
  EXPECT_EQ(StateAt(coarse, 101, 102, 103)[0], float(sum * 0.008));
  // Cells outside the block keep their own state.
  EXPECT_EQ(StateAt(coarse, 100, 125, 125)[1], float(grid::cellIndex(100, 125, 125) % 100000));

  struct Ghost {
    int fx, fy, fz, cx, cy, cz;
  };
  const Ghost ghosts[] = {{0, 1, 250, 100, 101, 150},  {251, 7, 7, 151, 102, 102}, {13, 0, 5, 103, 100, 101},
                          {250, 251, 1, 150, 151, 101}, {9, 9, 0, 102, 102, 100},   {125, 126, 251, 125, 126, 151}};
  for (const Ghost& g : ghosts)
    EXPECT_EQ(StateAt(fine, g.fx, g.fy, g.fz)[1], float(grid::cellIndex(g.cx, g.cy, g.cz) % 100000))
        << g.fx << "," << g.fy << "," << g.fz;
  EXPECT_EQ(StateAt(fine, 0, 0, 7)[0], 42.0f);  // edges and corners are not written
  EXPECT_EQ(StateAt(fine, 251, 251, 251)[1], -0.2f);

  // A coarse neighbour without a density raises the unstable-computation error.
  StateAt(coarse, 151, 120, 120)[0] = NAN;
  try {
    ExchangeLevels(s);
    ADD_FAILURE() << "no error raised";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number, 5);
  }
}

// A session with the free stream in an empty tunnel and two disturbed fine cells:
// a fast dense one and a resting thin one.
std::unique_ptr<Session> DisturbedTunnel() {
  auto sp = NewSession();
  Session& s = *sp;
  EmptyTunnel(s);
  s.run.flowInitialised = false;
  InitFlow(s);
  SetState(StateAt(s.arrays.fineState, 100, 100, 100), Gas(1.2f, -0.6f, 0, 0, 1.0f));
  SetState(StateAt(s.arrays.fineState, 150, 150, 150), Gas(0.9f, 0, 0, 0, 0.6f));
  return sp;
}

bool InOrder(const std::vector<Notice>& seen, const std::vector<Notice>& wanted) {
  std::size_t i = 0;
  for (Notice n : seen)
    if (i < wanted.size() && n == wanted[i]) ++i;
  return i == wanted.size();
}

TEST(RefreshResults, LevelsRunFromZeroAtTheMaximumToTenAtTheMinimum) {
  auto sp = DisturbedTunnel();
  Session& s = *sp;
  // A cell inside the body with an extreme state does not count for the ranges.
  GeometryAt(s, 60, 60, 60)[0] = grid::kSolidFlag;
  SetState(StateAt(s.arrays.fineState, 60, 60, 60), Gas(5.0f, 0, 0, 0, 9.0f));
  s.display.shownProperty = 0;
  s.display.twoSidedLighting = true;
  s.display.badCellsBlack = false;
  s.results.liftToDrag = 0.75;
  FakeUi ui;
  RefreshResults(s, ui);

  const auto fast = CellProperties(Gas(1.2f, -0.6f, 0, 0, 1.0f).data(), 1.4f);
  const auto rest = CellProperties(Gas(0.9f, 0, 0, 0, 0.6f).data(), 1.4f);
  const float* fastLevels = StateAt(s.arrays.fineProperties, 100, 100, 100);
  const float* restLevels = StateAt(s.arrays.fineProperties, 150, 150, 150);
  // Mach, density, pressure and temperature are largest in the fast cell, smallest in the resting one.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(s.results.propertyMax[k], fast[k]) << k;
    EXPECT_EQ(s.results.propertyMin[k], rest[k]) << k;
    EXPECT_EQ(fastLevels[k], 0.0f) << k;
    EXPECT_FLOAT_EQ(restLevels[k], 10.0f) << k;
  }
  // A free-stream cell of either level sits between them.
  const float free = StateAt(s.arrays.coarseProperties, 3, 200, 17)[2];
  EXPECT_GT(free, 0.0f);
  EXPECT_LT(free, 10.0f);
  EXPECT_EQ(StateAt(s.arrays.fineProperties, 20, 20, 20)[2], free);

  // Panels, legend and display.
  EXPECT_EQ(s.panels.scaleLabels[0], fmt::fixed(fast[0], 3));
  EXPECT_EQ(s.panels.scaleLabels[10], "0.000");
  EXPECT_EQ(s.panels.tagger, "Mach");
  EXPECT_TRUE(s.panels.legendVisible);
  EXPECT_TRUE(s.panels.statsVisible);
  EXPECT_EQ(s.panels.stats[2], "0.000e0");
  EXPECT_EQ(s.results.liftToDrag, 0.75);
  EXPECT_FALSE(s.display.twoSidedLighting);
  EXPECT_TRUE(s.display.badCellsBlack);
  EXPECT_FALSE(ui.busy);
  EXPECT_TRUE(InOrder(ui.notices, {Notice::Stats, Notice::RunTimeBox, Notice::Lighting, Notice::Legend,
                                   Notice::CutPlaneList, Notice::ModelList, Notice::ParticleList, Notice::Redraw}));
}

TEST(RefreshResults, StopsAtTheFirstPropertyWithoutRange) {
  auto sp = NewSession();
  Session& s = *sp;
  EmptyTunnel(s);
  InitFlow(s);
  // Density 1 everywhere, only the speed differs: the density range is empty.
  SetState(StateAt(s.arrays.fineState, 100, 100, 100), Gas(1.0f, -0.6f, 0, 0, 1 / 1.4f));
  s.results.propertyMin = {-7, -7, -7, -7, -7};
  s.results.propertyMax = {7, 7, 7, 7, 7};
  s.display.shownProperty = 0;
  FakeUi ui;
  RefreshResults(s, ui);

  EXPECT_GT(s.results.propertyMax[0], s.results.propertyMin[0]);
  EXPECT_EQ(s.results.propertyMin[1], 1.0f);
  EXPECT_EQ(s.results.propertyMax[1], 1.0f);
  for (int k = 2; k < 5; ++k) {
    EXPECT_EQ(s.results.propertyMin[k], -7.0f) << k;
    EXPECT_EQ(s.results.propertyMax[k], 7.0f) << k;
  }
  const auto raw = CellProperties(Gas(1.0f, -0.6f, 0, 0, 1 / 1.4f).data(), 1.4f);
  const float* cell = StateAt(s.arrays.fineProperties, 100, 100, 100);
  EXPECT_EQ(cell[0], 0.0f);  // levelled: the fastest cell
  for (int k = 1; k < 5; ++k) EXPECT_EQ(cell[k], raw[k]) << k;

  // The refresh ended there: neither the run-time box nor the pictures were updated.
  EXPECT_TRUE(ui.noticed(Notice::Stats));
  EXPECT_FALSE(ui.noticed(Notice::RunTimeBox));
  EXPECT_FALSE(ui.noticed(Notice::Legend));
  EXPECT_FALSE(ui.noticed(Notice::Redraw));
  EXPECT_FALSE(ui.busy);
}

TEST(Legend, ColourTableAndLabels) {
  Session s;
  FakeUi ui;
  BuildColorTable(s, ui);
  EXPECT_EQ(s.colors.red[0], 255);
  EXPECT_EQ(s.colors.green[0], 0);
  const int table[11][3] = {{255, 0, 0}, {255, 127, 0}, {255, 255, 0}, {190, 255, 0}, {0, 255, 0},  {0, 255, 180},
                            {0, 255, 255}, {0, 127, 255}, {0, 0, 255},  {110, 0, 255}, {110, 0, 255}};
  for (int level = 0; level <= 10; ++level) {
    EXPECT_EQ(s.colors.red[level + 1], table[level][0]) << level;
    EXPECT_EQ(s.colors.green[level + 1], table[level][1]) << level;
    EXPECT_EQ(s.colors.blue[level + 1], table[level][2]) << level;
    EXPECT_EQ(s.colors.levelColors[level],
              std::uint32_t(table[level][0] + 256 * table[level][1] + 65536 * table[level][2]))
        << level;
  }
  EXPECT_EQ(s.panels.scaleLabels[0], "0.000");
  EXPECT_EQ(s.panels.scaleLabels[7], "7.000");
  EXPECT_EQ(s.panels.scaleLabels[10], "10.000");
  EXPECT_TRUE(ui.noticed(Notice::Legend));

  // The labels of a property run from its maximum down to its minimum.
  s.display.shownProperty = 4;
  s.results.propertyMin[4] = -0.5f;
  s.results.propertyMax[4] = 1.5f;
  UpdateLegend(s, ui);
  EXPECT_EQ(s.panels.scaleLabels[0], "1.500");
  EXPECT_EQ(s.panels.scaleLabels[5], "0.500");
  EXPECT_EQ(s.panels.scaleLabels[10], "-0.500");
  EXPECT_EQ(s.panels.tagger, "dS/Cv");
  EXPECT_TRUE(s.panels.legendVisible && s.panels.statsVisible);

  // An empty range leaves the legend as it is.
  FakeUi quiet;
  s.display.shownProperty = 2;
  s.results.propertyMin[2] = s.results.propertyMax[2] = 1.0f;
  UpdateLegend(s, quiet);
  EXPECT_EQ(s.panels.scaleLabels[0], "1.500");
  EXPECT_EQ(s.panels.tagger, "dS/Cv");
  EXPECT_TRUE(quiet.notices.empty());
}

}  // namespace
}  // namespace zpr
