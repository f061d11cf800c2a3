// The cut plane, the stream particles, the facets' flow colours and the wall-cell
// normals, on one shared set of full-size flow arrays (scene_fixture.h).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "run/run.h"
#include "scene/scene.h"
#include "scene_fixture.h"
#include "support/fake_ui.h"

namespace zpr {
namespace {

using scene::Color4;
using testing::EntryColor;
using testing::SceneFlow;

using CutPlane = SceneFlow;

TEST_F(CutPlane, QuadCountsOfEachLevelWithTheHoleAndTheGround) {
  struct Row {
    CutAxis axis;
    bool fine, coarse;
    int groundLayer;
    std::size_t fineQuads, coarseQuads;
  };
  const Row rows[] = {
      {CutAxis::Z, true, false, 0, 62500, 0},
      {CutAxis::X, false, true, 0, 0, 60000},  // 250^2 less the 50 x 50 hole
      {CutAxis::X, false, true, 100, 0, 35000},
      {CutAxis::Y, false, true, 100, 0, 35000},  // z layers 101..250 only
      {CutAxis::Z, false, true, 100, 0, 60000},
      {CutAxis::Y, true, true, 100, 62500, 35000},
  };
  Session& s = session();
  for (const Row& r : rows) {
    const int axis = static_cast<int>(r.axis);
    SCOPED_TRACE(::testing::Message() << "axis " << axis << " ground " << r.groundLayer);
    s.display.cutAxis = r.axis;
    s.display.showFine = r.fine;
    s.display.showCoarse = r.coarse;
    s.modelValues.groundLayer = r.groundLayer;
    const auto list = scene::BuildCutPlane(s);
    ASSERT_TRUE(list);
    EXPECT_TRUE(s.display.cutPlaneShown);
    EXPECT_EQ(list->fineQuads, r.fineQuads);
    EXPECT_EQ(list->quads.size() - list->fineQuads, r.coarseQuads);
    for (std::size_t i = list->fineQuads; i < list->quads.size(); ++i) {
      const scene::Quad& q = list->quads[i];
      // The coarse plane reaches the fine level's edge but never into it, nor below the floor.
      const float uc = (q.corners[0].x + q.corners[2].x) / 2, vc = (q.corners[0].y + q.corners[2].y) / 2,
                  wc = (q.corners[0].z + q.corners[2].z) / 2;
      const float inPlane[3][2] = {{vc, wc}, {uc, wc}, {uc, vc}};
      EXPECT_FALSE(std::abs(inPlane[axis][0]) < 125 && std::abs(inPlane[axis][1]) < 125) << i;
      if (r.groundLayer && r.axis != CutAxis::Z) {
        ASSERT_GE(std::min(q.corners[0].z, q.corners[2].z), -125.0f) << i;
      }
    }
  }
}

TEST_F(CutPlane, CornersRunAroundEachCellInTheSameOrderOnEveryAxis) {
  // Fine quad 252 is cell u = 2, v = 3: a = -123, a' = -124, b = -122, b' = -123;
  // the cut at index 100 lies at -25. Coarse quad 252 is u = 2, v = 3 as well:
  // a = -615, a' = -620, b = -610, b' = -615.
  struct Row {
    CutAxis axis;
    Vector3f fine[4], coarse[4], normal;
  };
  const Row rows[] = {
      {CutAxis::X,
       {{-25, -123, -122}, {-25, -124, -122}, {-25, -124, -123}, {-25, -123, -123}},
       {{-25, -615, -610}, {-25, -620, -610}, {-25, -620, -615}, {-25, -615, -615}},
       {1, 0, 0}},
      {CutAxis::Y,
       {{-123, -25, -122}, {-124, -25, -122}, {-124, -25, -123}, {-123, -25, -123}},
       {{-615, -25, -610}, {-620, -25, -610}, {-620, -25, -615}, {-615, -25, -615}},
       {0, 1, 0}},
      {CutAxis::Z,
       {{-123, -122, -25}, {-124, -122, -25}, {-124, -123, -25}, {-123, -123, -25}},
       {{-615, -610, -25}, {-620, -610, -25}, {-620, -615, -25}, {-615, -615, -25}},
       {0, 0, 1}},
  };
  Session& s = session();
  s.display.showFine = s.display.showCoarse = true;
  s.display.cutPosition = 100;
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "axis " << static_cast<int>(r.axis));
    s.display.cutAxis = r.axis;
    const auto list = scene::BuildCutPlane(s);
    ASSERT_TRUE(list);
    const scene::Quad& fine = list->quads[252];
    const scene::Quad& coarse = list->quads[list->fineQuads + 252];
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(fine.corners[k], r.fine[k]) << "fine corner " << k;
      EXPECT_EQ(coarse.corners[k], r.coarse[k]) << "coarse corner " << k;
    }
    EXPECT_EQ(fine.normal, r.normal);
    EXPECT_EQ(coarse.normal, r.normal);
  }
}

