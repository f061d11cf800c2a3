// The cut-cell mesh: wall, flow and solid cells, normals, the log lines and the
// open-surface warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/grid.h"
#include "core/session.h"
#include "mesh/mesh.h"
#include "support/facet_models.h"
#include "model/bodies.h"
#include "support/fake_ui.h"
#include "support/faulty_bodies.h"
#include "model/model_check.h"
#include "core/tunnel.h"

namespace zpr {
namespace {

using grid::geometryIndex;

// Remembers how many log chunks had been written when each message box appeared.
class OrderedUi : public testing::FakeUi {
 public:
  std::vector<std::size_t> logChunksAtMessage;
  MsgAnswer message(MsgIcon icon, MsgButtons buttons, const std::string& title, const std::string& text,
                    bool beepFirst) override {
    logChunksAtMessage.push_back(logChunks.size());
    return FakeUi::message(icon, buttons, title, text, beepFirst);
  }
  // The log as lines (WriteLog frames every message with carriage returns).
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& chunk : logChunks) {
      std::string t = chunk;
      while (!t.empty() && t.front() == kCR) t.erase(t.begin());
      while (!t.empty() && t.back() == kCR) t.pop_back();
      out.push_back(t);
    }
    return out;
  }
};

float flagAt(const Session& s, int i, int j, int k) {
  return s.arrays.cellGeometry[geometryIndex(i, j, k, grid::kFlag)];
}
Vector3f normalAt(const Session& s, int i, int j, int k) {
  const float* g = s.arrays.cellGeometry.get() + geometryIndex(i, j, k);
  return {g[1], g[2], g[3]};
}

const std::string kOpenSurface = std::string("The model is an open surface and cannot be turned into a solid. ") +
                                 kCR + "The aerodynamic flow and forces will likely have errors. " + kCR;

// One session reused by the tests: the geometry array is 256 MB.
class MeshTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = new Session(); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    session().model = FacetModel{};
    session().modelValues.modelDiameter = 2.4f;  // one grid unit = 1 cm
  }
  Session& session() { return *session_; }
  static Session* session_;
};
Session* MeshTest::session_ = nullptr;

