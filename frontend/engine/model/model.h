// Facet model operations, vector helpers, STL files, transforms and refinement.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"

namespace zpr {

// Vector helpers (inline: the geometry loops call them per vertex).
inline Vector3f add(Vector3f a, Vector3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3f subtract(Vector3f a, Vector3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3f scale(Vector3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3f midpoint(Vector3f a, Vector3f b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}
inline float dot(Vector3f a, Vector3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f cross(Vector3f a, Vector3f b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vector3f a) { return std::sqrt(dot(a, a)); }
// a / length(a), or (0, 0, 0) for the zero vector.
Vector3f unitVector(Vector3f a);
inline Vector3d addMixed(Vector3d d, Vector3f a) { return {d.x + a.x, d.y + a.y, d.z + a.z}; }
inline Vector3d scaleDouble(Vector3d d, double s) { return {d.x * s, d.y * s, d.z * s}; }
inline Vector3d zeroDouble() { return {}; }
double dotRow(const std::array<double, 3>& row, Vector3f a);
void colorToRGB(std::uint32_t packed, int& red, int& green, int& blue);
Vector3f paletteColor(const ColorTable& table, int level, int clip);

// Model operations.
// Empties the model and its values (the view and run values stay).
void clearModel(Session& s);
void normalizeLoadedModel(Session& s);
void scaleModel(FacetModel& m, float s);
void updateBounds(ModelValues& mv, Vector3f v);
void updateBounds(Vector3f& boundsMin, Vector3f& boundsMax, Vector3f v);
void computeDimensions(ModelValues& mv);
void resetViewAndGrid(Session& s);
// The pictorial start view at `zoom`.
void resetCamera(Camera& c, float zoom);
inline Vector3f facetCentroid(const Facet& f) {
  return {(f.v1.x + f.v2.x + f.v3.x) / 3.0f, (f.v1.y + f.v2.y + f.v3.y) / 3.0f, (f.v1.z + f.v2.z + f.v3.z) / 3.0f};
}
// Grows (or shrinks) the four arrays to n elements, new ones zero, without
// spare room when they must reallocate.
void growModel(FacetModel& m, std::size_t n);
// Sizes the other three arrays to the facets (new colours zero) and computes
// every centroid and area from the vertices.
void completeFacets(FacetModel& m);
// Half the length of (v2 - v1) x (v3 - v1).
inline float facetArea(const Facet& f) { return 0.5f * length(cross(subtract(f.v2, f.v1), subtract(f.v3, f.v1))); }


// Transforms.
void invertNormals(FacetModel& m);
void invertFacets(FacetModel& m);
// The changes of the Change Axes submenu; the values are its item numbers (item 4
// is its separator).
enum class AxisChange : int { FlipXY = 1, FlipYZ = 2, FlipZX = 3, InvertX = 5, InvertY = 6, InvertZ = 7 };
inline constexpr std::array<AxisChange, 6> kAxisChanges{AxisChange::FlipXY,  AxisChange::FlipYZ,
                                                        AxisChange::FlipZX,  AxisChange::InvertX,
                                                        AxisChange::InvertY, AxisChange::InvertZ};
// The change's name in scripts: "xy", "yz", "zx", "-x", "-y" or "-z".
const char* AxisChangeName(AxisChange change);
// The change of a name as AxisChangeName writes it; nothing for another text.
std::optional<AxisChange> AxisChangeFromName(std::string_view name);
// Swaps two axes or mirrors one, of the model and of its bounds; the facets'
// winding is reversed, so that a mirrored model still faces outwards.
void changeAxes(Session& s, AxisChange change);
void rotateModel(Session& s);
// One pass of the refinement: every facet among the first n with an edge longer
// than `limit` is split once, the new facets appended after them. With
// `candidates`, only those facets (ascending indices) are measured, and they are
// replaced by the candidates of the next pass.
struct RefinePass {
  std::size_t counted = 0;   // facets with an edge longer than the limit
  std::size_t splits = 0;    // of those, split at an edge
  std::size_t failures = 0;  // of those, not splittable (an edge is not a number)
};
RefinePass refinePass(FacetModel& m, float limit, std::vector<std::uint32_t>* candidates = nullptr);
// Passes until no facet has an edge longer than `limit`. `failedPass` is called
// after each pass that met a facet it could not split; the refinement gives up
// when such a pass split nothing else.
void refineModel(FacetModel& m, float limit, const std::function<void()>& failedPass = {});

// Ground Model: moves the model down onto the tunnel floor, sets the ground
// switch and the ground plane's values. Returns the shift along z in grid units,
// or nothing (and no change) without a sized model.
std::optional<float> lowerToFloor(Session& s);


}  // namespace zpr