TEST_F(CutPlane, ColoursFollowTheFlooredLevelWithoutClipAndNotANumberIsLeftOut) {
  // Z cut at 125, Mach number; fine cell (1, v, 125) is quad v - 1.
  struct Row {
    float level;
    int entry;  // colour table entry expected
  };
  const Row rows[] = {{-7.0f, 0}, {-0.5f, 0}, {0.0f, 1}, {4.99f, 5}, {10.0f, 11}, {11.7f, 11}, {1e30f, 11}};
  Session& s = session();
  s.display.showFine = true;
  s.modelValues.opacity = 0.75f;
  const int count = int(std::size(rows));
  for (int v = 1; v <= count; ++v) PokeFineLevel(1, v, 125, 0, rows[v - 1].level);
  PokeFineLevel(1, count + 1, 125, 0, std::numeric_limits<float>::quiet_NaN());
  const auto list = scene::BuildCutPlane(s);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->quads.size(), 62499u);
  for (int v = 1; v <= count; ++v)
    EXPECT_EQ(list->quads[v - 1].color, EntryColor(rows[v - 1].entry, 0.75f)) << "level " << rows[v - 1].level;
  // The cell after the not-a-number one follows directly.
  EXPECT_EQ(list->quads[count].corners[0], (Vector3f{-124, float(count + 2 - 125), 0}));
  EXPECT_EQ(list->quads[count].color, EntryColor(5, 0.75f));  // the baseline 4.5
}

TEST_F(CutPlane, CoarseCutIndexOfTheFineIndex) {
  struct Row {
    int fine, coarse;
  };
  const Row rows[] = {{1, 100}, {2, 100}, {3, 101}, {125, 125}, {250, 150}};
  Session& s = session();
  s.display.showCoarse = true;
  s.display.shownProperty = 3;
  for (const Row& r : rows) {
    EXPECT_EQ(scene::coarseCutIndex(r.fine), r.coarse) << r.fine;
    // The coarse plane reads its levels from that layer.
    s.display.cutPosition = float(r.fine);
    PokeCoarseLevel(1, 1, r.coarse, 3, 0.5f);
    const auto list = scene::BuildCutPlane(s);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->quads[0].color, EntryColor(1, 1)) << r.fine;
    EXPECT_EQ(list->quads[0].corners[0].z, float(r.fine - 125)) << r.fine;
    TearDown();
  }
}

TEST_F(CutPlane, OnlyInResultsAndOnlyWhileALevelIsTicked) {
  Session& s = session();
  s.display.showFine = true;
  s.uiState = UiState::Meshed;
  EXPECT_FALSE(scene::BuildCutPlane(s));
  EXPECT_FALSE(s.display.cutPlaneShown);
  s.uiState = UiState::Results;
  EXPECT_TRUE(scene::BuildCutPlane(s));
  EXPECT_TRUE(s.display.cutPlaneShown);
  s.uiState = UiState::Running;
  s.display.showFine = false;
  EXPECT_FALSE(scene::BuildCutPlane(s));
  EXPECT_TRUE(s.display.cutPlaneShown);  // kept outside Results
  s.uiState = UiState::Results;
  EXPECT_FALSE(scene::BuildCutPlane(s));
  EXPECT_FALSE(s.display.cutPlaneShown);
}

using Particles = SceneFlow;

