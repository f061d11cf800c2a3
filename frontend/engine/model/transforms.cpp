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

}  // namespace

void invertNormals(FacetModel& m) {
  for (Facet& f : m.facets) f.normal = {-f.normal.x, -f.normal.y, -f.normal.z};
}

void invertFacets(FacetModel& m) {
  for (Facet& f : m.facets) std::swap(f.v1, f.v3);
}

void changeAxes(Session& s, int index) {
  Vector3f& lo = s.modelValues.boundsMin;
  Vector3f& hi = s.modelValues.boundsMax;
  switch (index) {
    case 1:
      forEachPoint(s.model, [](Vector3f& v) { std::swap(v.x, v.y); });
      std::swap(lo.x, lo.y);
      std::swap(hi.x, hi.y);
      break;
    case 2:
      forEachPoint(s.model, [](Vector3f& v) { std::swap(v.y, v.z); });
      std::swap(lo.y, lo.z);
      std::swap(hi.y, hi.z);
      break;
    case 3:
      forEachPoint(s.model, [](Vector3f& v) { std::swap(v.z, v.x); });
      std::swap(lo.z, lo.x);
      std::swap(hi.z, hi.x);
      break;
    case 5:
    case 6:
    case 7: {
      float Vector3f::*axis = index == 5 ? &Vector3f::x : index == 6 ? &Vector3f::y : &Vector3f::z;
      forEachPoint(s.model, [axis](Vector3f& v) { v.*axis = -(v.*axis); });
      float newMin = -(hi.*axis), newMax = -(lo.*axis);
      lo.*axis = newMin;
      hi.*axis = newMax;
      break;
    }
    default:
      return;  // 4 is the submenu's separator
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
