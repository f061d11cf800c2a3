// Model transforms of the Edit menu: normals, winding, axes, attitude, ground, colour.
#include <cmath>
#include <optional>
#include <utility>

#include "model/model.h"

namespace zpr {
namespace {

// Applies `op` to the normal, the three vertices and the centroid of every facet.
template <class Op>
void forEachPoint(FacetModel& m, Op op) {
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    Facet& f = m.facets[i];
    op(f.normal);
    op(f.v1);
    op(f.v2);
    op(f.v3);
    op(m.centroids[i]);
  }
}

// Swaps coordinates a and b of every point and of the bounds.
void swapAxes(Session& s, float Vector3f::*a, float Vector3f::*b) {
  forEachPoint(s.model, [a, b](Vector3f& v) { std::swap(v.*a, v.*b); });
  for (Vector3f* bound : {&s.modelValues.boundsMin, &s.modelValues.boundsMax}) std::swap(bound->*a, bound->*b);
}

// Mirrors every point in the plane through the origin normal to `axis`; the bounds' ends trade places.
void mirrorAxis(Session& s, float Vector3f::*axis) {
  forEachPoint(s.model, [axis](Vector3f& v) { v.*axis = -(v.*axis); });
  Vector3f& lo = s.modelValues.boundsMin;
  Vector3f& hi = s.modelValues.boundsMax;
  const float newMin = -(hi.*axis), newMax = -(lo.*axis);
  lo.*axis = newMin;
  hi.*axis = newMax;
}

}  // namespace

void invertNormals(FacetModel& m) {
  for (Facet& f : m.facets) f.normal = {-f.normal.x, -f.normal.y, -f.normal.z};
}

void invertFacets(FacetModel& m) {
  for (Facet& f : m.facets) std::swap(f.v1, f.v3);
}

const char* AxisChangeName(AxisChange change) {
  switch (change) {
    case AxisChange::FlipXY: return "xy";
    case AxisChange::FlipYZ: return "yz";
    case AxisChange::FlipZX: return "zx";
    case AxisChange::InvertX: return "-x";
    case AxisChange::InvertY: return "-y";
    case AxisChange::InvertZ: return "-z";
  }
  return "";
}

std::optional<AxisChange> AxisChangeFromName(std::string_view name) {
  for (AxisChange change : kAxisChanges)
    if (name == AxisChangeName(change)) return change;
  return std::nullopt;
}

void changeAxes(Session& s, AxisChange change) {
  switch (change) {
    case AxisChange::FlipXY: swapAxes(s, &Vector3f::x, &Vector3f::y); break;
    case AxisChange::FlipYZ: swapAxes(s, &Vector3f::y, &Vector3f::z); break;
    case AxisChange::FlipZX: swapAxes(s, &Vector3f::z, &Vector3f::x); break;
    case AxisChange::InvertX: mirrorAxis(s, &Vector3f::x); break;
    case AxisChange::InvertY: mirrorAxis(s, &Vector3f::y); break;
    case AxisChange::InvertZ: mirrorAxis(s, &Vector3f::z); break;
  }
  invertFacets(s.model);  // a mirrored model keeps its outward winding
}

void rotateModel(Session& s) {
  const FacetModel& b = s.modelBackup;
  FacetModel& m = s.model;
  if (b.facets.size() != m.facets.size()) return;  // no backup of this model
  const double pi = 4 * std::atan(1.0);
  double phi = s.modelValues.attitudeAngles[0] * pi / 180;
  double theta = s.modelValues.attitudeAngles[1] * pi / 180;
  double psi = s.modelValues.attitudeAngles[2] * pi / 180;
  double cf = std::cos(phi), sf = std::sin(phi), ct = std::cos(theta), st = std::sin(theta);
  double cp = std::cos(psi), sp = std::sin(psi);
  // R = Rz(yaw) Ry(pitch) Rx(roll): roll first, then pitch, then yaw.
  const std::array<double, 3> r1{ct * cp, sf * st * cp - cf * sp, cf * st * cp + sf * sp};
  const std::array<double, 3> r2{ct * sp, sf * st * sp + cf * cp, cf * st * sp - sf * cp};
  const std::array<double, 3> r3{-st, sf * ct, cf * ct};
  auto rotate = [&](Vector3f v) {
    return Vector3f{static_cast<float>(dotRow(r1, v)), static_cast<float>(dotRow(r2, v)),
                    static_cast<float>(dotRow(r3, v))};
  };
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    const Facet& from = b.facets[i];
    m.facets[i] = {rotate(from.normal), rotate(from.v1), rotate(from.v2), rotate(from.v3)};
    m.centroids[i] = rotate(b.centroids[i]);
  }
}

}  // namespace zpr

namespace zpr {

std::optional<float> lowerToFloor(Session& s) {
  FacetModel& m = s.model;
  ModelValues& mv = s.modelValues;
  if (m.facetCount() <= 0 || mv.modelDiameter == 0) return std::nullopt;
  float zmin = 0;
  for (const Facet& f : m.facets)
    for (const Vector3f* v : {&f.v1, &f.v2, &f.v3})
      if (v->z < zmin) zmin = v->z;
  // The floor of the tunnel interior lies 125 gu below its centre.
  const float dz = -zmin - 125;
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    Facet& f = m.facets[i];
    f.v1.z += dz;
    f.v2.z += dz;
    f.v3.z += dz;
    m.centroids[i].z += dz;
  }
  mv.modelOffset = {0, 0, dz};
  mv.groundLayer = 100;
  mv.viewDistanceAddend = 100;
  mv.groundedFlag = 1;
  return dz;
}

}  // namespace zpr