// The fine seeds of a Z cut at 125 lie at (125, 125 - 5 i, 0), fine cells
// (250, 250 - 5 i, 125).
TEST_F(Particles, ABodySeedGivesNoPointAndStillAirThousandAndOneAtOnePlace) {
  Session& s = session();
  s.display.showParticles = true;
  PokeGeometry(250, 245, 125, grid::kSolidFlag);  // seed 1 inside the body
  scene::ParticlePath path;
  const auto list = scene::TraceParticles(s, path);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->spheres.empty());
  ASSERT_EQ(path.points.size(), 49u * 1001u);
  for (int i = 2; i <= 50; ++i)
    for (int n = 0; n < 1001; ++n) {
      const scene::ParticlePoint& p = path.points[std::size_t(i - 2) * 1001 + n];
      ASSERT_EQ(p.position, (Vector3f{125, 125.0f - 5 * i, 0})) << "seed " << i << " point " << n;
      ASSERT_EQ(p.color, EntryColor(5));
    }
}

TEST_F(Particles, FineParticlesFollowTheStreamAndTakeTheirCellsColours) {
  Session& s = session();
  s.display.showParticles = true;
  s.display.particleDiameter = 0.6;
  s.modelValues.opacity = 0.5f;
  // Air moving along -x in the rows of all seeds; one cell of seed 2's row has level 0.
  for (int i = 1; i <= 50; ++i)
    for (int x = 0; x <= 251; ++x) PokeVelocity(s.arrays.fineState, x, 250 - 5 * i, 125, {-2, 0, 0});
  PokeFineLevel(200, 240, 125, 0, 0.0f);
  scene::ParticlePath path;
  ASSERT_TRUE(scene::TraceParticles(s, path));
  ASSERT_EQ(path.points.size(), 50u * 251u);  // x = 125 down to -125, one unit a step
  const scene::ParticlePoint& marked = path.points[251 + 125 - 75];
  EXPECT_EQ(marked.position, (Vector3f{75, 115, 0}));
  EXPECT_EQ(marked.color, EntryColor(1));
  EXPECT_EQ(path.points[250].position, (Vector3f{-125, 120, 0}));

  const auto spheres = scene::BuildParticleList(s, path);
  ASSERT_TRUE(spheres);
  ASSERT_EQ(spheres->spheres.size(), path.points.size());
  EXPECT_EQ(spheres->spheres[301].centre, marked.position);
  EXPECT_FLOAT_EQ(spheres->spheres[301].radius, 0.3f);
  EXPECT_EQ(spheres->spheres[301].color, EntryColor(1, 0.5f));
}

TEST_F(Particles, AGroundedCoarseTraceStopsAtTheFloor) {
  // Y cut at 125: coarse seeds at (625, 0, 625 - 25 i), coarse cells (250, 125, *).
  // Air falls in that column; with the ground, zMin = -125.
  Session& s = session();
  s.display.showParticles = s.display.showCoarse = true;
  s.display.cutAxis = CutAxis::Y;
  s.modelValues.groundLayer = 100;
  for (int z = 0; z <= 251; ++z) PokeVelocity(s.arrays.coarseState, 250, 125, z, {0, 0, -1});
  scene::ParticlePath path;
  ASSERT_TRUE(scene::TraceParticles(s, path));
  // Seeds 1..30 (z = 600 .. -125) fall to -125: 751 - 25 i points each; the
  // seeds below the floor give none.
  EXPECT_EQ(path.points.size(), 10905u);
  float lowest = 1e9f;
  for (const auto& p : path.points) lowest = std::min(lowest, p.position.z);
  EXPECT_EQ(lowest, -125.0f);
  EXPECT_EQ(path.points.back().position, (Vector3f{625, 0, -125}));
  EXPECT_EQ(path.points.back().color, EntryColor(7));  // the coarse baseline 6.5
}

