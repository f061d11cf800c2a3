// The steady mode's coarser grids: cell kinds and normals from the finer grid, the
// transfers between grids, and a two-grid cycle that reaches the finer grid's own
// steady state in fewer work units than its smoother alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "common/gas.h"
#include "solver/full_grid.h"
#include "solver/multigrid.h"

namespace {

using namespace zpr::solver::mg;
using zpr::testing::kGamma;
using zpr::testing::noise;
using zpr::testing::setCell;

constexpr int C = 5;

void setCut(Grid& g, int x, int y, int z, float nx, float ny, float nz) {
  const std::size_t i = g.cell(x, y, z);
  g.kind[i] = Kind::kCut;
  g.normal[3 * i] = nx;
  g.normal[3 * i + 1] = ny;
  g.normal[3 * i + 2] = nz;
}

// Cells x0..x1, y0..y1, z0..z1 of `kind`.
void fillBox(Grid& g, int x0, int x1, int y0, int y1, int z0, int z1, Kind kind) {
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      for (int z = z0; z <= z1; ++z) g.kind[g.cell(x, y, z)] = kind;
}

struct Shape {
  const char* name;
  std::function<void(Grid&)> build;  // on a flow grid of 8 cells a side
  int x, y, z;                       // the coarser cell looked at
  Kind kind;
  float normal[3];
  int mirror[3];  // the mirror cell; x = -1 for none
};

TEST(Multigrid, CoarserCellKindsAndNormalsFollowTheFinerGrid) {
  const float h = float(1 / std::sqrt(2.0));
  const Shape shapes[] = {
      // Solid below z = 3, wall cells on z = 3 looking up.
      {"wall plane",
       [](Grid& g) {
         for (int x = 1; x <= 8; ++x)
           for (int y = 1; y <= 8; ++y) {
             for (int z = 1; z <= 2; ++z) g.kind[g.cell(x, y, z)] = Kind::kSolid;
             setCut(g, x, y, 3, 0, 0, 1);
           }
       },
       2, 2, 2, Kind::kCut, {0, 0, 1}, {2, 2, 3}},
      {"under a wall plane", [](Grid& g) { fillBox(g, 1, 8, 1, 8, 1, 4, Kind::kSolid); },
       2, 2, 2, Kind::kSolid, {0, 0, 0}, {-1, 0, 0}},
      // A solid edge along z at x, y <= 3: wall cells beside it on both faces.
      {"corner",
       [](Grid& g) {
         for (int z = 1; z <= 8; ++z) {
           for (int x = 1; x <= 3; ++x)
             for (int y = 1; y <= 3; ++y) g.kind[g.cell(x, y, z)] = Kind::kSolid;
           for (int y = 1; y <= 3; ++y) setCut(g, 4, y, z, 1, 0, 0);
           for (int x = 1; x <= 3; ++x) setCut(g, x, 4, z, 0, 1, 0);
         }
       },
       2, 2, 3, Kind::kCut, {h, h, 0}, {3, 3, 3}},
      // A plate one cell thick on z = 4, wall cells facing up and down alternately:
      // the normals cancel and the flow below (z = 3) names the side.
      {"thin plate seen from both sides",
       [](Grid& g) {
         for (int x = 1; x <= 8; ++x)
           for (int y = 1; y <= 8; ++y) setCut(g, x, y, 4, 0, 0, (x + y) % 2 ? 1.0f : -1.0f);
       },
       2, 2, 2, Kind::kCut, {0, 0, -1}, {2, 2, 1}},
      {"thin plate facing up",
       [](Grid& g) {
         for (int x = 1; x <= 8; ++x)
           for (int y = 1; y <= 8; ++y) setCut(g, x, y, 4, 0, 0, 1);
       },
       2, 2, 2, Kind::kCut, {0, 0, 1}, {2, 2, 3}},
      // A plate two cells thick with walls on both faces: nothing says which way the
      // coarser cell faces, so it keeps its state.
      {"plate two cells thick",
       [](Grid& g) {
         for (int x = 1; x <= 8; ++x)
           for (int y = 1; y <= 8; ++y) {
             setCut(g, x, y, 3, 0, 0, -1);
             setCut(g, x, y, 4, 0, 0, 1);
           }
       },
       2, 2, 2, Kind::kCut, {0, 0, 0}, {-1, 0, 0}},
      // A solid block without wall cells: its faces mix solid and flow children.
      {"solid block, inside", [](Grid& g) { fillBox(g, 3, 6, 3, 6, 3, 6, Kind::kSolid); },
       2, 2, 2, Kind::kSolid, {0, 0, 0}, {-1, 0, 0}},
      {"solid block, shifted by one", [](Grid& g) { fillBox(g, 4, 7, 3, 6, 3, 6, Kind::kSolid); },
       2, 2, 2, Kind::kCut, {-1, 0, 0}, {1, 2, 2}},
      {"fixed beside flow", [](Grid& g) { fillBox(g, 1, 8, 1, 8, 1, 3, Kind::kFixed); },
       1, 1, 2, Kind::kFlow, {0, 0, 0}, {-1, 0, 0}},
  };
  for (const Shape& s : shapes) {
    Grid finer = uniformGrid(8, Kind::kFlow), coarse;
    s.build(finer);
    coarsen(finer, coarse);
    ASSERT_EQ(coarse.n, 4) << s.name;
    EXPECT_EQ(coarse.at(s.x, s.y, s.z), s.kind) << s.name;
    float n[3];
    coarse.normalAt(s.x, s.y, s.z, n);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(n[d], s.normal[d], 1e-6) << s.name << " " << d;
    const std::int32_t mirror = coarse.mirror[coarse.cell(s.x, s.y, s.z)];
    if (s.mirror[0] < 0)
      EXPECT_EQ(mirror, -1) << s.name;
    else
      EXPECT_EQ(mirror, std::int32_t(coarse.cell(s.mirror[0], s.mirror[1], s.mirror[2]))) << s.name;
    // Ghost cells stay fixed; an odd side keeps the last cell's one child.
    EXPECT_EQ(coarse.at(0, 1, 1), Kind::kFixed) << s.name;
  }
  Grid odd = uniformGrid(5, Kind::kFlow), coarse;
  coarsen(odd, coarse);
  EXPECT_EQ(coarse.n, 3);
  EXPECT_EQ(coarse.at(3, 3, 3), Kind::kFlow);
}

// The coarse level's grid 1: the block and the cells under the plane are fixed.
TEST(Multigrid, TheCoarseLevelsCoupledCellsAreFixed) {
  for (bool ground : {false, true}) {
    Grid g;
    coarsenCoarseLevel(ground, g);
    ASSERT_EQ(g.n, 125);
    EXPECT_EQ(g.at(51, 51, 51), Kind::kFixed);
    EXPECT_EQ(g.at(75, 75, 75), Kind::kFixed);
    EXPECT_EQ(g.at(50, 60, 60), Kind::kFlow);
    EXPECT_EQ(g.at(76, 60, 60), Kind::kFlow);
    EXPECT_EQ(g.at(10, 10, 50), ground ? Kind::kFixed : Kind::kFlow);
    EXPECT_EQ(g.at(10, 10, 51), Kind::kFlow);
  }
}

// A finer grid of odd side with solid, cut and fixed cells, and a state on it.
Grid mixedGrid(int n) {
  Grid g = uniformGrid(n, Kind::kFlow);
  for (int x = 1; x <= n; ++x)
    for (int y = 1; y <= n; ++y)
      for (int z = 1; z <= n; ++z) {
        const float r = noise(g.cell(x, y, z));
        if (r > 0.6f) g.kind[g.cell(x, y, z)] = Kind::kSolid;
        if (r < -0.7f) setCut(g, x, y, z, 0.6f, 0.0f, 0.8f);
        if (r > 0.9f) g.kind[g.cell(x, y, z)] = Kind::kFixed;
      }
  return g;
}

std::vector<float> randomState(int n, std::uint64_t seed) {
  std::vector<float> q(C * cellsOf(n));
  for (std::size_t i = 0; i < cellsOf(n); ++i)
    setCell(q.data() + C * i, 1.0f + 0.2f * noise(seed + 8 * i), 0.5f * noise(seed + 8 * i + 1),
            0.3f * noise(seed + 8 * i + 2), 0.2f * noise(seed + 8 * i + 3), 0.7f + 0.1f * noise(seed + 8 * i + 4));
  return q;
}

// The mixed grid of 9 cells a side and its coarser grid.
struct TwoGrids {
  static constexpr int n = 9;
  Grid finer = mixedGrid(n), coarse;
  TwoGrids() { coarsen(finer, coarse); }
};

TEST(Multigrid, RestrictionConservesSumsAndKeepsConstants) {
  const TwoGrids g;
  const int n = g.n;
  const Grid &finer = g.finer, &coarse = g.coarse;
  const Finer f{&finer, nullptr, false};
  for (int team : {1, 3}) {
    // Residual sums: four times the coarser sums are the flow children's sums, and
    // only flow cells of the coarser grid carry any.
    const std::vector<float> r = randomState(n, 17);
    std::vector<float> s(C * cellsOf(coarse.n), -1.0f);
    restrictResidual(f, r.data(), coarse, s.data(), team);
    for (int c = 0; c < C; ++c) {
      double fineSum = 0, coarseSum = 0;
      for (int x = 1; x <= n; ++x)
        for (int y = 1; y <= n; ++y)
          for (int z = 1; z <= n; ++z) {
            const int X = (x + 1) / 2, Y = (y + 1) / 2, Z = (z + 1) / 2;
            if (finer.at(x, y, z) == Kind::kFlow && coarse.at(X, Y, Z) == Kind::kFlow)
              fineSum += r[C * finer.cell(x, y, z) + c];
          }
      for (std::size_t i = 0; i < cellsOf(coarse.n); ++i) {
        if (coarse.kind[i] != Kind::kFlow) {
          EXPECT_EQ(s[C * i + c], 0.0f);
        }
        coarseSum += 4.0 * s[C * i + c];
      }
      EXPECT_NEAR(coarseSum, fineSum, 1e-5 * (1 + std::fabs(fineSum))) << c;
    }
    // A constant state restricts to itself exactly, ghost layers included.
    std::vector<float> q(C * cellsOf(n)), qc(C * cellsOf(coarse.n));
    const float cell[C] = {1.1f, -0.3f, 0.7f, 0.1f, 2.3f};
    for (std::size_t i = 0; i < cellsOf(n); ++i) std::copy(cell, cell + C, q.data() + C * i);
    restrictState(f, q.data(), coarse, qc.data(), team);
    for (std::size_t i = 0; i < qc.size(); ++i) ASSERT_EQ(qc[i], cell[i % C]) << i;
  }
}

TEST(Multigrid, ProlongationCarriesAConstantCorrectionUnchanged) {
  const TwoGrids g;
  const int n = g.n;
  const Grid &finer = g.finer, &coarse = g.coarse;
  const Finer f{&finer, nullptr, false};
  const std::vector<float> base = randomState(n, 5);
  const float before[C] = {1.0f, 0.1f, 0.2f, 0.3f, 2.5f}, after[C] = {1.01f, 0.08f, 0.203f, 0.3f, 2.55f};
  std::vector<float> restricted(C * cellsOf(coarse.n)), corrected(restricted.size());
  for (std::size_t i = 0; i < restricted.size(); ++i) {
    restricted[i] = before[i % C];
    corrected[i] = after[i % C];
  }
  for (bool trilinear : {false, true}) {
    std::vector<float> q(base);
    prolong(coarse, corrected.data(), restricted.data(), f, q.data(), trilinear, kGamma, 2);
    int moved = 0;
    for (int x = 0; x <= n + 1; ++x)
      for (int y = 0; y <= n + 1; ++y)
        for (int z = 0; z <= n + 1; ++z) {
          const std::size_t i = C * finer.cell(x, y, z);
          const bool gets = x >= 1 && y >= 1 && z >= 1 && x <= n && y <= n && z <= n &&
                            finer.at(x, y, z) == Kind::kFlow &&
                            coarse.at((x + 1) / 2, (y + 1) / 2, (z + 1) / 2) == Kind::kFlow;
          moved += gets;
          for (int c = 0; c < C; ++c) {
            const double d = double(corrected[C * coarse.cell((x + 1) / 2, (y + 1) / 2, (z + 1) / 2) + c]) -
                             double(restricted[C * coarse.cell((x + 1) / 2, (y + 1) / 2, (z + 1) / 2) + c]);
            const float expected = gets ? float(double(base[i + c]) + d) : base[i + c];
            ASSERT_EQ(q[i + c], expected) << trilinear << " " << x << " " << y << " " << z << " " << c;
          }
        }
    EXPECT_GT(moved, 40);
  }
}

// A small flow past a cut box: the smoother alone, and two-grid cycles (one
// smoothing cycle on the finer grid, then the coarser grid's correction), driven to
// the rounding level. Both reach the same state; the cycles in fewer work units
// (a coarser cycle counts an eighth).
struct SmallFlow {
  static constexpr int n = 16;
  Grid fine = uniformGrid(n, Kind::kFlow), coarse;
  std::vector<float> q = std::vector<float>(C * cellsOf(n));
  const zpr::GasConstants gas = zpr::makeGasConstants(kGamma);
  const float coefficients[3] = {0.1481f, 0.4f, 1.0f};
  const Smoother smoother{3, coefficients, 1.5f};
  std::vector<float> start = std::vector<float>(C * cellsOf(n)), r = start, p = start,
                     splits = std::vector<float>(30 * cellsOf(n));

