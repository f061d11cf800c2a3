#include "run/coefficients.h"

#include "core/tunnel.h"
#include "model/model.h"

namespace zpr {

std::array<double, 3> BodyExtents(const Session& s) {
  const FacetModel& m = s.model;
  if (m.facets.empty()) return {0, 0, 0};
  Vector3f lo = m.facets[0].v1, hi = lo;
  for (const Facet& f : m.facets)
    for (const Vector3f& v : {f.v1, f.v2, f.v3}) updateBounds(lo, hi, v);
  const double metres = gridUnitMetres(s.modelValues);
  return {double(hi.x - lo.x) * metres, double(hi.y - lo.y) * metres, double(hi.z - lo.z) * metres};
}

double BodyLength(const Session& s) { return BodyExtents(s)[0]; }

CoefficientReference CoefficientReferenceOf(const Session& s) {
  return {DynamicPressure(s.settings), s.results.frontArea, BodyLength(s)};
}

std::optional<Coefficients> CoefficientsOf(const std::array<double, 3>& forces, const std::array<double, 3>& moments,
                                           const CoefficientReference& ref) {
  const double forceScale = ref.dynamicPressure * ref.area, momentScale = forceScale * ref.length;
  if (!(forceScale > 0) || !(momentScale > 0)) return std::nullopt;
  Coefficients c;
  c.forces = {-forces[0] / forceScale, forces[1] / forceScale, forces[2] / forceScale};
  for (int k = 0; k < 3; ++k) c.moments[k] = moments[k] / momentScale;
  return c;
}

}  // namespace zpr