TEST_F(Particles, ACoarseTraceEndsWhenItStandsStillInTheFineLevel) {
  // X cut at 125: coarse seeds at (0, 625 - 25 i, 0), coarse cells (125, *, 125).
  // Air moves along -y on the coarse level and stands still on the fine level.
  Session& s = session();
  s.display.showParticles = s.display.showCoarse = true;
  s.display.cutAxis = CutAxis::X;
  for (int y = 0; y <= 251; ++y) PokeVelocity(s.arrays.coarseState, 125, y, 125, {0, -1, 0});
  scene::ParticlePath path;
  ASSERT_TRUE(scene::TraceParticles(s, path));
  // Seeds 1..19 (y = 600 .. 150) give coarse points down to y = 126 (500 - 25 i
  // each, 4,750 in all); then, like seeds 20..30 that start inside the fine level,
  // 1,001 fine points at one place and one coarse point, and end: 30 x 1,002. Seeds 31..50 (y = -150 ..
  // -625) move away to -625: 1,251 - 25 i points each, 4,770 in all.
  EXPECT_EQ(path.points.size(), 4750u + 30u * 1002u + 4770u);
  // Seed 20 starts at y = 125, inside the fine level.
  const std::size_t seed20 = 4750 + 19 * 1002;
  for (std::size_t n = 0; n < 1002; ++n) ASSERT_EQ(path.points[seed20 + n].position, (Vector3f{0, 125, 0})) << n;
  EXPECT_EQ(path.points[seed20 + 1000].color, EntryColor(5));  // fine
  EXPECT_EQ(path.points[seed20 + 1001].color, EntryColor(7));  // coarse
}

TEST_F(Particles, ACoarseTraceThatTheCoarseFlowKeepsPushingBackIntoTheFineLevelEndsWithinItsBudget) {
  // X cut at 125: coarse seeds at (0, 625 - 25 i, 0) move along -y on the coarse
  // level into the fine level at (0, 125, 0). There a loop in the z = 0 plane takes
  // them down x = 0..4 to y = 75, across to x = 5 and up out of the fine level at
  // (5, 126, 0), where the coarse flow pushes them back along -x to x = 2 and
  // down into the loop again: some 104 fine points for every 4 coarse ones.
  Session& s = session();
  s.display.showParticles = s.display.showCoarse = true;
  s.display.cutAxis = CutAxis::X;
  for (int y = 0; y <= 251; ++y) PokeVelocity(s.arrays.coarseState, 125, y, 125, {0, -1, 0});
  PokeVelocity(s.arrays.coarseState, 126, 150, 125, {-1, 0, 0});
  constexpr int kOrigin = grid::kCentreIndex;
  for (int x = 0; x <= 4; ++x) {
    for (int y = 76; y <= 125; ++y) PokeVelocity(s.arrays.fineState, kOrigin + x, kOrigin + y, kOrigin, {0, -1, 0});
    PokeVelocity(s.arrays.fineState, kOrigin + x, kOrigin + 75, kOrigin, {1, 0, 0});
  }
  for (int y = 75; y <= 125; ++y) PokeVelocity(s.arrays.fineState, kOrigin + 5, kOrigin + y, kOrigin, {0, 1, 0});

  scene::ParticlePath path;
  ASSERT_TRUE(scene::TraceParticles(s, path));
  // Seed 1 ends after 1,001 x 10 points in all; seed 2 starts right after them.
  constexpr std::size_t kBudget = 10010;
  ASSERT_GT(path.points.size(), kBudget);
  EXPECT_EQ(path.points[kBudget].position, (Vector3f{0, 575, 0}));
  EXPECT_EQ(path.points[kBudget - 1].position.z, 0.0f);
  EXPECT_LE(path.points[kBudget - 1].position.x, 5.0f);  // still on the loop
  EXPECT_LE(path.points.size(), 50 * kBudget);
}

TEST_F(Particles, OnlyInResultsAndOnlyWhenSwitchedOn) {
  Session& s = session();
  scene::ParticlePath path;
  path.points.push_back({{1, 2, 3}, {0, 0, 0}});
  s.display.showParticles = true;
  s.uiState = UiState::Running;
  EXPECT_FALSE(scene::TraceParticles(s, path));
  EXPECT_FALSE(scene::BuildParticleList(s, path));
  EXPECT_EQ(path.points.size(), 1u);
  s.uiState = UiState::Results;
  s.display.showParticles = false;
  const auto list = scene::TraceParticles(s, path);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->spheres.empty());
  EXPECT_TRUE(path.points.empty());
  EXPECT_FALSE(scene::BuildParticleList(s, path));  // nothing to add to the emptied list
}

