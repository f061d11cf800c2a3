// Surface refinement: split order, invariants and the command.
#include <cmath>
#include <limits>
#include <map>

#include "model/bodies.h"
#include "support/model_fixture.h"

namespace zpr::testing {
namespace {

// Checks that facets are halved at their longest edge until no edge exceeds the limit. refinePass
// makes one pass over the model and reports in counted how many facets were too long,
// refineSurface repeats this to the end, and CmdRefineSurface adds the state change, the log line
// and the notices. A split shrinks the facet in its own slot and appends the other half, so facet
// order is part of what is compared.
float longestEdge(const Facet& f) {
  return std::max({length(subtract(f.v2, f.v3)), length(subtract(f.v1, f.v3)), length(subtract(f.v1, f.v2))});
}

// Adds the stored areas, not freshly computed ones, so an entry left stale by a split shows up in
// the sum.
double areaSum(const FacetModel& m) {
  double sum = 0;
  for (float a : m.areas) sum += a;
  return sum;
}

TEST(Refinement, TheFirstPassSplitsTheHypotenuseOfTheTwoByTwoRightTriangle) {
  FacetModel m = modelOf({makeFacet({0, 0, 0}, {2, 0, 0}, {0, 2, 0})});
  RefinePass pass = refinePass(m, 1);
  EXPECT_EQ(pass.counted, 1u);
  ASSERT_EQ(m.facetCount(), 2);
  // The edges are 2, 2 and 2.83, so the midpoint (1, 1, 0) of v2-v3 is the new vertex. It replaces
  // v3 in the old facet and v2 in the appended one, which keeps the winding of both.
  EXPECT_EQ(m.facets[0].v1, (Vector3f{0, 0, 0}));
  EXPECT_EQ(m.facets[0].v2, (Vector3f{2, 0, 0}));
  EXPECT_EQ(m.facets[0].v3, (Vector3f{1, 1, 0}));
  EXPECT_EQ(m.facets[1].v1, (Vector3f{0, 0, 0}));
  EXPECT_EQ(m.facets[1].v2, (Vector3f{1, 1, 0}));
  EXPECT_EQ(m.facets[1].v3, (Vector3f{0, 2, 0}));
  EXPECT_EQ(m.facets[1].normal, m.facets[0].normal);
  EXPECT_EQ(m.areas[0] + m.areas[1], 2.0f);
  // The halves have edges 2, 1.41, 1.41: the next pass splits the edge of length 2.
  refinePass(m, 1);
  ASSERT_EQ(m.facetCount(), 4);
  EXPECT_EQ(m.facets[0].v2, (Vector3f{1, 0, 0}));  // facet 0 = (v1, v2, mid) had its v1-v2 edge of 2 split
}

TEST(Refinement, TheTwoByTwoRightTriangleEndsInEightFacetsOfAreaTwo) {
  Session s;
  FakeUi ui;
  s.model = modelOf({makeFacet({0, 0, 0}, {2, 0, 0}, {0, 2, 0})});
  refineSurface(s, ui, 1);
  // 2.83 -> 2 -> 1.41 -> 1: an edge of exactly the limit is not split.
  EXPECT_EQ(s.model.facetCount(), 8);
  for (const Facet& f : s.model.facets) EXPECT_LE(longestEdge(f), 1.0f);
  // Exact equality holds because the midpoints are multiples of one half and the eight areas of
  // 0.25 have no rounding in binary.
  EXPECT_EQ(areaSum(s.model), 2.0);
}

TEST(Refinement, TiesGoToV1V2ThenV1V3) {
  struct Case {
    const char* name;
    Facet facet;
    Vector3f expectedNewV1;  // the midpoint of the edge that was split
  };
  const Case cases[] = {
      // Equilateral: A = B = C.
      {"equilateral", Facet{{}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {1, 1, 0}},
      // A = B > C: v1-v3 goes before v2-v3.
      {"A = B > C", Facet{{}, {-1, 0, 0}, {1, 0, 0}, {0, 3, 0}}, {-0.5f, 1.5f, 0}},
      // A = C > B: v1-v2 goes before v2-v3.
      {"A = C > B", Facet{{}, {-1, 0, 0}, {0, 3, 0}, {1, 0, 0}}, {-0.5f, 1.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FacetModel m = modelOf({c.facet});
    refinePass(m, 1);
    ASSERT_EQ(m.facetCount(), 2);
    // Splitting either edge at v1 appends (midpoint, v2, v3), so v1 of the new facet reveals which
    // edge was chosen. In the second case v1-v3 and v2-v3 both measure 3.16 and v1-v2 measures 2;
    // the midpoint of v1-v3 is (-0.5, 1.5, 0).
    EXPECT_EQ(m.facets[1].v1, c.expectedNewV1);
    EXPECT_EQ(m.facets[1].v2, c.facet.v2);
    EXPECT_EQ(m.facets[1].v3, c.facet.v3);
  }
  FacetModel m = modelOf({cases[0].facet});
  refinePass(m, 1);
  EXPECT_EQ(m.facets[0].v1, cases[0].facet.v1);
  EXPECT_EQ(m.facets[0].v2, (Vector3f{1, 1, 0}));
  EXPECT_EQ(m.facets[0].v3, cases[0].facet.v3);
}

TEST(Refinement, ASphereEndsWithShortEdgesConsistentFacetsAndItsArea) {
  Session s;
  FakeUi ui;
  s.model = bodies::sphere(12, 8, 16);
  s.model.facetColors[0] = {1, 0, 0};
  const FacetModel before = s.model;
  const ModelValues values = s.modelValues;
  std::map<std::tuple<float, float, float>, const Facet*> byNormal;
  for (const Facet& f : before.facets) byNormal[{f.normal.x, f.normal.y, f.normal.z}] = &f;
  // The lookup below needs a different normal for each original facet; two equal ones would share
  // a map entry and hide a facet.
  ASSERT_EQ(byNormal.size(), before.facets.size());

  refineSurface(s, ui, 1);
  const FacetModel& m = s.model;
  ASSERT_GT(m.facetCount(), 20 * before.facetCount());
  ASSERT_EQ(m.facetColors.size(), m.facets.size());
  EXPECT_NEAR(areaSum(m), areaSum(before), 1e-5 * areaSum(before));
  EXPECT_EQ(m.facetColors[0], (Vector3f{1, 0, 0}));
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    const Facet& f = m.facets[i];
    ASSERT_LE(longestEdge(f), 1.0f) << i;
    ASSERT_EQ(m.centroids[i], facetCentroid(f)) << i;
    ASSERT_EQ(m.areas[i], facetArea(f)) << i;
    // Indices past the original count are appended halves, which get the default colour instead of
    // their parent's. Facet 0 keeps its slot and its red.
    if (i >= before.facets.size()) {
      ASSERT_EQ(m.facetColors[i], (Vector3f{})) << i;
    }
    // The normal is inherited: it names the original facet, whose plane holds this one.
    auto origin = byNormal.find({f.normal.x, f.normal.y, f.normal.z});
    ASSERT_NE(origin, byNormal.end()) << i;
    const Facet& o = *origin->second;
    for (Vector3f v : {f.v1, f.v2, f.v3}) ASSERT_NEAR(dot(subtract(v, o.v1), o.normal), 0.0f, 1e-4f) << i;
    // Winding kept.
    ASSERT_GE(dot(cross(subtract(f.v2, f.v1), subtract(f.v3, f.v1)), f.normal), 0.0f) << i;
  }
  // Splitting adds midpoints of existing edges, which cannot lie outside the old bounds, so size
  // and scale must stay as they were.
  EXPECT_EQ(s.modelValues.boundsMax, values.boundsMax);
  EXPECT_EQ(s.modelValues.modelDiameter, values.modelDiameter);
}

TEST(Refinement, MeasuringOnlyTheCandidatesGivesTheSameModelAsFullPasses) {
  Session s;
  FakeUi ui;
  s.model = bodies::wing(30, 20, 0.12f, 12);
  FacetModel full = s.model;
  refineSurface(s, ui, 1);
  // Repeats whole passes until one counts nothing. The comparison afterwards also covers facet
  // order, so refineSurface must split in the same sequence as these passes.
  while (refinePass(full, 1).counted > 0) {
  }
  EXPECT_EQ(s.model, full);
}

TEST(Refinement, ANotANumberCoordinateIsReportedAndTheRefinementStillEnds) {
  Session s;
  FakeUi ui;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first facet has two edges of length NaN and one of 5. Comparisons with NaN are false, so
  // its edges cannot all be brought under the limit by halving.
  s.model = modelOf({Facet{{0, 0, 1}, {nan, 0, 0}, {0, 0, 0}, {5, 0, 0}}, makeFacet({0, 0, 0}, {2, 0, 0}, {0, 2, 0})});
  refineSurface(s, ui, 1);
  EXPECT_TRUE(logHas(s, "Model refinement error!"));
  int finite = 0;
  for (const Facet& f : s.model.facets)
    if (std::isfinite(f.v1.x)) {
      EXPECT_LE(longestEdge(f), 1.0f);
      ++finite;
    }
  // The sound triangle alone yields eight facets; pieces of the bad one may add to them. The cap
  // of 100 below fails if halving runs on.
  EXPECT_GE(finite, 8);
  EXPECT_LT(s.model.facetCount(), 100);
}

TEST(Refinement, CommandSetsRefinedFirstAndLogsTheCountOfAnUnchangedModel) {
  Session s;
  FakeUi ui;
  s.uiState = UiState::Grounded;
  // The edges are 1, 0.94 and 0.94, none above the limit, so the command leaves the model as it
  // is.
  s.model = modelOf({makeFacet({0, 0, 0}, {1, 0, 0}, {0.5f, 0.8f, 0})});
  const FacetModel before = s.model;
  CmdRefineSurface(s, ui);
  EXPECT_EQ(s.model, before);
  EXPECT_EQ(logLines(s), std::vector<std::string>{"Refined model of 1 facets."});
  EXPECT_EQ(s.uiState, UiState::Refined);
  EXPECT_TRUE(ui.noticed(Notice::ModelList));
  EXPECT_FALSE(ui.busy);
}

}  // namespace
}  // namespace zpr::testing
