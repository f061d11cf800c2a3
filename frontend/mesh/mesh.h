// The cut-cell mesh: CellGeometry from the facet model.
#pragma once

#include "core/session.h"
#include "core/ui.h"

namespace zpr {

struct MeshReport {
  double surfaceArea = 0;  // gu^2
  int solidCells = 0;      // interior cells left 0.0
  int skippedFacets = 0;   // centroids outside 0..251
};

// Builds CellGeometry from the model, logs the area and volume, warns about an open surface.
// Facets whose centroid lies outside cells 0..251 are left out and counted (one log line).
MeshReport createMesh(Session& s, Ui& ui);
// The fine cell index of a model coordinate (grid units): c + 125 formed in single
// precision and rounded to the nearest integer, halves to even; -1 outside 0..251.
int fineCellOf(float coordinate);
// Edit, Create Mesh.
void CmdCreateMesh(Session& s, Ui& ui);

}  // namespace zpr
