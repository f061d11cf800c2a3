// Facet outlines chained into line strips. Welding is meshoptimizer's.
#include <meshoptimizer.h>

#include <algorithm>

#include "scene/scene.h"

namespace zpr::scene {

LineStrips ChainLoopEdges(const std::vector<LineLoop>& loops) {
  LineStrips strips;
  if (loops.empty()) return strips;
  const std::size_t corners = 3 * loops.size();
  std::vector<Vector3f> positions;
  positions.reserve(corners);
  for (const LineLoop& l : loops) positions.insert(positions.end(), {l.v1, l.v2, l.v3});
  // Corners at the same position (bit for bit) become one vertex.
  std::vector<std::uint32_t> id(corners);
  const std::size_t vertices =
      meshopt_generateVertexRemap(id.data(), nullptr, corners, positions.data(), corners, sizeof(Vector3f));
  std::vector<Vector3f> at(vertices);
  meshopt_remapVertexBuffer(at.data(), positions.data(), corners, sizeof(Vector3f), id.data());
  positions = {};

  // The directed edges v1->v2, v2->v3, v3->v1 of every loop, grouped by their
  // start. Each loop adds one edge into and one out of each of its corners, so
  // every vertex has as many edges in as out: each connected part of the graph
  // has a closed walk that takes each of its edges once (Hierholzer).
  std::vector<std::uint32_t> first(vertices + 1, 0);
  for (std::size_t c = 0; c < corners; ++c) ++first[id[c] + 1];
  for (std::size_t v = 0; v < vertices; ++v) first[v + 1] += first[v];
  std::vector<std::uint32_t> next(first.begin(), first.end() - 1);  // the next unused edge of each vertex
  std::vector<std::uint32_t> target(corners);
  {
    std::vector<std::uint32_t> fill = next;
    for (std::size_t c = 0; c < corners; ++c) {
      const std::size_t to = c % 3 == 2 ? c - 2 : c + 1;
      target[fill[id[c]]++] = id[to];
    }
  }

  strips.points.reserve(corners + corners / 8);
  std::vector<std::uint32_t> stack, walk;
  for (std::uint32_t start = 0; start < vertices; ++start) {
    if (next[start] == first[start + 1]) continue;
    stack.assign(1, start);
    walk.clear();
    while (!stack.empty()) {
      const std::uint32_t v = stack.back();
      if (next[v] < first[v + 1]) {
        stack.push_back(target[next[v]++]);
      } else {
        walk.push_back(v);
        stack.pop_back();
      }
    }
    // The walk comes out backwards: reversed, every edge runs the way its loop does.
    for (auto v = walk.rbegin(); v != walk.rend(); ++v) strips.points.push_back(at[*v]);
    strips.ends.push_back(static_cast<std::uint32_t>(strips.points.size()));
  }
  return strips;
}

}  // namespace zpr::scene
