/*
 * Divides a test's forces and moments by reference values taken from the session, or gives nothing
 * when they cannot serve as divisors.
 */
#include "run/coefficients.h"

#include "core/tunnel.h"

namespace zpr {

CoefficientReference CoefficientReferenceOf(const Session& s) {
  return {DynamicPressure(s.settings), s.results.frontArea, BodyLength(s)};
}

std::optional<Coefficients> CoefficientsOf(const std::array<double, 3>& forces, const std::array<double, 3>& moments,
                                           const CoefficientReference& ref) {
  const double forceScale = ref.dynamicPressure * ref.area, momentScale = forceScale * ref.length;
  // Written as negations so that a NaN scale is turned away along with zero and negative ones.
  if (!(forceScale > 0) || !(momentScale > 0)) return std::nullopt;
  Coefficients c;
  c.forces = {-forces[0] / forceScale, forces[1] / forceScale, forces[2] / forceScale};
  for (int k = 0; k < 3; ++k) c.moments[k] = moments[k] / momentScale;
  return c;
}

}  // namespace zpr