  SmallFlow() {
    for (int x = 7; x <= 10; ++x)
      for (int y = 7; y <= 10; ++y)
        for (int z = 7; z <= 10; ++z) {
          const bool inner = x > 7 && x < 10 && y > 7 && y < 10 && z > 7 && z < 10;
          if (inner) {
            fine.kind[fine.cell(x, y, z)] = Kind::kSolid;
            continue;
          }
          const float nx = x == 7 ? -1.0f : (x == 10 ? 1.0f : 0.0f), ny = y == 7 ? -1.0f : (y == 10 ? 1.0f : 0.0f),
                      nz = z == 7 ? -1.0f : (z == 10 ? 1.0f : 0.0f);
          const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
          setCut(fine, x, y, z, nx / len, ny / len, nz / len);
        }
    // The finer grid's wall cells need mirrors for its own smoother.
    for (int x = 1; x <= n; ++x)
      for (int y = 1; y <= n; ++y)
        for (int z = 1; z <= n; ++z) {
          const std::size_t i = fine.cell(x, y, z);
          if (fine.kind[i] != Kind::kCut) continue;
          const float* v = fine.normal.data() + 3 * i;
          fine.mirror[i] = std::int32_t(fine.cell(x + int(std::floor(v[0] + 0.5f)), y + int(std::floor(v[1] + 0.5f)),
                                                  z + int(std::floor(v[2] + 0.5f))));
        }
    coarsen(fine, coarse);
    for (std::size_t i = 0; i < cellsOf(n); ++i) setCell(q.data() + C * i, 1.0f, -0.5f, 0.0f, 0.0f, 1.0f / kGamma);
    reflect(fine, q.data(), 1);
  }

