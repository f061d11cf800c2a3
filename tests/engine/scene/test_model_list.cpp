// The model list in its three modes, its colours and alpha, and the grid and
// ground lines: builders that need no flow arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene/scene.h"

namespace zpr {
namespace {

using scene::Color4;

// Two facets with distinct normals; centroids as the model keeps them.
FacetModel TwoFacets() {
  FacetModel m;
  m.resize(2);
  m.facets[0] = {{0, 0, 1}, {0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
  m.facets[1] = {{1, 0, 0}, {5, 0, 0}, {5, 3, 0}, {5, 0, 3}};
  // Each centroid is the mean of its facet's corners: (0 + 3 + 0) / 3 = 1 in x and y for the
  // first, (5, 1, 1) for the second. They are set by hand because the normal lines start there.
  m.centroids = {{1, 1, 0}, {5, 1, 1}};
  m.facetColors = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}};
  // Bytes from 0 to 255; the lists carry them divided by 255, so blue comes out as exactly 1.
  m.red = 155, m.green = 155, m.blue = 255;
  return m;
}

// Takes loose vectors rather than a drawn shape, so that triangles and line loops, two separate
// types, can both be held against the facet they came from.
void ExpectSameFacet(const Facet& f, Vector3f normal, Vector3f v1, Vector3f v2, Vector3f v3) {
  EXPECT_EQ(normal, f.normal);
  EXPECT_EQ(v1, f.v1);
  EXPECT_EQ(v2, f.v2);
  EXPECT_EQ(v3, f.v3);
}

// Walks each mode with normals off and on. Counts are asserted before any element is read, since a
// short list would otherwise be indexed past its end.
TEST(ModelList, ModesDrawTrianglesOutlinesAndFacetNormalsInOrder) {
  struct Row {
    ModelMode mode;
    bool normals;
    std::size_t triangles, loops, lines;
  };
  constexpr ModelMode wire = ModelMode::WireFrame, facets = ModelMode::FacetSurface, solid = ModelMode::SolidSurface;
  // Outlines belong to the wire frame and the facet surface, filled triangles to the two surface
  // modes; the normals tick adds one line per facet and changes neither of the other counts.
  const Row rows[] = {{wire, false, 0, 2, 0},  {wire, true, 0, 2, 2},  {facets, false, 2, 2, 0},
                      {facets, true, 2, 2, 2}, {solid, false, 2, 0, 0}, {solid, true, 2, 0, 2}};
  const Color4 model{155 / 255.0f, 155 / 255.0f, 1, 0.25f};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(r.mode) << " normals " << r.normals);
    Session s;
    // A state before meshing, so the normals come from the facets. From Meshed on they are read
    // from the wall cells, and this session has no cell geometry allocated.
    s.uiState = UiState::Refined;
    s.model = TwoFacets();
    s.modelValues.opacity = 0.25f;
    s.display.modelMode = r.mode;
    s.display.showNormals = r.normals;
    const auto list = scene::BuildModelList(s, 1);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->triangles.size(), r.triangles);
    ASSERT_EQ(list->loops.size(), r.loops);
    ASSERT_EQ(list->normals.size(), r.lines);
    for (std::size_t i = 0; i < r.triangles; ++i) {
      const scene::Triangle& t = list->triangles[i];
      ExpectSameFacet(s.model.facets[i], t.normal, t.v1, t.v2, t.v3);
      EXPECT_EQ(t.color, model);
    }
    for (std::size_t i = 0; i < r.loops; ++i) {
      const scene::LineLoop& l = list->loops[i];
      ExpectSameFacet(s.model.facets[i % 2], l.normal, l.v1, l.v2, l.v3);
      // The wire frame takes the model colour; the facet surface's outlines are black.
      EXPECT_EQ(l.color, r.mode == wire ? model : (Color4{0, 0, 0, 0.25f}));
    }
    if (r.normals) {
      EXPECT_EQ(list->normals[0].from, (Vector3f{1, 1, 0}));
      // A normal line runs two units from the centroid along the facet normal: (1, 1, 0) + 2 x (0,
      // 0, 1) = (1, 1, 2).
      EXPECT_EQ(list->normals[0].to, (Vector3f{1, 1, 2}));
      EXPECT_EQ(list->normals[1].from, (Vector3f{5, 1, 1}));
      EXPECT_EQ(list->normals[1].to, (Vector3f{7, 1, 1}));
      EXPECT_EQ(list->normals[1].color, (Color4{0, 0, 1, 1}));
    }
  }
}

