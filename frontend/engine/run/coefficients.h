// Force and moment coefficients: the forces of a test made independent of the
// size of the body and of the free stream, as engineers compare them.
#pragma once

#include <array>
#include <optional>

#include "core/session.h"

namespace zpr {

// What the forces are divided by.
struct CoefficientReference {
  double dynamicPressure = 0;  // Pa, of the free stream
  double area = 0;             // m^2, the body's front area
  double length = 0;           // m, the body's length along the stream (moments only)
};

// Drag, side force and lift; roll, pitch and yaw moment coefficients.
struct Coefficients {
  std::array<double, 3> forces{0, 0, 0};   // drag is positive along -x, as the force panel shows it
  std::array<double, 3> moments{0, 0, 0};
};


// The session's reference: its free-stream dynamic pressure, the front area of
// the last refresh and the body's length.
CoefficientReference CoefficientReferenceOf(const Session& s);

// Coefficients of forces (N) and moments (N m); nothing when the reference has
// no dynamic pressure, area or length to divide by.
std::optional<Coefficients> CoefficientsOf(const std::array<double, 3>& forces, const std::array<double, 3>& moments,
                                           const CoefficientReference& ref);

}  // namespace zpr
