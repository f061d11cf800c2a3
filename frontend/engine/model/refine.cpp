// Refine Surface: split facets at the midpoint of their longest edge until no
// edge is longer than the limit, so that no facet is larger than a cell.
#include <cstdint>
#include <vector>

#include "model/model.h"

namespace zpr {
namespace {

struct Edges {
  float a, b, c;  // |v2 - v3|, |v1 - v3|, |v1 - v2|
};

Edges edgesOf(const Facet& f) {
  return {length(subtract(f.v2, f.v3)), length(subtract(f.v1, f.v3)), length(subtract(f.v1, f.v2))};
}

bool tooLong(const Edges& e, float limit) { return e.a > limit || e.b > limit || e.c > limit; }

}  // namespace

RefinePass refinePass(FacetModel& m, float limit, std::vector<std::uint32_t>* candidates) {
  RefinePass pass;
  const std::size_t n = m.facets.size();
  // The facets to split, in index order. A facet whose edges are all within the
  // limit stays so, so only the candidates (when given) need to be measured.
  std::vector<std::uint32_t> split;
  auto consider = [&](std::size_t j) {
    if (tooLong(edgesOf(m.facets[j]), limit)) split.push_back(static_cast<std::uint32_t>(j));
  };
  if (candidates) {
    for (std::uint32_t j : *candidates) consider(j);
  } else {
    for (std::size_t j = 0; j < n; ++j) consider(j);
  }
  pass.counted = split.size();
  if (pass.counted == 0) {
    if (candidates) candidates->clear();
    return pass;
  }

  growModel(m, n + pass.counted);  // once per pass, no spare room

  std::size_t next = n;
  for (std::uint32_t j : split) {
    Facet& f = m.facets[j];
    const Edges e = edgesOf(f);
    Facet& g = m.facets[next];
    g.normal = f.normal;
    // The longest edge is split; on ties v1-v2 goes before v1-v3, v1-v3 before v2-v3.
    if (e.a > e.b && e.a > e.c) {
      Vector3f mid = midpoint(f.v2, f.v3);
      g.v1 = f.v1, g.v2 = mid, g.v3 = f.v3;
      f.v3 = mid;
      ++pass.splits;
    } else if (e.b >= e.a && e.b > e.c) {
      Vector3f mid = midpoint(f.v1, f.v3);
      g.v1 = mid, g.v2 = f.v2, g.v3 = f.v3;
      f.v3 = mid;
      ++pass.splits;
    } else if (e.c >= e.a && e.c >= e.b) {
      Vector3f mid = midpoint(f.v1, f.v2);
      g.v1 = mid, g.v2 = f.v2, g.v3 = f.v3;
      f.v2 = mid;
      ++pass.splits;
    } else {
      ++pass.failures;  // an edge is not a number: the new facet keeps zero vertices
    }
    m.centroids[j] = facetCentroid(f);
    m.areas[j] = facetArea(f);
    m.centroids[next] = facetCentroid(g);
    m.areas[next] = facetArea(g);
    ++next;
  }
  if (candidates) {
    // Next pass: the facets just split and the new ones, still in index order.
    for (std::size_t k = n; k < next; ++k) split.push_back(static_cast<std::uint32_t>(k));
    candidates->swap(split);
  }
  return pass;
}

void refineModel(FacetModel& m, float limit, const std::function<void()>& failedPass) {
  std::vector<std::uint32_t> candidates(m.facets.size());
  for (std::size_t j = 0; j < candidates.size(); ++j) candidates[j] = static_cast<std::uint32_t>(j);
  for (;;) {
    RefinePass pass = refinePass(m, limit, &candidates);
    if (pass.counted == 0) return;
    if (pass.failures > 0) {
      if (failedPass) failedPass();
      // Such a facet is counted again in every pass: once a pass splits nothing
      // else, further passes would only add empty facets for ever.
      if (pass.splits == 0) return;
    }
  }
}

}  // namespace zpr
