// The cut-cell mesh: CellGeometry from the facet model.
#pragma once

#include "core/session.h"

namespace zpr {

struct MeshReport {
  double surfaceArea = 0;  // gu^2
  int solidCells = 0;      // interior cells left 0.0
  int skippedFacets = 0;   // centroids outside 0..251
};

// Builds CellGeometry from the model (allocating the flow arrays on first use).
// Facets whose centroid lies outside cells 0..251 are left out and counted.
MeshReport buildMesh(Session& s);
// The fine cell index of a model coordinate (grid units): c + 125 formed in single
// precision and rounded to the nearest integer, halves to even; -1 outside 0..251.
int fineCellOf(float coordinate);

}  // namespace zpr