TEST_F(MeshTest, RefinedCubeIsAClosedShellAroundSolidCellsInAFlowField) {
  Session& s = session();
  s.model = fixtures::cube(100, 200);  // edges of 0.5 and 0.71 gu
  OrderedUi ui;
  const MeshReport r = createMesh(s, ui);

  // The faces at +-50 gu lie in cells 75 and 175; the inside is 76..174 on every axis.
  auto inBox = [](int i, int j, int k, int lo, int hi) {
    return i >= lo && i <= hi && j >= lo && j <= hi && k >= lo && k <= hi;
  };
  long wrong = 0;
  for (int i = 1; i <= 250; ++i)
    for (int j = 1; j <= 250; ++j)
      for (int k = 1; k <= 250; ++k) {
        const float expected = inBox(i, j, k, 76, 174)   ? grid::kSolidFlag
                               : inBox(i, j, k, 75, 175) ? grid::kWallFlag
                                                         : grid::kFlowFlag;
        if (flagAt(s, i, j, k) != expected && ++wrong < 5)
          ADD_FAILURE() << "cell " << i << "," << j << "," << k << " flag " << flagAt(s, i, j, k);
      }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(r.solidCells, 99 * 99 * 99);
  EXPECT_EQ(r.skippedFacets, 0);
  EXPECT_DOUBLE_EQ(r.surfaceArea, 60000.0);

  // A face cell carries its face's normal; an edge cell the mean of two faces.
  EXPECT_EQ(normalAt(s, 75, 125, 125), (Vector3f{-1, 0, 0}));
  EXPECT_EQ(normalAt(s, 125, 125, 175), (Vector3f{0, 0, 1}));
  const Vector3f edge = normalAt(s, 175, 175, 125);
  EXPECT_NEAR(edge.x, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(edge.y, std::sqrt(0.5), 1e-6);
  EXPECT_EQ(edge.z, 0.0f);
  // Flow and solid cells carry no normal.
  EXPECT_EQ(normalAt(s, 125, 125, 125), (Vector3f{}));
  EXPECT_EQ(normalAt(s, 10, 10, 10), (Vector3f{}));
  // Every boundary cell is 3.
  for (int a = 0; a < 252; a += 50)
    for (int b = 0; b < 252; b += 50) {
      EXPECT_EQ(flagAt(s, 0, a, b), grid::kFlowFlag);
      EXPECT_EQ(flagAt(s, 251, a, b), grid::kFlowFlag);
      EXPECT_EQ(flagAt(s, a, 0, b), grid::kFlowFlag);
      EXPECT_EQ(flagAt(s, a, b, 251), grid::kFlowFlag);
    }

  // 6 m^2 of surface and 970299 cells of (1 cm)^3 times 1.035; no warning.
  const auto lines = ui.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Surface Area (m\u00b2) : 6.000");
  EXPECT_EQ(lines[1], "Solid Volume (m\u00b3) : 1.004");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MeshTest, OpenSurfacesLeaveNoSolidCellAndWarnAfterTheTwoLogLines) {
  struct Case {
    const char* name;
    FacetModel model;
  };
  Case cases[] = {{"unrefined cube", fixtures::cube(100, 1)}, {"flat plate", fixtures::plate(100)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session& s = session();
    s.model = c.model;
    OrderedUi ui;
    ui.busy = true;
    const MeshReport r = createMesh(s, ui);
    EXPECT_EQ(r.solidCells, 0);
    const auto lines = ui.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Solid Volume (m\u00b3) : 0.000");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.logChunksAtMessage[0], 2u);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(ui.messages[0].title, " Ventaris  -  Warning");
    EXPECT_EQ(ui.messages[0].text, kOpenSurface);
    EXPECT_FALSE(ui.busy);  // the pointer is back to normal before the box
  }
}

TEST_F(MeshTest, TheRepairedCupAndTurnedBodyMeshToTheClosedSpheresSolidVolume) {
  Session& s = session();
  auto meshOf = [&](FacetModel m) {
    refineModel(m, 1);
    s.model = std::move(m);
    return buildMesh(s);
  };
  const MeshReport closed = meshOf(testing::closedSphere());
  const double u = gridUnitMetres(s.modelValues);
  EXPECT_EQ(MeshVolumeWarning(closed, EnclosedVolume(s.model), u), "");

  // As loaded, the flood fill reaches into the cup: much of it ends as flow, and the mesh says so.
  const MeshReport cup = meshOf(testing::openCup());
  EXPECT_LT(cup.solidCells, closed.solidCells / 2);
  EXPECT_NE(MeshVolumeWarning(cup, EnclosedVolume(s.model), u), "");

  // The cup (a third of the sphere's facets gone) repaired as loaded, and
  // repaired after Refine Surface as the window repairs a refined model.
  struct Row {
    const char* name;
    FacetModel model;
    bool refinedFirst;
  };
  Row rows[] = {{"open cup", testing::openCup(), false},
                {"open cup refined", testing::openCup(), true},
                {"one facet turned over", testing::turnedFacet(), false}};
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.refinedFirst) refineModel(r.model, 1);
    RepairModel(r.model);
    const MeshReport repaired = meshOf(std::move(r.model));
    EXPECT_NEAR(repaired.solidCells, closed.solidCells, 0.01 * closed.solidCells);
    EXPECT_EQ(MeshVolumeWarning(repaired, EnclosedVolume(s.model), u), "");
  }
}

// Two facets sharing a cell, given directly by centroid, normal and area.
void addFacetAt(FacetModel& m, Vector3f centroid, Vector3f normal, float area) {
  Facet f;
  f.normal = normal;
  f.v1 = f.v2 = f.v3 = centroid;
  m.facets.push_back(f);
  m.centroids.push_back(centroid);
  m.facetColors.push_back({});
  m.areas.push_back(area);
}