TEST(ModelList, AlphaIsOpacityBeforeATestAndOneDuringAndAfterIt) {
  struct Row {
    UiState state;
    float alpha;
  };
  const Row rows[] = {{UiState::ModelLoaded, 0}, {UiState::Meshed, 0}, {UiState::Running, 1}, {UiState::Results, 1}};
  for (const Row& r : rows) {
    Session s;
    s.uiState = r.state;
    s.model = TwoFacets();
    // At zero opacity the two cases cannot be confused: alpha is 0 where the setting is obeyed and
    // 1 where the state overrides it.
    s.modelValues.opacity = 0;  // transparency slider at 100
    const auto list = scene::BuildModelList(s, 1);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->triangles[0].color.alpha, r.alpha) << int(r.state);
  }
}

// Opacity is 0.5 throughout, so alpha also tells which branch was taken: 1 with the flow colours
// in Results, 0.5 with the random ones in Meshed.
TEST(ModelList, ColouredFacetsAreRandomBeforeATestAndFlowColouredAfter) {
  Session s;
  s.model = TwoFacets();
  s.display.colorFacets = true;
  s.modelValues.opacity = 0.5f;

  s.uiState = UiState::Results;
  auto list = scene::BuildModelList(s, 1);
  EXPECT_EQ(list->triangles[0].color, (Color4{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(list->triangles[1].color, (Color4{0.4f, 0.5f, 0.6f, 1}));

  s.uiState = UiState::Meshed;
  // The second argument seeds the random colours: a and b share seed 1 and must agree, while c has
  // seed 2 and must differ.
  const auto a = scene::BuildModelList(s, 1), b = scene::BuildModelList(s, 1), c = scene::BuildModelList(s, 2);
  // Dereferencing and taking the address again gives plain pointers, so both lists are visited
  // without being copied.
  for (const auto* l : {&*a, &*c})
    for (const scene::Triangle& t : l->triangles) {
      for (float v : {t.color.red, t.color.green, t.color.blue}) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
      }
      EXPECT_EQ(t.color.alpha, 0.5f);
    }
  EXPECT_EQ(a->triangles[1].color, b->triangles[1].color);  // one seed, one set of colours
  EXPECT_FALSE(a->triangles[0].color == c->triangles[0].color);
  EXPECT_FALSE(a->triangles[0].color == a->triangles[1].color);
}

// A fresh session has no facets, and the empty result tells the caller that there is no new list
// to put in place of the old one.
TEST(ModelList, AModelWithoutFacetsLeavesTheListAsItIs) {
  Session s;
  EXPECT_FALSE(scene::BuildModelList(s, 1));
}

TEST(ModelList, FaultyEdgesComeLastInTheirColoursUnlessHidden) {
  Session s;
  s.model = TwoFacets();
  // Edges are stored as consecutive point pairs, so these four points are two open edges, and edge
  // i uses points 2i and 2i + 1.
  s.faultyEdges.open = {{0, 0, 0}, {3, 0, 0}, {3, 0, 0}, {0, 3, 0}};
  s.faultyEdges.multiple = {{5, 0, 0}, {5, 3, 0}};
  const auto list = scene::BuildModelList(s, 1);
  ASSERT_TRUE(list);
  // Two open edges come first, then the single multiple one, so index 1 is the second open edge
  // (points 2 and 3) and index 2 the multiple edge.
  ASSERT_EQ(list->faultyEdges.size(), 3u);
  EXPECT_EQ(list->faultyEdges[1].from, (Vector3f{3, 0, 0}));
  EXPECT_EQ(list->faultyEdges[1].to, (Vector3f{0, 3, 0}));
  EXPECT_EQ(list->faultyEdges[1].color, scene::kOpenEdgeColor);
  EXPECT_EQ(list->faultyEdges[2].color, scene::kMultipleEdgeColor);
  EXPECT_EQ(list->triangles.size(), 2u);  // the body as ever
  s.display.showFaultyEdges = false;
  EXPECT_TRUE(scene::BuildModelList(s, 1)->faultyEdges.empty());
}

TEST(GridList, EachPlaneHasElevenLinesEachWayThroughTheOrigin) {
  struct Row {
    GridPlane plane;
    struct {
      Vector3f from, to;
    } first, twelfth;  // first line of each family
    int flat;                    // the axis on which every line lies at 0
  };
  const Row rows[] = {
      {GridPlane::XY, {{-125, -125, 0}, {-125, 125, 0}}, {{-125, -125, 0}, {125, -125, 0}}, 2},
      {GridPlane::YZ, {{0, -125, -125}, {0, -125, 125}}, {{0, -125, -125}, {0, 125, -125}}, 0},
      {GridPlane::ZX, {{-125, 0, -125}, {125, 0, -125}}, {{-125, 0, -125}, {-125, 0, 125}}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "plane " << static_cast<int>(r.plane));
    DisplaySettings d;
    d.gridPlane = r.plane;
    const scene::GridList list = scene::BuildGridList(d);
    ASSERT_EQ(list.lines.size(), 22u);
    EXPECT_EQ(list.lines[0].from, r.first.from);
    EXPECT_EQ(list.lines[0].to, r.first.to);
    EXPECT_EQ(list.lines[11].from, r.twelfth.from);
    EXPECT_EQ(list.lines[11].to, r.twelfth.to);
    // The last line of the first family lies at offset 125.
    const Vector3f last = list.lines[10].from;
    EXPECT_EQ(std::max({std::abs(last.x), std::abs(last.y), std::abs(last.z)}), 125.0f);
    for (const scene::Line& l : list.lines) {
      EXPECT_EQ(l.color, (Color4{1, 1, 1, 1}));
      // Copied into arrays so that the row's axis number can pick the coordinate that must stay 0.
      const float from[3] = {l.from.x, l.from.y, l.from.z}, to[3] = {l.to.x, l.to.y, l.to.z};
      EXPECT_EQ(from[r.flat], 0.0f);
      EXPECT_EQ(to[r.flat], 0.0f);
    }
  }
}

TEST(GroundList, BlackSquareOfLinesAtTheFloor) {
  const scene::GroundList list = scene::BuildGroundList();
  ASSERT_EQ(list.lines.size(), 22u);
  EXPECT_EQ(list.lines[0].from, (Vector3f{-125, -125, -125}));
  EXPECT_EQ(list.lines[0].to, (Vector3f{-125, 125, -125}));
  EXPECT_EQ(list.lines[1].from, (Vector3f{-125, -125, -125}));
  EXPECT_EQ(list.lines[1].to, (Vector3f{125, -125, -125}));
  EXPECT_EQ(list.lines[21].from, (Vector3f{-125, 125, -125}));
  EXPECT_EQ(list.lines[21].to, (Vector3f{125, 125, -125}));
  for (const scene::Line& l : list.lines) {
    EXPECT_EQ(l.color, (Color4{0, 0, 0, 1}));
    EXPECT_EQ(l.from.z, -125.0f);
    EXPECT_EQ(l.to.z, -125.0f);
  }
}

}  // namespace
}  // namespace zpr
