// Plain value types and the model record shared by every front-end module.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zpr {

// Position, direction or RGB colour, single precision.
struct Vector3f {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3f&, const Vector3f&) = default;
};

// Accumulator for long sums (forces, moments).
struct Vector3d {
  double x = 0, y = 0, z = 0;
};

// One triangle: unit (or zero) normal and three vertices in grid units; the
// vertex order defines the winding. Twelve floats, no padding (stored as is in files).
struct Facet {
  Vector3f normal, v1, v2, v3;
  friend bool operator==(const Facet&, const Facet&) = default;
};
static_assert(sizeof(Facet) == 48);

// The body as a triangulated surface in grid units. The four arrays always have
// the same length, facetCount(); the members are in the order setup files store them.
struct FacetModel {
  std::vector<Facet> facets;
  std::vector<Vector3f> centroids;    // mean of each facet's vertices
  std::vector<Vector3f> facetColors;  // flow colours 0..1, painted by the flow colouring
  std::vector<float> areas;           // facet areas in grid units squared
  int red = 155, green = 155, blue = 255;

  int facetCount() const { return static_cast<int>(facets.size()); }
  // Grows or shrinks all four arrays to n elements; new elements are zero.
  void resize(std::size_t n) {
    facets.resize(n);
    centroids.resize(n);
    facetColors.resize(n);
    areas.resize(n);
  }
  friend bool operator==(const FacetModel&, const FacetModel&) = default;
};

// The model-level values that travel with the body.
struct ModelValues {
  Vector3f boundsMin{3.0e33f, 3.0e33f, 3.0e33f};
  Vector3f boundsMax{-3.0e33f, -3.0e33f, -3.0e33f};
  float modelLength = 0, modelWidth = 0, modelHeight = 0;  // file units after reading, metres after sizing
  float modelDiameter = 1;  // metres spanned by the 240 gu bounding sphere
  float gridSpacing = 1.0f / 9.6f;  // metres, modelDiameter / 9.6 (25 gu)
  Vector3f modelOffset;             // gu, translation applied by Ground Model
  float opacity = 1;                // 1 opaque .. 0 transparent
  int groundedFlag = 0;             // the solver's ground switch
  std::array<int, 3> attitudeAngles{0, 0, 0};  // roll, pitch, yaw, whole degrees
  int groundLayer = 0;              // 0, or 100 after grounding
  float viewDistanceAddend = 0;     // 0, or 100 after grounding
  bool groundPlaneShown = false;
  float unitStep = 1;
};

}  // namespace zpr
