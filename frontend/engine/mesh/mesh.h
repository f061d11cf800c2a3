// The cut-cell mesh: CellGeometry from the facet model.
#pragma once

#include <string>

#include "core/session.h"

namespace zpr {

struct MeshReport {
  double surfaceArea = 0;  // gu^2
  int solidCells = 0;      // interior cells left 0.0
  int skippedFacets = 0;   // centroids outside 0..251
  int wallCells = 0;       // cells a facet's centroid lies in
};

// The solid volume of a mesh as the log gives it, in cells: the solid cells
// times 1.035.
double MeshSolidVolume(const MeshReport& report);
// The warning when the mesh's solid volume and the volume the facets enclose
// (gu^3) differ by more than the wall cells can hold: the flood fill reached
// inside, or left solid what is flow. Empty when they agree.
std::string MeshVolumeWarning(const MeshReport& report, double enclosedVolume, double metresPerUnit);

// Builds CellGeometry from the model (allocating the flow arrays on first use).
// Facets whose centroid lies outside cells 0..251 are left out and counted.
MeshReport buildMesh(Session& s);
// The fine cell index of a model coordinate (grid units): c + 125 formed in single
// precision and rounded to the nearest integer, halves to even; -1 outside 0..251.
int fineCellOf(float coordinate);

}  // namespace zpr