TEST_F(MeshTest, FacetsInOneCellGiveTheAreaWeightedUnitNormal) {
  Session& s = session();
  addFacetAt(s.model, {10.2f, -3.1f, 7.4f}, {0, 0, 1}, 3);
  addFacetAt(s.model, {9.8f, -2.9f, 7.1f}, {1, 0, 0}, 1);
  testing::FakeUi ui;
  createMesh(s, ui);
  EXPECT_EQ(flagAt(s, 135, 122, 132), grid::kWallFlag);
  const Vector3f n = normalAt(s, 135, 122, 132);
  EXPECT_FLOAT_EQ(n.x, float(1 / std::sqrt(10.0)));
  EXPECT_EQ(n.y, 0.0f);
  EXPECT_FLOAT_EQ(n.z, float(3 / std::sqrt(10.0)));
}

TEST_F(MeshTest, OpposedNormalsOfEqualAreaLeaveAZeroNormal) {
  Session& s = session();
  addFacetAt(s.model, {0, 0, 0}, {0, 1, 0}, 2);
  addFacetAt(s.model, {0.1f, 0, 0}, {0, -1, 0}, 2);
  testing::FakeUi ui;
  createMesh(s, ui);
  EXPECT_EQ(flagAt(s, 125, 125, 125), grid::kWallFlag);
  const Vector3f n = normalAt(s, 125, 125, 125);
  EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
  EXPECT_EQ(n, (Vector3f{}));
}

TEST_F(MeshTest, GroundedFloorFacetEndsAsABoundaryCellKeepingItsNormal) {
  Session& s = session();
  // Flat on the floor z = -125, facing down: its centroid is in layer k = 0.
  addFacetAt(s.model, {3.3f, 4.2f, -125.0f}, {0, 0, -1}, 0.4f);
  testing::FakeUi ui;
  createMesh(s, ui);
  EXPECT_EQ(flagAt(s, 128, 129, 0), grid::kFlowFlag);
  EXPECT_EQ(normalAt(s, 128, 129, 0), (Vector3f{0, 0, -1}));
}

TEST_F(MeshTest, CellIndexRoundsHalvesToEvenAndRefusesCoordinatesOutsideTheGrid) {
  struct Row {
    float coordinate;
    int cell;
  };
  const Row rows[] = {{-124.5f, 0}, {-123.5f, 2}, {-0.5f, 124}, {0.5f, 126}, {-125.0f, 0},  {126.0f, 251},
                      {126.4f, 251}, {126.5f, -1}, {-125.5f, 0}, {-125.6f, -1}, {NAN, -1},  {INFINITY, -1}, {-1e30f, -1}};
  for (const Row& r : rows) EXPECT_EQ(fineCellOf(r.coordinate), r.cell) << "coordinate " << r.coordinate;

  // Through the mesh: the -124.5 centroid marks index 0 (a boundary cell that keeps
  // its normal), -123.5 index 2.
  Session& s = session();
  addFacetAt(s.model, {-124.5f, 0, 0}, {-1, 0, 0}, 1);
  addFacetAt(s.model, {-123.5f, 40, 0}, {-1, 0, 0}, 1);
  testing::FakeUi ui;
  createMesh(s, ui);
  EXPECT_EQ(normalAt(s, 0, 125, 125), (Vector3f{-1, 0, 0}));
  EXPECT_EQ(flagAt(s, 2, 165, 125), grid::kWallFlag);
  EXPECT_EQ(flagAt(s, 1, 165, 125), grid::kFlowFlag);
}

TEST_F(MeshTest, FacetsOutsideTheGridAreSkippedAndLoggedOnce) {
  Session& s = session();
  s.model = fixtures::cube(100, 4);
  addFacetAt(s.model, {300, 0, 0}, {1, 0, 0}, 1);
  addFacetAt(s.model, {0, NAN, 0}, {1, 0, 0}, 1);
  OrderedUi ui;
  const MeshReport r = createMesh(s, ui);
  EXPECT_EQ(r.skippedFacets, 2);
  const auto lines = ui.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Facets outside the tunnel left out of the mesh : 2");
}

