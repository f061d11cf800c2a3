// Bodies built in memory for the run tests and the refresh benchmark: facets
// with their normals, centroids and areas.
#pragma once

#include <cmath>
#include <vector>

#include "common/grid.h"
#include "core/session.h"
#include "core/types.h"
#include "support/facets.h"

namespace zpr::testing {

// Axis-aligned cube of edge `side` centred at `centre`, two facets per face,
// outward normals.
inline FacetModel Cube(Vector3f centre, float side) {
  FacetModel m;
  const float h = side / 2;
  auto p = [&](int sx, int sy, int sz) { return Vector3f{centre.x + sx * h, centre.y + sy * h, centre.z + sz * h}; };
  // Each face: four corners counter-clockwise seen from outside.
  const int faces[6][4][3] = {
      {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},      {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
      {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},      {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},      {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
  };
  for (const auto& f : faces) {
    const Vector3f a = p(f[0][0], f[0][1], f[0][2]), b = p(f[1][0], f[1][1], f[1][2]), c = p(f[2][0], f[2][1], f[2][2]),
                   d = p(f[3][0], f[3][1], f[3][2]);
    addFacet(m, a, b, c);
    addFacet(m, a, c, d);
  }
  return m;
}

// Unit sphere octahedron refined `levels` times (each facet split into four, new
// vertices pushed onto the sphere), scaled by `radius` and moved to `centre`.
inline FacetModel Sphere(Vector3f centre, float radius, int levels) {
  struct Tri {
    Vector3f a, b, c;
  };
  auto unit = [](Vector3f v) {
    const double l = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return Vector3f{float(v.x / l), float(v.y / l), float(v.z / l)};
  };
  auto mid = [&](Vector3f a, Vector3f b) { return unit({(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}); };
  const Vector3f px{1, 0, 0}, nx{-1, 0, 0}, py{0, 1, 0}, ny{0, -1, 0}, pz{0, 0, 1}, nz{0, 0, -1};
  std::vector<Tri> tris = {{px, py, pz}, {py, nx, pz}, {nx, ny, pz}, {ny, px, pz},
                           {py, px, nz}, {nx, py, nz}, {ny, nx, nz}, {px, ny, nz}};
  for (int l = 0; l < levels; ++l) {
    std::vector<Tri> next;
    next.reserve(tris.size() * 4);
    for (const Tri& t : tris) {
      const Vector3f ab = mid(t.a, t.b), bc = mid(t.b, t.c), ca = mid(t.c, t.a);
      next.push_back({t.a, ab, ca});
      next.push_back({ab, t.b, bc});
      next.push_back({ca, bc, t.c});
      next.push_back({ab, bc, ca});
    }
    tris.swap(next);
  }
  FacetModel m;
  m.facets.reserve(tris.size());
  m.centroids.reserve(tris.size());
  m.areas.reserve(tris.size());
  m.facetColors.reserve(tris.size());
  auto place = [&](Vector3f v) {
    return Vector3f{centre.x + radius * v.x, centre.y + radius * v.y, centre.z + radius * v.z};
  };
  for (const Tri& t : tris) addFacet(m, place(t.a), place(t.b), place(t.c));
  return m;
}

// Latitude-longitude sphere of `rings` bands and `segments` sectors, the polar
// bands as single triangles: 2 x segments x (rings - 1) facets.
inline FacetModel UvSphere(Vector3f centre, float radius, int rings, int segments) {
  FacetModel m;
  const std::size_t n = 2 * std::size_t(segments) * std::size_t(rings - 1);
  m.facets.reserve(n);
  m.centroids.reserve(n);
  m.areas.reserve(n);
  m.facetColors.reserve(n);
  auto point = [&](int ring, int seg) {
    const double theta = M_PI * ring / rings, phi = 2 * M_PI * seg / segments;
    return Vector3f{float(centre.x + radius * std::sin(theta) * std::cos(phi)),
                    float(centre.y + radius * std::sin(theta) * std::sin(phi)),
                    float(centre.z + radius * std::cos(theta))};
  };
  for (int r = 0; r < rings; ++r) {
    for (int g = 0; g < segments; ++g) {
      const Vector3f a = point(r, g), b = point(r + 1, g), c = point(r + 1, g + 1), d = point(r, g + 1);
      if (r != rings - 1) addFacet(m, a, b, c);
      if (r != 0) addFacet(m, a, c, d);
    }
  }
  return m;
}

// Marks the fine cells of a sphere in the cell geometry: cells whose centre lies
// within half a cell of the surface are walls with the outward radial normal,
// cells inside are solid, all others flow cells.
inline void MarkSphereCells(Session& s, Vector3f centre, float radius) {
  float* g = s.arrays.cellGeometry.get();
  for (int x = 0; x < grid::kCells; ++x)
    for (int y = 0; y < grid::kCells; ++y)
      for (int z = 0; z < grid::kCells; ++z) {
        const double dx = x - 125 - centre.x, dy = y - 125 - centre.y, dz = z - 125 - centre.z;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        float* cell = g + grid::geometryIndex(x, y, z);
        cell[1] = cell[2] = cell[3] = 0;
        if (r < radius - 0.5) {
          cell[0] = grid::kSolidFlag;
        } else if (r < radius + 0.5) {
          cell[0] = grid::kWallFlag;
          cell[1] = float(dx / r);
          cell[2] = float(dy / r);
          cell[3] = float(dz / r);
        } else {
          cell[0] = grid::kFlowFlag;
        }
      }
}

}  // namespace zpr::testing
