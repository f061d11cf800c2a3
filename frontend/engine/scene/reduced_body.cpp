// The reduced body drawn while the camera moves. Simplification and welding
// are meshoptimizer's.
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>

#include "scene/scene.h"

namespace zpr::scene {
namespace {

// The model's vertices welded: equal positions (bit for bit) become one vertex.
struct Welded {
  std::vector<Vector3f> vertices;
  std::vector<std::uint32_t> indices;  // three per facet, in facet order
};

Welded weld(const std::vector<Vector3f>& corners) {
  Welded w;
  std::vector<std::uint32_t> remap(corners.size());
  const std::size_t unique =
      meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(), corners.data(), corners.size(), sizeof(Vector3f));
  w.vertices.resize(unique);
  meshopt_remapVertexBuffer(w.vertices.data(), corners.data(), corners.size(), sizeof(Vector3f), remap.data());
  w.indices = std::move(remap);  // without an index buffer the remap table is the welded index buffer
  return w;
}

std::vector<Vector3f> cornersOf(const FacetModel& m) {
  std::vector<Vector3f> corners;
  corners.reserve(3 * m.facets.size());
  for (const Facet& f : m.facets) corners.insert(corners.end(), {f.v1, f.v2, f.v3});
  return corners;
}

// Twice the facet's area vector, in double so that slivers are not rounded to zero.
struct Area {
  double x, y, z;
  double length() const { return std::sqrt(x * x + y * y + z * z); }
};
Area areaVector(Vector3f a, Vector3f b, Vector3f c) {
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

// Reduces `indices` to at most `budget` facets: first keeping the shape's
// topology, then, where seams or open edges stop that short, by merging
// vertices on a grid regardless of topology.
std::vector<std::uint32_t> simplify(const Welded& w, std::size_t budget) {
  constexpr float kAnyError = 1.0f;  // the facet budget decides, not the error
  const std::size_t target = 3 * budget;
  std::vector<std::uint32_t> out(w.indices.size());
  const float* positions = &w.vertices.front().x;
  std::size_t n = meshopt_simplify(out.data(), w.indices.data(), w.indices.size(), positions, w.vertices.size(),
                                   sizeof(Vector3f), target, kAnyError, 0, nullptr);
  for (std::size_t goal = target; n > target && goal >= 3; goal = goal * 3 / 4) {
    std::vector<std::uint32_t> again(n);
    n = meshopt_simplifySloppy(again.data(), out.data(), n, positions, w.vertices.size(), sizeof(Vector3f),
                               goal / 3 * 3, kAnyError, nullptr);
    std::copy_n(again.begin(), n, out.begin());
  }
  out.resize(n);
  return out;
}

}  // namespace

ReducedBody ReduceBody(const FacetModel& m, std::size_t budget) {
  ReducedBody body;
  if (m.facets.empty()) return body;
  const Welded w = weld(cornersOf(m));
  body.reduced = m.facets.size() > budget;
  const std::vector<std::uint32_t> kept = body.reduced ? simplify(w, budget) : w.indices;

  // Each welded vertex remembers the first facet that uses it: a reduced facet
  // shows the colour of the facet at its first corner.
  std::vector<std::uint32_t> firstFacet(w.vertices.size(), 0);
  std::vector<bool> seen(w.vertices.size(), false);
  for (std::size_t i = 0; i < w.indices.size(); ++i)
    if (!seen[w.indices[i]]) {
      seen[w.indices[i]] = true;
      firstFacet[w.indices[i]] = static_cast<std::uint32_t>(i / 3);
    }

  // Keep facets with an area, their corners renumbered densely.
  std::vector<std::uint32_t> newIndex(w.vertices.size(), UINT32_MAX);
  for (std::size_t t = 0; t + 2 < kept.size(); t += 3) {
    const std::uint32_t corner[3] = {kept[t], kept[t + 1], kept[t + 2]};
    const Area area = areaVector(w.vertices[corner[0]], w.vertices[corner[1]], w.vertices[corner[2]]);
    const double length = area.length();
    if (!(length > 0)) continue;
    for (std::uint32_t c : corner) {
      if (newIndex[c] == UINT32_MAX) {
        newIndex[c] = static_cast<std::uint32_t>(body.vertices.size());
        body.vertices.push_back(w.vertices[c]);
      }
      body.indices.push_back(newIndex[c]);
    }
    body.normals.push_back({float(area.x / length), float(area.y / length), float(area.z / length)});
    body.sourceFacets.push_back(firstFacet[corner[0]]);
  }
  return body;
}

}  // namespace zpr::scene
