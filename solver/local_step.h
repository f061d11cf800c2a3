// The steady mode's local time step of one cell, shared by the finest grids and the
// coarser ones.
#pragma once

#include <cmath>

namespace zpr::solver {

// The cell's own step from its state q0, in its grid's units: cfl over the spectral
// radius (|u| + |v| + |w|) + 3a.
inline float localStep(const float* q0, float gamma, float c2, float cfl) {
  const float rho = q0[0], r = 1.0f / rho;
  const float u = q0[1] * r, v = q0[2] * r, w = q0[3] * r;
  const float p = (q0[4] - 0.5f * rho * ((u * u + v * v) + w * w)) * c2;
  const float a = std::sqrt(gamma * p * r);
  return cfl / ((std::fabs(u) + std::fabs(v) + std::fabs(w)) + 3.0f * a);
}

}  // namespace zpr::solver
