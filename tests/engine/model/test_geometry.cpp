// The facet model's operations and vector helpers.
#include <cmath>

#include "support/model_fixture.h"

namespace zpr::testing {
namespace {

// Checks vector helpers, packed and palette colours, the scaling and centring of a loaded model,
// and the clearing of a session. The normalisation tests put vertices into the bounds first and
// then call normalizeLoadedModel, which leaves the facets in grid units while the model's size
// stays in the file's units. Expected values are worked out by hand from small boxes and
// triangles.
TEST(VectorHelpers, UnitVectorOfZeroIsZeroAndOfAnyOtherHasLengthOne) {
  EXPECT_EQ(unitVector({0, 0, 0}), (Vector3f{0, 0, 0}));
  Vector3f u = unitVector({0, 2, 0});
  EXPECT_EQ(u, (Vector3f{0, 1, 0}));
  EXPECT_NEAR(length(unitVector({1.5f, -2, 3})), 1.0f, 1e-6f);
  // Components whose squares leave single precision still give a unit vector.
  EXPECT_EQ(unitVector({3.4e-23f, 0, 0}), (Vector3f{1, 0, 0}));
  // In single precision 1e30 squared overflows to infinity, and 1e-30 squared in the next case
  // underflows to zero, so a plain float length would give a zero vector in both.
  EXPECT_EQ(unitVector({0, -1e30f, 0}), (Vector3f{0, -1, 0}));
  Vector3f tiny = unitVector({1e-30f, 1e-30f, 0});
  EXPECT_NEAR(tiny.x, std::sqrt(0.5f), 1e-6f);
}

TEST(VectorHelpers, CrossFollowsTheRightHandRule) {
  EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), (Vector3f{0, 0, 1}));
  EXPECT_EQ(cross({0, 1, 0}, {1, 0, 0}), (Vector3f{0, 0, -1}));
  EXPECT_EQ(dotRow({1, 2, 3}, {1, 1, 1}), 6.0);
}

TEST(VectorHelpers, PackedColourSplitsIntoRedGreenBlue) {
  int r, g, b;
  // Red sits in the lowest byte and blue in the third, so the 64 added last comes back as red.
  colorToRGB(255u * 65536u + 128u * 256u + 64u, r, g, b);
  EXPECT_EQ(r, 64);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(b, 255);
}

TEST(VectorHelpers, PaletteClampsOrBlacksOutLevelsOutsideTheScale) {
  ColorTable t;
  for (int i = 0; i < 12; ++i) {
    t.red[i] = static_cast<std::int16_t>(10 * i + 5);
    t.green[i] = static_cast<std::int16_t>(255 - 10 * i);
    t.blue[i] = static_cast<std::int16_t>(i);
  }
  // Levels run from -1 to 10 and select entry level + 1 of the twelve. A last argument of 0 clamps
  // to the end entries, 1 gives black. Level 3 reads entry 4: red 45, green 215, blue 4.
  EXPECT_EQ(paletteColor(t, 11, 0), paletteColor(t, 10, 0));
  EXPECT_EQ(paletteColor(t, -2, 0), paletteColor(t, -1, 0));
  EXPECT_EQ(paletteColor(t, 11, 1), (Vector3f{0, 0, 0}));
  EXPECT_EQ(paletteColor(t, -2, 1), (Vector3f{0, 0, 0}));
  EXPECT_EQ(paletteColor(t, 3, 1), (Vector3f{45 / 255.0f, 215 / 255.0f, 4 / 255.0f}));
}

// Loads `m` as a reader would (bounds from its vertices) and normalises it.
Session normalised(const FacetModel& m) {
  Session s;
  s.model = m;
  for (const Facet& f : m.facets)
    for (Vector3f v : {f.v1, f.v2, f.v3}) updateBounds(s.modelValues, v);
  normalizeLoadedModel(s);
  return s;
}

