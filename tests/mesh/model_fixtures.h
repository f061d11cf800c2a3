// Facet models built in memory for the mesh and file tests and benchmarks:
// a subdivided axis-aligned cube, a flat plate and an icosphere, in grid units
// with outward unit normals, centroids and areas filled in as the loader would.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/types.h"

namespace zpr::fixtures {

inline Vector3f sub(Vector3f a, Vector3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3f crossOf(Vector3f a, Vector3f b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Appends the triangle a, b, c (counter-clockwise seen from outside).
inline void addTriangle(FacetModel& m, Vector3f a, Vector3f b, Vector3f c) {
  const Vector3f n = crossOf(sub(b, a), sub(c, a));
  const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
  Facet f;
  f.v1 = a;
  f.v2 = b;
  f.v3 = c;
  if (len > 0) f.normal = {float(n.x / len), float(n.y / len), float(n.z / len)};
  m.facets.push_back(f);
  m.centroids.push_back({(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f});
  m.facetColors.push_back({});
  m.areas.push_back(float(0.5 * len));
}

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
        addTriangle(m, point(a, b), point(a + 1, b), point(a + 1, b + 1));
        addTriangle(m, point(a, b), point(a + 1, b + 1), point(a, b + 1));
      }
  }
  return m;
}

// A square plate of edge `edge` in the plane z = 0, facing up, as two triangles.
inline FacetModel plate(float edge) {
  FacetModel m;
  const float h = edge / 2;
  addTriangle(m, {-h, -h, 0}, {h, -h, 0}, {h, h, 0});
  addTriangle(m, {-h, -h, 0}, {h, h, 0}, {-h, h, 0});
  return m;
}

// Icosphere of `radius` about `centre`: the icosahedron with every triangle split
// in four `levels` times, vertices pushed onto the sphere (20 * 4^levels facets).
inline FacetModel icosphere(float radius, int levels, Vector3f centre = {}) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<std::array<double, 3>> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                          {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<std::array<int, 3>> tri = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                         {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                         {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                         {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  auto project = [](std::array<double, 3> p) {
    const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return std::array<double, 3>{p[0] / l, p[1] / l, p[2] / l};
  };
  for (auto& p : v) p = project(p);
  for (int level = 0; level < levels; ++level) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      const auto key = std::minmax(a, b);
      const auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      v.push_back(project({(v[a][0] + v[b][0]) / 2, (v[a][1] + v[b][1]) / 2, (v[a][2] + v[b][2]) / 2}));
      return middle[key] = int(v.size()) - 1;
    };
    std::vector<std::array<int, 3>> next;
    next.reserve(tri.size() * 4);
    for (const auto& f : tri) {
      const int a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
      next.push_back({f[0], a, c});
      next.push_back({f[1], b, a});
      next.push_back({f[2], c, b});
      next.push_back({a, b, c});
    }
    tri = std::move(next);
  }
  FacetModel m;
  m.facets.reserve(tri.size());
  m.centroids.reserve(tri.size());
  m.facetColors.reserve(tri.size());
  m.areas.reserve(tri.size());
  auto at = [&](int i) {
    return Vector3f{float(v[i][0] * radius) + centre.x, float(v[i][1] * radius) + centre.y,
                    float(v[i][2] * radius) + centre.z};
  };
  for (const auto& f : tri) addTriangle(m, at(f[0]), at(f[1]), at(f[2]));
  return m;
}

}  // namespace zpr::fixtures
