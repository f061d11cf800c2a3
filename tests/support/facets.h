// Facets built in memory with their normal, centroid and area, as a reader leaves them.
#pragma once

#include <cmath>

#include "core/types.h"

namespace zpr::testing {

// Appends the triangle a, b, c (counter-clockwise seen from outside); the normal
// is the unit cross product, taken in double precision (zero for a degenerate facet).
inline void addFacet(FacetModel& m, Vector3f a, Vector3f b, Vector3f c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  Facet f;
  if (len > 0) f.normal = {float(nx / len), float(ny / len), float(nz / len)};
  f.v1 = a;
  f.v2 = b;
  f.v3 = c;
  m.facets.push_back(f);
  m.centroids.push_back({(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f});
  m.facetColors.push_back({});
  m.areas.push_back(float(0.5 * len));
}

}  // namespace zpr::testing
