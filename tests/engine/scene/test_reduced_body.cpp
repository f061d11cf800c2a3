// The reduced body drawn while the camera moves and its list: built from models
// in memory, without a GL context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "scene/scene.h"
#include "support/bodies.h"
#include "support/facets.h"

namespace zpr {
namespace {

using testing::addFacet;

// Every facet of `m` split into four, `levels` times over (the shape stays as it is).
FacetModel Subdivided(const FacetModel& m, int levels) {
  FacetModel out = m;
  for (int l = 0; l < levels; ++l) {
    FacetModel next;
    const auto mid = [](Vector3f a, Vector3f b) { return Vector3f{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; };
    for (const Facet& f : out.facets) {
      const Vector3f ab = mid(f.v1, f.v2), bc = mid(f.v2, f.v3), ca = mid(f.v3, f.v1);
      addFacet(next, f.v1, ab, ca);
      addFacet(next, ab, f.v2, bc);
      addFacet(next, ca, bc, f.v3);
      addFacet(next, ab, bc, ca);
    }
    out = std::move(next);
  }
  return out;
}

// A closed wedge: a right triangle (legs 200 along x and 60 along z) drawn out 120
// along y, its faces split into 131,072 facets.
FacetModel Wedge() {
  FacetModel m;
  const Vector3f a{-100, -60, -30}, b{100, -60, -30}, c{-100, -60, 30};
  const Vector3f a2{-100, 60, -30}, b2{100, 60, -30}, c2{-100, 60, 30};
  addFacet(m, a, c, b);  // the end at -y
  addFacet(m, a2, b2, c2);
  for (const auto& [p, q, p2, q2] : {std::array{a, b, a2, b2}, std::array{b, c, b2, c2}, std::array{c, a, c2, a2}}) {
    addFacet(m, p, p2, q2);
    addFacet(m, p, q2, q);
  }
  return Subdivided(m, 7);
}

// Facets that share no vertex (an STL whose corners do not meet exactly): the
// octahedron sphere's facets, each shrunk a little towards its centroid.
FacetModel Soup() {
  const FacetModel sphere = testing::Sphere({0, 0, 0}, 80, 6);
  FacetModel m;
  for (const Facet& f : sphere.facets) {
    const Vector3f c{(f.v1.x + f.v2.x + f.v3.x) / 3, (f.v1.y + f.v2.y + f.v3.y) / 3, (f.v1.z + f.v2.z + f.v3.z) / 3};
    const auto in = [&](Vector3f v) { return Vector3f{c.x + 0.9f * (v.x - c.x), c.y + 0.9f * (v.y - c.y), c.z + 0.9f * (v.z - c.z)}; };
    addFacet(m, in(f.v1), in(f.v2), in(f.v3));
  }
  return m;
}

struct Box {
  Vector3f low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  void add(Vector3f v) {
    low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
    high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
  }
};

double twiceArea(Vector3f a, Vector3f b, Vector3f c) {
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  return std::hypot(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
}

TEST(ReducedBody, KeepsTheBudgetTheBoundingBoxAndNoFacetWithoutArea) {
  struct Row {
    const char* name;
    std::function<FacetModel()> model;
    std::size_t budget;
    bool reduced;
    float box = 1.0f;  // gu the bounding box may shrink on each side: one cell
  };
  const Row rows[] = {
      {"sphere", [] { return testing::UvSphere({0, 0, 0}, 100, 200, 300); }, scene::kReducedFacetBudget, true},
      {"wedge", Wedge, scene::kReducedFacetBudget, true},
      // Grounded: resting on the ground plane z = -125.
      {"grounded sphere", [] { return testing::UvSphere({0, 0, -75}, 50, 150, 200); }, 5000, true},
      // Reduced by merging vertices on a grid regardless of topology: the box may
      // shrink by one cell of that grid (a fifth of the body here).
      {"facets sharing no corner", Soup, 5000, true, 20.0f},
      {"cube of 12 facets", [] { return testing::Cube({0, 0, 0}, 40); }, scene::kReducedFacetBudget, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FacetModel m = row.model();
    const scene::ReducedBody body = scene::ReduceBody(m, row.budget);
    EXPECT_EQ(row.reduced, body.reduced);
    EXPECT_LE(body.facetCount(), row.budget);
    if (row.reduced)
      EXPECT_GT(body.facetCount(), row.budget / 4);  // a body, not a few stray facets
    else
      EXPECT_EQ(std::size_t(m.facetCount()), body.facetCount());
    ASSERT_EQ(3 * body.facetCount(), body.indices.size());
    ASSERT_EQ(body.facetCount(), body.sourceFacets.size());

    Box full, reduced;
    for (const Facet& f : m.facets) {
      full.add(f.v1);
      full.add(f.v2);
      full.add(f.v3);
    }
    for (std::uint32_t i : body.indices) reduced.add(body.vertices.at(i));
    const float lows[3][2] = {{full.low.x, reduced.low.x}, {full.low.y, reduced.low.y}, {full.low.z, reduced.low.z}};
    const float highs[3][2] = {{full.high.x, reduced.high.x}, {full.high.y, reduced.high.y}, {full.high.z, reduced.high.z}};
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_LE(lows[axis][0], lows[axis][1]) << "axis " << axis;  // the body's own vertices: never larger
      EXPECT_GE(highs[axis][0], highs[axis][1]) << "axis " << axis;
      EXPECT_NEAR(lows[axis][0], lows[axis][1], row.box) << "axis " << axis;
      EXPECT_NEAR(highs[axis][0], highs[axis][1], row.box) << "axis " << axis;
    }

    int zeroArea = 0, inward = 0;
    for (std::size_t f = 0; f < body.facetCount(); ++f) {
      const Vector3f a = body.vertices[body.indices[3 * f]], b = body.vertices[body.indices[3 * f + 1]],
                     c = body.vertices[body.indices[3 * f + 2]];
      zeroArea += !(twiceArea(a, b, c) > 0);
      EXPECT_LT(body.sourceFacets[f], std::uint32_t(m.facetCount()));
      // The reduced facets turn as the body's: their normals face the way their source facets' do.
      const Vector3f n = body.normals[f], s = m.facets[body.sourceFacets[f]].normal;
      inward += n.x * s.x + n.y * s.y + n.z * s.z < 0;
    }
    EXPECT_EQ(0, zeroArea);
    EXPECT_LE(inward, int(body.facetCount() / 100));
  }
}

TEST(ReducedBody, DropsFacetsWithoutAreaEvenWithinTheBudget) {
  FacetModel m = testing::Cube({0, 0, 0}, 40);
  addFacet(m, {1, 1, 1}, {2, 2, 2}, {3, 3, 3});  // three points on a line
  addFacet(m, {5, 5, 5}, {5, 5, 5}, {6, 0, 0});
  const scene::ReducedBody body = scene::ReduceBody(m);
  EXPECT_FALSE(body.reduced);
  EXPECT_EQ(12u, body.facetCount());
  EXPECT_EQ(0u, scene::ReduceBody(FacetModel{}).facetCount());
}

// The light list shows each reduced facet in the colour the model list gives
// its source facet, in every colouring, and no outlines or normal lines.
TEST(ReducedBody, LightListTakesTheColoursOfTheSourceFacets) {
  Session s;
  s.model = testing::UvSphere({0, 0, 0}, 60, 60, 80);
  for (std::size_t i = 0; i < s.model.facetColors.size(); ++i)
    s.model.facetColors[i] = {float(i % 7) / 7, float(i % 11) / 11, float(i % 13) / 13};
  s.display.modelMode = ModelMode::FacetSurface;
  s.display.showNormals = true;
  const scene::ReducedBody body = scene::ReduceBody(s.model, 2000);
  ASSERT_TRUE(body.reduced);
  struct Row {
    const char* name;
    UiState state;
    bool colorFacets;
    float opacity;
  };
  for (const Row& row : {Row{"model colour, half transparent", UiState::ModelLoaded, false, 0.5f},
                         Row{"random colours", UiState::ModelLoaded, true, 1.0f},
                         Row{"flow colours", UiState::Results, true, 0.3f}}) {
    SCOPED_TRACE(row.name);
    s.uiState = row.state;
    s.display.colorFacets = row.colorFacets;
    s.modelValues.opacity = row.opacity;
    const scene::ModelList full = *scene::BuildModelList(s, 7);
    const scene::ModelList light = scene::BuildLightModelList(s, body, 7);
    ASSERT_EQ(body.facetCount(), light.triangles.size());
    EXPECT_TRUE(light.loops.empty());
    EXPECT_TRUE(light.normals.empty());
    for (std::size_t f = 0; f < body.facetCount(); ++f)
      ASSERT_EQ(full.triangles[body.sourceFacets[f]].color, light.triangles[f].color) << "facet " << f;
  }
  s.display.modelMode = ModelMode::WireFrame;
  const scene::ModelList wire = scene::BuildLightModelList(s, body, 7);
  EXPECT_TRUE(wire.triangles.empty());
  EXPECT_EQ(body.facetCount(), wire.loops.size());
}

}  // namespace
}  // namespace zpr
