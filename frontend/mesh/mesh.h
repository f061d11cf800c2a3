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
MeshReport createMesh(Session& s, Ui& ui);
// Edit, Create Mesh.
void CmdCreateMesh(Session& s, Ui& ui);

}  // namespace zpr
