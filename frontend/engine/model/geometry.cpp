// Vector helpers and the operations every user of the facet model shares.
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/arrays.h"
#include "model/model.h"

namespace zpr {

// Supplies the vector and colour helpers and the steps that take a facet model from loaded
// vertices to the scaled, centred form. completeFacets derives centroids and areas from the
// vertices, while updateBounds widens a box that clearModel leaves inverted. normalizeLoadedModel
// needs both results: it centres the facets on the box, scales them to a diameter of 240 and
// resets the view. Facets, centroids and areas share one index, so their arrays must stay equally
// long.
Vector3f unitVector(Vector3f a) {
  const float d = dot(a, a);
  if (d >= std::numeric_limits<float>::min() && d <= std::numeric_limits<float>::max()) {
    const float l = std::sqrt(d);
    return {a.x / l, a.y / l, a.z / l};
  }
  // The square of the length left single precision (tiny or huge components):
  // measure in double, so that such a vector still gives a unit vector.
  const bool finite = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
  // A zero vector comes back as zero rather than being divided by zero. With an infinite or NaN
  // component no direction exists, and NaN reaches the result.
  if (!finite || (a.x == 0 && a.y == 0 && a.z == 0)) {
    const float l = std::sqrt(d);
    if (l == 0) return {};
    return {a.x / l, a.y / l, a.z / l};
  }
  // For (3e-30, 4e-30, 0) the squares vanish in float, but double gives length 5e-30 and the
  // result (0.6, 0.8, 0).
  const double l = std::sqrt(static_cast<double>(a.x) * a.x + static_cast<double>(a.y) * a.y +
                             static_cast<double>(a.z) * a.z);
  return {static_cast<float>(a.x / l), static_cast<float>(a.y / l), static_cast<float>(a.z / l)};
}

double dotRow(const std::array<double, 3>& row, Vector3f a) { return row[0] * a.x + row[1] * a.y + row[2] * a.z; }

// Red sits in the lowest byte, so 155, 155, 255 is packed as 0xFF9B9B; bits above the third byte
// are ignored.
void colorToRGB(std::uint32_t packed, int& red, int& green, int& blue) {
  red = static_cast<int>(packed & 0xFFu);
  green = static_cast<int>((packed >> 8) & 0xFFu);
  blue = static_cast<int>((packed >> 16) & 0xFFu);
}

Vector3f paletteColor(const ColorTable& table, int level, int clip) {
  if ((level < -1 || level > 10) && clip != 0) return {};
  // Levels -1 to 10 map to entries 0 to 11. Without clipping, level 14 takes entry 11.
  int entry = std::clamp(level, -1, 10) + 1;
  return {table.red[entry] / 255.0f, table.green[entry] / 255.0f, table.blue[entry] / 255.0f};
}

void clearModel(Session& s) {
  ModelValues& mv = s.modelValues;
  mv.opacity = 1;
  // Inverted on purpose, so that the first vertex replaces both corners.
  mv.boundsMin = {3.0e33f, 3.0e33f, 3.0e33f};
  mv.boundsMax = {-3.0e33f, -3.0e33f, -3.0e33f};
  mv.modelOffset = {};
  mv.modelLength = mv.modelWidth = mv.modelHeight = 0;
  s.model = FacetModel{};  // releases the arrays, colour back to 155, 155, 255
  s.faultyEdges = {};
}

void normalizeLoadedModel(Session& s) {
  FacetModel& m = s.model;
  ModelValues& mv = s.modelValues;
  if (m.facetCount() <= 0) return;
  Vector3f centre = midpoint(mv.boundsMax, mv.boundsMin);
  float radius = 0;
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    Facet& f = m.facets[i];
    f.v1 = subtract(f.v1, centre);
    f.v2 = subtract(f.v2, centre);
    f.v3 = subtract(f.v3, centre);
    m.centroids[i] = subtract(m.centroids[i], centre);
    // The radius runs from the box centre to the farthest vertex: a cube of edge 2 gives about
    // 1.73, hence a scale factor near 69.3.
    radius = std::max({radius, length(f.v1), length(f.v2), length(f.v3)});
  }
  // The bounds are neither shifted nor scaled here, so the dimensions and diameter keep the file's
  // units while the facets change theirs.
  computeDimensions(mv);
  mv.modelDiameter = 2 * radius;
  // A model without extent (or one too large for single precision) cannot be
  // scaled; the loader refuses it after this step.
  if (radius > 0 && std::isfinite(radius)) scaleModel(m, 240.0f / (2 * radius));
  mv.modelOffset = {};
  mv.groundLayer = 0;
  resetViewAndGrid(s);
}

void scaleModel(FacetModel& m, float s) {
  for (Facet& f : m.facets) {
    f.v1 = scale(f.v1, s);
    f.v2 = scale(f.v2, s);
    f.v3 = scale(f.v3, s);
  }
  for (Vector3f& c : m.centroids) c = scale(c, s);
  // Areas grow with the square of the factor; normals keep their direction under a positive one.
  float s2 = s * s;
  for (float& a : m.areas) a *= s2;
}

void updateBounds(Vector3f& lo, Vector3f& hi, Vector3f v) {
  if (v.x < lo.x) lo.x = v.x;
  if (v.y < lo.y) lo.y = v.y;
  if (v.z < lo.z) lo.z = v.z;
  // Tested separately from the minimum, not as an else, because a first vertex must set both.
  if (v.x > hi.x) hi.x = v.x;
  if (v.y > hi.y) hi.y = v.y;
  if (v.z > hi.z) hi.z = v.z;
}

void updateBounds(ModelValues& mv, Vector3f v) { updateBounds(mv.boundsMin, mv.boundsMax, v); }

void computeDimensions(ModelValues& mv) {
  mv.modelLength = mv.boundsMax.x - mv.boundsMin.x;
  mv.modelWidth = mv.boundsMax.y - mv.boundsMin.y;
  mv.modelHeight = mv.boundsMax.z - mv.boundsMin.z;
}

void resetViewAndGrid(Session& s) {
  ModelValues& mv = s.modelValues;
  // Needs modelDiameter set beforehand; a diameter of 48 gives a spacing of 5, which is 25 units
  // of the scaled model.
  mv.gridSpacing = static_cast<float>(mv.modelDiameter / 9.6);
  mv.unitStep = 1;
  resetCamera(s.camera, 1.0f / (100 + mv.viewDistanceAddend));
  s.camera.lastMouseX = s.camera.lastMouseY = 0;
}

void resetCamera(Camera& c, float zoom) {
  c.rotationX = 0;
  c.rotationY = 30;
  c.rotationZ = -45;
  c.panHorizontal = c.panVertical = 0;
  c.zoom = zoom;
}

void growModel(FacetModel& m, std::size_t n) {
  arrays::growExactly(m.facets, n);
  arrays::growExactly(m.centroids, n);
  arrays::growExactly(m.facetColors, n);
  arrays::growExactly(m.areas, n);
}

void completeFacets(FacetModel& m) {
  arrays::fitExactly(m.facets);
  const std::size_t n = m.facets.size();
  // Sizes the parallel arrays before the loop writes to them by index. Colours are only sized
  // here, and normals must already be set.
  growModel(m, n);
  for (std::size_t i = 0; i < n; ++i) {
    m.centroids[i] = facetCentroid(m.facets[i]);
    m.areas[i] = facetArea(m.facets[i]);
  }
}

}  // namespace zpr
