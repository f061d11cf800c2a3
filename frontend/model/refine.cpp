// Refine Surface: split facets at the midpoint of their longest edge until no
// edge is longer than the limit, so that no facet is larger than a cell.
#include "core/app.h"
#include "core/format.h"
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

// Grows every array to exactly n elements: one allocation per pass, no spare room.
template <class T>
void growExactly(std::vector<T>& v, std::size_t n) {
  v.reserve(n);
  v.resize(n);
}

}  // namespace

void refineSurface(Session& s, Ui& ui, float multiplier) {
  FacetModel& m = s.model;
  const float limit = multiplier * s.modelValues.unitStep;
  for (;;) {
    const std::size_t n = m.facets.size();
    std::size_t count = 0;
    for (std::size_t j = 0; j < n; ++j)
      if (tooLong(edgesOf(m.facets[j]), limit)) ++count;
    if (count == 0) return;

    growExactly(m.facets, n + count);
    growExactly(m.centroids, n + count);
    growExactly(m.facetColors, n + count);
    growExactly(m.areas, n + count);

    std::size_t next = n, splits = 0, failures = 0;
    for (std::size_t j = 0; j < n; ++j) {
      Facet& f = m.facets[j];
      const Edges e = edgesOf(f);
      if (!tooLong(e, limit)) continue;
      Facet& g = m.facets[next];
      g.normal = f.normal;
      // The longest edge is split; on ties v1-v2 goes before v1-v3, v1-v3 before v2-v3.
      if (e.a > e.b && e.a > e.c) {
        Vector3f mid = midpoint(f.v2, f.v3);
        g.v1 = f.v1, g.v2 = mid, g.v3 = f.v3;
        f.v3 = mid;
        ++splits;
      } else if (e.b >= e.a && e.b > e.c) {
        Vector3f mid = midpoint(f.v1, f.v3);
        g.v1 = mid, g.v2 = f.v2, g.v3 = f.v3;
        f.v3 = mid;
        ++splits;
      } else if (e.c >= e.a && e.c >= e.b) {
        Vector3f mid = midpoint(f.v1, f.v2);
        g.v1 = mid, g.v2 = f.v2, g.v3 = f.v3;
        f.v2 = mid;
        ++splits;
      } else {
        ++failures;  // an edge is not a number: the new facet keeps zero vertices
      }
      m.centroids[j] = facetCentroid(f);
      m.areas[j] = facetArea(f);
      m.centroids[next] = facetCentroid(g);
      m.areas[next] = facetArea(g);
      ++next;
    }
    if (failures > 0) {
      WriteLog(s, ui, "Model refinement error!");
      // Such a facet would be counted again in every pass; without a real split
      // in this pass the refinement could never end.
      if (splits == 0) return;
    }
  }
}

void CmdRefineSurface(Session& s, Ui& ui) {
  ui.setBusy(true);
  SetUiState(s, ui, UiState::Refined);
  refineSurface(s, ui, 1);
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
  WriteLog(s, ui, "Refined model of " + fmt::integer(s.model.facetCount()) + " facets.");
  ui.setBusy(false);
}

}  // namespace zpr
