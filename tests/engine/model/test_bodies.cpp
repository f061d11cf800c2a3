// The sample bodies are closed surfaces that face outward.
#include <cmath>
#include <map>
#include <tuple>

#include "model/bodies.h"
#include "support/model_fixture.h"

namespace zpr::testing {
namespace {

using Key = std::tuple<float, float, float>;
Key key(Vector3f v) { return {v.x, v.y, v.z}; }

TEST(SampleBodies, AreClosedWithOutwardWindingAndTheirVolume) {
  const double pi = 4 * std::atan(1.0);
  struct Case {
    const char* name;
    FacetModel model;
    double volume, tolerance;  // analytic volume and relative tolerance of the facetted one
  };
  const Case cases[] = {
      {"sphere", bodies::sphere(0.5f, 24, 48), 4 / 3.0 * pi * 0.125, 0.02},
      {"icosphere", bodies::icosphere(2, 3), 4 / 3.0 * pi * 8, 0.02},
      {"cone", bodies::cone(1, 0.25f, 64), pi * 0.0625 / 3, 0.01},
      {"airship", bodies::ellipsoid(1, 0.25f, 0.25f, 24, 48), 4 / 3.0 * pi * 0.0625, 0.02},
      // NACA 00xx section area = 0.68494 t c^2 (closed trailing edge), times the span.
      {"wing", bodies::wing(1, 2, 0.12f, 60), 0.68494 * 0.12 * 2, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FacetModel& m = c.model;
    ASSERT_GT(m.facetCount(), 0);
    expectModelConsistent(m);
    std::map<std::pair<Key, Key>, int> edges;
    double volume = 0;
    for (const Facet& f : m.facets) {
      EXPECT_GT(dot(cross(subtract(f.v2, f.v1), subtract(f.v3, f.v1)), f.normal), 0);
      EXPECT_NEAR(length(f.normal), 1.0f, 1e-6f);
      ++edges[{key(f.v1), key(f.v2)}];
      ++edges[{key(f.v2), key(f.v3)}];
      ++edges[{key(f.v3), key(f.v1)}];
      volume += dot(f.v1, cross(f.v2, f.v3)) / 6.0;
    }
    // Every edge once in each direction: closed, and the winding agrees across it.
    for (const auto& [edge, count] : edges) {
      ASSERT_EQ(count, 1);
      ASSERT_EQ(edges.count({edge.second, edge.first}), 1u);
    }
    EXPECT_NEAR(volume, c.volume, c.tolerance * c.volume);
  }
}

}  // namespace
}  // namespace zpr::testing
