/*
 * Measures the body's bounding box from its facet vertices, scales it to metres, and divides its x
 * extent by the stream speed for the pass time.
 */
#include "core/tunnel.h"

#include <algorithm>

namespace zpr {

std::array<double, 3> BodyExtents(const Session& s) {
  const FacetModel& m = s.model;
  if (m.facets.empty()) return {0, 0, 0};
  // Starting from a real vertex instead of zero keeps the origin from stretching the box.
  Vector3f lo = m.facets[0].v1, hi = lo;
  for (const Facet& f : m.facets)
    for (const Vector3f& v : {f.v1, f.v2, f.v3}) {
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
  const double metres = gridUnitMetres(s.modelValues);
  return {double(hi.x - lo.x) * metres, double(hi.y - lo.y) * metres, double(hi.z - lo.z) * metres};
}

double BodyLength(const Session& s) { return BodyExtents(s)[0]; }

double FlowPassTime(const Session& s) {
  const double speed = FreeStreamSpeed(s.settings);
  return speed > 0 ? BodyLength(s) / speed : 0;
}

}  // namespace zpr