using FacetColours = SceneFlow;

TEST_F(FacetColours, CentroidCellLevelWithAndWithoutBadCellsBlack) {
  // Centroid coordinates 0.5 and 1.5 both round to cell 126 (ties to even).
  struct Row {
    Vector3f centroid;
    Vector3f cell;  // as indices
    float level;
    int entryClip0, entryClip1;  // -1: black
  };
  const Row rows[] = {
      {{0.5f, 0, 0}, {126, 125, 125}, -0.5f, 0, 0}, {{1.5f, 10, 0}, {126, 135, 125}, -1.5f, 0, -1},
      {{-3, -3, 2.5f}, {122, 122, 128}, 10.9f, 11, 11}, {{4, 4, 4}, {129, 129, 129}, 11.0f, 11, -1},
      {{7, 7, 7}, {132, 132, 132}, 3.2f, 4, 4},
  };
  Session& s = session();
  s.display.shownProperty = 2;
  s.model.resize(std::size(rows) + 1);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    s.model.centroids[i] = rows[i].centroid;
    PokeFineLevel(int(rows[i].cell.x), int(rows[i].cell.y), int(rows[i].cell.z), 2, rows[i].level);
  }
  s.model.centroids.back() = {400, 0, 0};  // off the tunnel: black
  for (int clip = 0; clip <= 1; ++clip) {
    s.display.badCellsBlack = clip == 1;
    ColorFacetsByFlow(s);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      const int entry = clip ? rows[i].entryClip1 : rows[i].entryClip0;
      EXPECT_EQ(s.model.facetColors[i], entry < 0 ? Vector3f{} : EntryColor(entry)) << "row " << i << " clip " << clip;
    }
    EXPECT_EQ(s.model.facetColors.back(), Vector3f{});
  }
}

TEST_F(FacetColours, TheLegendUpdatePaintsThemForTheShownProperty) {
  Session& s = session();
  s.model.resize(1);
  s.display.shownProperty = 1;
  s.results.propertyMin[1] = 0.5f;
  s.results.propertyMax[1] = 2.0f;
  PokeFineLevel(125, 125, 125, 1, 8.25f);
  testing::FakeUi ui;
  UpdateLegend(s, ui);
  EXPECT_EQ(s.model.facetColors[0], EntryColor(9));
  EXPECT_TRUE(ui.noticed(Notice::ModelList));
}

TEST_F(SceneFlow, WallCellNormalsOnceMeshedFacetNormalsBefore) {
  Session& s = session();
  s.model.resize(1);
  s.model.facets[0] = {{0, 0, 1}, {0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
  s.model.centroids[0] = {1, 1, 0};
  s.display.showNormals = true;
  PokeGeometry(10, 20, 30, grid::kWallFlag, {0, 0.6f, 0.8f});
  PokeGeometry(0, 251, 0, grid::kWallFlag, {-1, 0, 0});
  PokeGeometry(100, 100, 100, 1.5f, {1, 0, 0});  // not exactly a wall flag
  for (UiState state : {UiState::Meshed, UiState::Results}) {
    s.uiState = state;
    const auto list = scene::BuildModelList(s, 1);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->triangles.size(), 1u);
    ASSERT_EQ(list->normals.size(), 2u);
    EXPECT_EQ(list->normals[0].from, (Vector3f{-125, 126, -125}));
    EXPECT_EQ(list->normals[0].to, (Vector3f{-127, 126, -125}));
    EXPECT_EQ(list->normals[1].from, (Vector3f{-115, -105, -95}));
    EXPECT_EQ(list->normals[1].to, (Vector3f{-115, -105 + 1.2f, -95 + 1.6f}));
    EXPECT_EQ(list->normals[1].color, (Color4{0, 0, 1, 1}));
  }
  s.uiState = UiState::Refined;
  const auto before = scene::BuildModelList(s, 1);
  ASSERT_EQ(before->normals.size(), 1u);
  EXPECT_EQ(before->normals[0].to, (Vector3f{1, 1, 2}));
}

}  // namespace
}  // namespace zpr