  // The largest residual of the finer grid's flow cells.
  double largestResidual() {
    residual(fine, q.data(), nullptr, r.data(), splits.data(), gas, 1);
    double largest = 0;
    for (float v : r) largest = std::max(largest, double(std::fabs(v)));
    return largest;
  }
  void smoothFine(int team) { smooth(fine, q.data(), nullptr, smoother, start.data(), r.data(), splits.data(), gas, team); }
  void twoGridCycle(int team, bool trilinear) {
    smoothFine(team);
    const Finer f{&fine, nullptr, false};
    const std::size_t floats = C * cellsOf(coarse.n);
    std::vector<float> qc(floats), qr(floats), pc(floats);
    residual(fine, q.data(), nullptr, r.data(), splits.data(), gas, team);
    restrictResidual(f, r.data(), coarse, pc.data(), team);
    restrictState(f, q.data(), coarse, qc.data(), team);
    reflect(coarse, qc.data(), team);
    qr = qc;
    residual(coarse, qr.data(), nullptr, r.data(), splits.data(), gas, team);
    for (std::size_t i = 0; i < floats; ++i) pc[i] -= r[i];
    for (int i = 0; i < 2; ++i)
      smooth(coarse, qc.data(), pc.data(), smoother, start.data(), r.data(), splits.data(), gas, team);
    prolong(coarse, qc.data(), qr.data(), f, q.data(), trilinear, kGamma, team);
  }
};

TEST(Multigrid, TwoGridCyclesReachTheSmoothersSteadyStateInFewerWorkUnits) {
  SmallFlow alone, cycled, threaded;
  const double first = alone.largestResidual(), target = 1e-5 * first;
  double aloneWork = 0, cycledWork = 0;
  while (alone.largestResidual() > target && aloneWork < 3000) {
    alone.smoothFine(1);
    aloneWork += 1;
  }
  while (cycled.largestResidual() > target && cycledWork < 3000) {
    cycled.twoGridCycle(1, true);
    threaded.twoGridCycle(4, true);
    cycledWork += 1 + 2.0 / 8;
  }
  ASSERT_LT(aloneWork, 3000);
  ASSERT_LT(cycledWork, 3000);
  EXPECT_LT(cycledWork, 0.8 * aloneWork) << cycledWork << " " << aloneWork;
  ::testing::Test::RecordProperty("work_ratio", std::to_string(cycledWork / aloneWork));
  // Then both go on to the rounding level, where they agree.
  for (int i = 0; i < 300; ++i) {
    alone.smoothFine(1);
    cycled.twoGridCycle(1, true);
    threaded.twoGridCycle(4, true);
  }
  EXPECT_LT(alone.largestResidual(), 1e-5 * first);
  double largest = 0;
  for (int x = 1; x <= SmallFlow::n; ++x)
    for (int y = 1; y <= SmallFlow::n; ++y)
      for (int z = 1; z <= SmallFlow::n; ++z) {
        const std::size_t i = alone.fine.cell(x, y, z);
        if (alone.fine.kind[i] != Kind::kFlow) continue;
        for (int c = 0; c < C; ++c) largest = std::max(largest, double(std::fabs(alone.q[C * i + c] - cycled.q[C * i + c])));
      }
  EXPECT_LT(largest, 1e-5);
  EXPECT_EQ(threaded.q, cycled.q);
}

// The smoother and the forcing on the cut box with a mixed state and forcing, against
// their per-cell bodies applied literally (each stage's whole residual, then every
// cell's update, then the reflection): the same bits on every team, with updates
// kept and refused (a forcing that would empty some cells).
TEST(Multigrid, TheSmootherAndTheForcingAreTheirCellBodiesOnEveryTeam) {
  SmallFlow f;
  const int n = SmallFlow::n, side = sideOf(n);
  const Grid& g = f.fine;
  const std::size_t floats = C * cellsOf(n);
  const std::vector<float> q0 = randomState(n, 31);
  std::vector<float> p(floats), r(floats), start(floats), splits(120 * 6 * side * side);
  for (std::size_t i = 0; i < floats; ++i) p[i] = i % (7 * C) == 0 ? -50.0f : 0.05f * noise(i);

  std::vector<float> literal = q0;
  start = literal;
  for (int k = 0; k < f.smoother.stages; ++k) {
    residual(g, literal.data(), p.data(), r.data(), splits.data(), f.gas, 1);
    for (int x = 1; x <= n; ++x)
      for (int y = 1; y <= n; ++y)
        for (int z = 1; z <= n; ++z)
          zpr::steady::smoothCell(g.view(), g.cell(x, y, z), literal.data(), start.data(), r.data(),
                                  f.smoother.coefficients[k], f.gas.gamma, f.gas.c2, f.smoother.cfl);
    reflect(g, literal.data(), 1);
  }
  int kept = 0, refused = 0;
  for (std::size_t i = 0; i < cellsOf(n); ++i) {
    if (g.kind[i] != Kind::kFlow) continue;
    (literal[C * i] == q0[C * i] ? refused : kept) += 1;
  }
  EXPECT_GT(kept, 1000);
  EXPECT_GT(refused, 50);

  std::vector<float> literalForcing = p;
  residual(g, q0.data(), nullptr, r.data(), splits.data(), f.gas, 1);
  for (std::size_t i = 0; i < floats; ++i) literalForcing[i] = literalForcing[i] - r[i];

  for (int team : {1, 2, 5}) {
    std::vector<float> q = q0, forcing = p, rows(C * side * team);
    smooth(g, q.data(), p.data(), f.smoother, start.data(), rows.data(), splits.data(), f.gas, team);
    EXPECT_EQ(zpr::testing::firstDifference(q.data(), literal.data(), floats, C), "") << team;
    subtractResidual(g, q0.data(), forcing.data(), rows.data(), splits.data(), f.gas, team);
    EXPECT_EQ(zpr::testing::firstDifference(forcing.data(), literalForcing.data(), floats, C), "") << team;
  }
}

}  // namespace
