// Facet models built in memory for the mesh and file tests and benchmarks:
// a subdivided axis-aligned cube and a flat plate, in grid units with outward
// unit normals, centroids and areas filled in as the loader would (spheres come
// from the sample bodies).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/types.h"
#include "support/facets.h"

namespace zpr::fixtures {

using testing::addFacet;

// Axis-aligned cube of edge `edge` centred on the origin; every face is split
// into `divisions` x `divisions` squares of two triangles each.
inline FacetModel cube(float edge, int divisions) {
  FacetModel m;
  const float h = edge / 2, step = edge / float(divisions);
  // For each face: the fixed axis, its side, and the two in-plane axes ordered so
  // that u x v points outwards.
  struct Face {
    int axis, u, v;
    float side;
  };
  const Face faces[] = {{0, 1, 2, +1}, {0, 2, 1, -1}, {1, 2, 0, +1}, {1, 0, 2, -1}, {2, 0, 1, +1}, {2, 1, 0, -1}};
  for (const Face& f : faces) {
    auto point = [&](int a, int b) {
      std::array<float, 3> p{};
      p[f.axis] = f.side * h;
      p[f.u] = -h + step * float(a);
      p[f.v] = -h + step * float(b);
      return Vector3f{p[0], p[1], p[2]};
    };
    for (int a = 0; a < divisions; ++a)
      for (int b = 0; b < divisions; ++b) {
        addFacet(m, point(a, b), point(a + 1, b), point(a + 1, b + 1));
        addFacet(m, point(a, b), point(a + 1, b + 1), point(a, b + 1));
      }
  }
  return m;
}

// A square plate of edge `edge` in the plane z = 0, facing up, as two triangles.
inline FacetModel plate(float edge) {
  FacetModel m;
  const float h = edge / 2;
  addFacet(m, {-h, -h, 0}, {h, -h, 0}, {h, h, 0});
  addFacet(m, {-h, -h, 0}, {h, h, 0}, {-h, h, 0});
  return m;
}

// The model moved by `offset` (vertices and centroids).
inline FacetModel translated(FacetModel m, Vector3f offset) {
  auto move = [&](Vector3f& v) {
    v.x += offset.x;
    v.y += offset.y;
    v.z += offset.z;
  };
  for (Facet& f : m.facets) {
    move(f.v1);
    move(f.v2);
    move(f.v3);
  }
  for (Vector3f& c : m.centroids) move(c);
  return m;
}

}  // namespace zpr::fixtures
