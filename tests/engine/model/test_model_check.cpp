// The model check counts each fault of a body, and Repair Model mends the
// faults it can into a closed body that faces outward.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/model_check.h"
#include "support/bodies.h"
#include "support/faulty_bodies.h"
#include "support/model_fixture.h"

namespace zpr::testing {
namespace {

FacetModel withExtra(FacetModel m, const Facet& f) {
  m.facets.push_back(f);
  completeFacets(m);
  return m;
}

FacetModel joined(FacetModel a, const FacetModel& b) {
  a.facets.insert(a.facets.end(), b.facets.begin(), b.facets.end());
  completeFacets(a);
  return a;
}

FacetModel sphereAt(Vector3f centre, float radius) {
  FacetModel m = bodies::sphere(radius, 12, 24);
  for (Facet& f : m.facets)
    for (Vector3f* v : {&f.v1, &f.v2, &f.v3}) *v = add(*v, centre);
  completeFacets(m);
  return m;
}

TEST(ModelCheck, CountsEachFaultOfATableOfBodies) {
  const FacetModel sphere = closedSphere();
  const Facet first = sphere.facets.front();
  Facet flat = first;
  flat.v3 = midpoint(first.v1, first.v2);  // on the line v1-v2
  struct Row {
    const char* name;
    FacetModel model;
    std::size_t open, threeFacet, turned, zero, duplicates, shells, insideOut;
    int volumeSign;
  };
  const Row rows[] = {
      {"closed sphere", sphere, 0, 0, 0, 0, 0, 1, 0, +1},
      {"open cup", openCup(), std::size_t(kFaultySlices), 0, 0, 0, 0, 1, 0, +1},
      {"one facet turned over", turnedFacet(), 0, 0, 1, 0, 0, 1, 0, +1},
      {"a doubled facet", withExtra(sphere, first), 0, 0, 0, 0, 1, 1, 0, +1},
      {"a facet of no area", withExtra(sphere, flat), 0, 0, 0, 1, 0, 1, 0, +1},
      // Cube(0, 2) and Cube((2, 2, 0), 2) meet along x = y = 1: one edge of four facets.
      {"two cubes sharing one edge", joined(Cube({0, 0, 0}, 2), Cube({2, 2, 0}, 2)), 0, 1, 0, 0, 0, 2, 0, +1},
      {"two separate shells", joined(sphereAt({-60, 0, 0}, 40), sphereAt({60, 0, 0}, 40)), 0, 0, 0, 0, 0, 2, 0, +1},
      {"turned inside out", insideOut(), 0, 0, 0, 0, 0, 1, 1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ModelCheck c = CheckModelWithSelfIntersections(r.model);
    EXPECT_EQ(c.facets, r.model.facets.size());
    EXPECT_EQ(c.openEdges, r.open);
    EXPECT_EQ(c.nonManifoldEdges, r.threeFacet);
    EXPECT_EQ(c.turnedFacets, r.turned);
    EXPECT_EQ(c.zeroAreaFacets, r.zero);
    EXPECT_EQ(c.duplicateFacets, r.duplicates);
    EXPECT_EQ(c.shells, r.shells);
    EXPECT_EQ(c.insideOutShells, r.insideOut);
    EXPECT_EQ(c.reversedNormals, 0u);  // the fixtures turn normals with windings
    EXPECT_EQ(c.selfIntersections, std::optional<std::size_t>(0));
    EXPECT_EQ(c.enclosedVolume > 0 ? 1 : -1, r.volumeSign);
    EXPECT_EQ(c.openSegments.size(), 2 * r.open);
    EXPECT_EQ(c.nonManifoldSegments.size(), 2 * r.threeFacet);
    // One line for a sound body; for every other, a warning after the counts.
    const std::vector<std::string> lines = ModelCheckLines(c, 0.01);
    const bool sound = r.open + r.threeFacet + r.turned + r.zero + r.duplicates + r.insideOut == 0;
    EXPECT_EQ(c.sound(), sound);
    EXPECT_EQ(lines.size() == 1, sound) << lines.front();
    EXPECT_EQ(lines.front().rfind("Model check : ", 0), 0u);
  }
}

TEST(ModelCheck, TheEnclosedVolumeIsTheFacetedSpheres) {
  // A latitude-longitude sphere: the sum of its slices' volumes, within the
  // faceting's shortfall from the round sphere (under 2 % at 24 x 48).
  const ModelCheck c = CheckModel(closedSphere());
  const double round = 4.0 / 3.0 * M_PI * std::pow(double(kFaultyRadius), 3);
  EXPECT_LT(c.enclosedVolume, round);
  EXPECT_GT(c.enclosedVolume, 0.98 * round);
  EXPECT_NEAR(c.enclosedVolume, EnclosedVolume(closedSphere()), 1e-6 * round);
}

TEST(ModelCheck, TheWarningsSayWhatIsWrongAndWhatMendsIt) {
  const std::vector<std::string> cup = ModelCheckLines(CheckModel(openCup()), 0.01);
  ASSERT_EQ(cup.size(), 2u);
  EXPECT_EQ(cup[1], "Warning: The model is not closed: 48 open edges. The mesh cannot tell its inside from the "
                    "flow, so its forces will be wrong. Edit > Repair Model can close it.");
  const std::vector<std::string> inside = ModelCheckWarnings(CheckModel(insideOut()));
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_NE(inside[0].find("inside out"), std::string::npos);
}

FacetModel refined(FacetModel m, float limit) {
  refineModel(m, limit);
  return m;
}

// A cube of side 100 refined to edges of at most 10, with a round hole in the
// middle of its top face.
FacetModel boxWithAHoleInAFace() {
  const FacetModel box = refined(Cube({0, 0, 0}, 100), 10);
  FacetModel m;
  for (const Facet& f : box.facets) {
    const Vector3f c = facetCentroid(f);
    if (!(c.z > 49.9f && std::hypot(c.x, c.y) < 25)) m.facets.push_back(f);
  }
  completeFacets(m);
  return m;
}

TEST(RepairModel, ClosesTheCupAndTurnsTheFacetsOutward) {
  const double sphereVolume = CheckModel(closedSphere()).enclosedVolume;
  struct Row {
    const char* name;
    FacetModel model;
    double volume, tolerance;  // what the repaired body encloses, relative tolerance
  };
  // The lid takes the curvature of the sphere round it: the cup (a third of the
  // sphere's facets gone) comes back within 1 %, as loaded and refined (a rim
  // of many edges in line); a hole in a flat face is closed flat.
  const Row rows[] = {
      {"open cup", openCup(), sphereVolume, 0.01},
      {"open cup refined", refined(openCup(), 4), sphereVolume, 0.01},
      {"one facet turned over", turnedFacet(), sphereVolume, 0.01},
      {"inside out", insideOut(), sphereVolume, 0.01},
      {"a doubled facet", withExtra(closedSphere(), closedSphere().facets.front()), sphereVolume, 0.01},
      {"a hole in a flat face", boxWithAHoleInAFace(), 1e6, 1e-6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FacetModel m = r.model;
    const ModelCheck before = CheckModel(m);
    const RepairReport report = RepairModel(m);
    const ModelCheck after = CheckModelWithSelfIntersections(m);
    EXPECT_TRUE(after.sound()) << ModelCheckLines(after, 1).front();
    EXPECT_EQ(report.facetsAfter, m.facets.size());
    EXPECT_EQ(report.removedDuplicates, before.duplicateFacets);
    EXPECT_EQ(report.holesFilled, before.openEdges > 0 ? 1u : 0u);
    EXPECT_EQ(report.holesLeft, 0u);
    EXPECT_EQ(report.turnedFacets, before.insideOutShells > 0 ? before.facets : before.turnedFacets);
    EXPECT_NEAR(after.enclosedVolume, r.volume, r.tolerance * r.volume);
    expectModelConsistent(m);
  }
}

}  // namespace
}  // namespace zpr::testing