TEST(Normalisation, ACentredModelIsOnlyScaledToA240UnitSphere) {
  FacetModel box = boxModel(2, 2, 2, {-1, -1, -1});
  Session s = normalised(box);
  // The diagonal of the box, 3.46, is stretched to 240, so k is about 69.3 and a corner lands 120
  // from the origin.
  float k = 240.0f / (2 * std::sqrt(3.0f));
  for (std::size_t i = 0; i < box.facets.size(); ++i) {
    EXPECT_NEAR(s.model.facets[i].v1.x, box.facets[i].v1.x * k, 1e-4f);
    EXPECT_NEAR(s.model.facets[i].v3.z, box.facets[i].v3.z * k, 1e-4f);
  }
  EXPECT_NEAR(s.modelValues.modelDiameter, 2 * std::sqrt(3.0f), 1e-6f);
  EXPECT_EQ(s.modelValues.modelLength, 2.0f);  // still in the file's units
  expectModelConsistent(s.model);
}

TEST(Normalisation, OneFacetPutsItsFarthestVertex120UnitsFromTheCentre) {
  // The bounds are 4 by 3 with diagonal 5, so the scale is 48. The vertices are corners of that
  // rectangle, 2.5 from its centre, hence 120.
  Session s = normalised(modelOf({makeFacet({10, 0, 0}, {14, 0, 0}, {10, 3, 0})}));
  float far = 0;
  for (const Facet& f : s.model.facets)
    for (Vector3f v : {f.v1, f.v2, f.v3}) far = std::max(far, length(v));
  EXPECT_NEAR(far, 120.0f, 1e-4f);
  expectModelConsistent(s.model);
  // The bounding-box centre is at the origin afterwards.
  EXPECT_NEAR(s.model.facets[0].v1.x + s.model.facets[0].v2.x, 0.0f, 1e-4f);
}

TEST(Normalisation, ResetsTheViewAndDerivesTheGridSpacing) {
  Session s;
  s.modelValues.viewDistanceAddend = 100;
  s.camera.rotationX = 12;
  s.camera.panHorizontal = 5;
  s.modelValues.unitStep = 3;
  s.model = boxModel(1, 1, 1);
  updateBounds(s.modelValues, {0, 0, 0});
  updateBounds(s.modelValues, {1, 1, 1});
  normalizeLoadedModel(s);
  EXPECT_EQ(s.camera.rotationX, 0);
  EXPECT_EQ(s.camera.rotationY, 30);
  EXPECT_EQ(s.camera.rotationZ, -45);
  EXPECT_EQ(s.camera.panHorizontal, 0);
  EXPECT_FLOAT_EQ(s.camera.zoom, 1.0f / 200);
  EXPECT_EQ(s.modelValues.unitStep, 1);
  EXPECT_FLOAT_EQ(s.modelValues.gridSpacing, s.modelValues.modelDiameter / 9.6f);
}

TEST(Normalisation, GridUnitIsOneHundredthOfAMetreForA2Point4MetreModel) {
  Session s;
  s.modelValues.modelDiameter = 2.4f;
  resetViewAndGrid(s);
  EXPECT_FLOAT_EQ(s.modelValues.gridSpacing, 0.25f);
  // One spacing covers 240 / 9.6 = 25 grid units. 0.25 m over 25 units is 10 mm, which is where
  // the factor 1000 / 25 = 40 comes from.
  EXPECT_FLOAT_EQ(s.modelValues.gridSpacing * 40, 10.0f);  // mm per grid unit
}

TEST(ClearModel, EmptiesTheModelAndResetsItsValues) {
  Session s;
  FakeUi ui;
  s.model = boxModel(1, 1, 1);
  s.model.red = 1;
  s.modelValues.opacity = 0.3f;
  s.modelValues.modelOffset = {0, 0, -5};
  s.modelValues.modelLength = 4;
  updateBounds(s.modelValues, {1, 2, 3});
  clearModel(s, ui);
  EXPECT_EQ(s.model, FacetModel{});
  EXPECT_EQ(s.modelValues.opacity, 1);
  // The cleared bounds are inverted, minimum above maximum, so that the first vertex of the next
  // model can set both.
  EXPECT_EQ(s.modelValues.boundsMin, (Vector3f{3.0e33f, 3.0e33f, 3.0e33f}));
  EXPECT_EQ(s.modelValues.boundsMax, (Vector3f{-3.0e33f, -3.0e33f, -3.0e33f}));
  EXPECT_EQ(s.modelValues.modelOffset, (Vector3f{}));
  EXPECT_EQ(s.modelValues.modelLength, 0);
  EXPECT_TRUE(ui.noticed(Notice::ModelList));
}

}  // namespace
}  // namespace zpr::testing