TEST_F(MeshTest, SweepLeavesCavitiesReachedOnlyBehindItSolid) {
  // A hollow box (walls at 10 and 20 on every axis) with a hole at (20, 15, 15) in
  // its high-x wall. The sweep reaches the hole before anything outside has filled
  // it; the -x ray of (21, 15, 15) later fills the hole and the line behind it, but
  // those cells lie behind the sweep and cast no rays: the rest stays solid.
  Session& s = session();
  for (int i = 10; i <= 20; ++i)
    for (int j = 10; j <= 20; ++j)
      for (int k = 10; k <= 20; ++k) {
        const bool shell = i == 10 || i == 20 || j == 10 || j == 20 || k == 10 || k == 20;
        if (shell && !(i == 20 && j == 15 && k == 15))
          addFacetAt(s.model, {float(i - 125), float(j - 125), float(k - 125)}, {1, 0, 0}, 1);
      }
  testing::FakeUi ui;
  const MeshReport r = createMesh(s, ui);
  EXPECT_EQ(flagAt(s, 20, 15, 15), grid::kFlowFlag);
  for (int i = 11; i <= 19; ++i) EXPECT_EQ(flagAt(s, i, 15, 15), grid::kFlowFlag) << i;
  EXPECT_EQ(flagAt(s, 19, 15, 14), grid::kSolidFlag);
  EXPECT_EQ(flagAt(s, 15, 16, 15), grid::kSolidFlag);
  EXPECT_EQ(r.solidCells, 9 * 9 * 9 - 9);
}

TEST_F(MeshTest, CreatingTheMeshTwiceGivesTheSameArray) {
  Session& s = session();
  s.model = fixtures::translated(bodies::icosphere(40, 6), {3.3f, -2.1f, 0.7f});
  testing::FakeUi ui;
  const MeshReport first = createMesh(s, ui);
  std::unique_ptr<float[]> copy(new float[grid::kGeometryFloats]);
  std::memcpy(copy.get(), s.arrays.cellGeometry.get(), grid::kGeometryBytes);
  // Scribble over the array: nothing of it may survive the second call.
  std::memset(s.arrays.cellGeometry.get(), 0x7f, grid::kGeometryBytes);
  const MeshReport second = createMesh(s, ui);
  EXPECT_GT(first.solidCells, 0);
  EXPECT_EQ(first.solidCells, second.solidCells);
  EXPECT_EQ(std::memcmp(copy.get(), s.arrays.cellGeometry.get(), grid::kGeometryBytes), 0);
}

TEST_F(MeshTest, CreateMeshCommandMeshesInTheMeshedStateAndRedraws) {
  Session& s = session();
  s.model = fixtures::cube(100, 200);
  s.uiState = UiState::Refined;
  OrderedUi ui;
  CmdCreateMesh(s, ui);
  EXPECT_EQ(s.uiState, UiState::Meshed);
  EXPECT_EQ(flagAt(s, 125, 125, 125), grid::kSolidFlag);
  EXPECT_FALSE(ui.busy);
  ASSERT_TRUE(ui.noticed(Notice::ModelList));
  ASSERT_TRUE(ui.noticed(Notice::Redraw));
  // The state is applied before the mesh is built, the lists after it.
  const auto at = [&](Notice n) { return std::find(ui.notices.begin(), ui.notices.end(), n) - ui.notices.begin(); };
  EXPECT_LT(at(Notice::UiState), at(Notice::ModelList));
  EXPECT_LT(at(Notice::ModelList), at(Notice::Redraw));
  EXPECT_EQ(ui.lines().back(), "Solid Volume (m\u00b3) : 1.004");
}

}  // namespace
}  // namespace zpr
