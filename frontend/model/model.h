// Facet model operations, vector helpers, STL files, transforms and refinement.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/session.h"
#include "core/ui.h"

namespace zpr {

// Vector helpers.
Vector3f add(Vector3f a, Vector3f b);
Vector3f subtract(Vector3f a, Vector3f b);
Vector3f scale(Vector3f a, float s);
Vector3f midpoint(Vector3f a, Vector3f b);
float dot(Vector3f a, Vector3f b);
Vector3f cross(Vector3f a, Vector3f b);
float length(Vector3f a);
Vector3f unitVector(Vector3f a);
Vector3d addMixed(Vector3d d, Vector3f a);
Vector3d scaleDouble(Vector3d d, double s);
Vector3d zeroDouble();
double dotRow(const std::array<double, 3>& row, Vector3f a);
void colorToRGB(std::uint32_t packed, int& red, int& green, int& blue);
Vector3f paletteColor(const ColorTable& table, int level, int clip);

// Model operations.
void clearModel(Session& s, Ui& ui);
void normalizeLoadedModel(Session& s);
void scaleModel(FacetModel& m, float s);
void updateBounds(ModelValues& mv, Vector3f v);
void updateBounds(Vector3f& boundsMin, Vector3f& boundsMax, Vector3f v);
void computeDimensions(ModelValues& mv);
void resetViewAndGrid(Session& s);
Vector3f facetCentroid(const Facet& f);
// Sizes the other three arrays to the facets (new colours zero) and computes
// every centroid and area from the vertices.
void completeFacets(FacetModel& m);
float facetArea(const Facet& f);

// STL files. The readers fill the (cleared) model and run the load epilogue.
bool readAsciiStl(Session& s, Ui& ui, const std::string& path);
bool readBinaryStl(Session& s, Ui& ui, const std::string& path);
bool writeAsciiStl(Session& s, Ui& ui, const std::string& path);
bool writeBinaryStl(Session& s, Ui& ui, const std::string& path);

// Transforms.
void invertNormals(FacetModel& m);
void invertFacets(FacetModel& m);
void changeAxes(Session& s, int index);  // 1..3, 5..7
void rotateModel(Session& s);
void groundModel(Session& s, Ui& ui);
void refineSurface(Session& s, Ui& ui, float multiplier);
// One pass of the refinement: every facet among the first n with an edge longer
// than `limit` is split once, the new facets appended after them.
struct RefinePass {
  std::size_t counted = 0;   // facets with an edge longer than the limit
  std::size_t splits = 0;    // of those, split at an edge
  std::size_t failures = 0;  // of those, not splittable (an edge is not a number)
};
RefinePass refinePass(FacetModel& m, float limit);

// Menu commands of the File and Edit menus that act on the model.
void CmdLoadModel(Session& s, Ui& ui, bool binary);
void CmdSaveModel(Session& s, Ui& ui, bool binary);
void CmdInvertNormals(Session& s, Ui& ui);
void CmdInvertFacets(Session& s, Ui& ui);
void CmdChangeAxes(Session& s, Ui& ui, int index);
void CmdChangeAngles(Session& s, Ui& ui);
void CmdGroundModel(Session& s, Ui& ui);
void CmdChangeColor(Session& s, Ui& ui);
void CmdDefaultColor(Session& s, Ui& ui);
void CmdRefineSurface(Session& s, Ui& ui);

}  // namespace zpr
