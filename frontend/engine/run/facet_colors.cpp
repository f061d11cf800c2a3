// The facets' flow colours: part of a refresh's results, kept in test files.
#include "run/levels.h"
#include "run/run.h"

namespace zpr {

void ColorFacetsByFlow(Session& s) {
  const float* properties = s.arrays.fineProperties.get();
  const int p = s.display.shownProperty;
  if (!properties || !validProperty(p)) return;
  FacetModel& m = s.model;
  m.facetColors.resize(m.facets.size());
  const int clip = s.display.badCellsBlack ? 1 : 0;
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    const Vector3f centroid = i < m.centroids.size() ? m.centroids[i] : Vector3f{};
    std::optional<Vector3f> color;
    if (const auto cell = fineCell(centroid)) color = levelColor(s.colors, levelAt(properties, *cell, p), clip);
    m.facetColors[i] = color.value_or(Vector3f{});
  }
}

}  // namespace zpr
