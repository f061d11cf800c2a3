// The gas constants of a time step: the ratio of specific heats and the four
// quantities the split fluxes derive from it, held in single precision like the
// state arrays, for both solver libraries.
#pragma once

namespace zpr {

struct GasConstants {
  float gamma;
  float c1;  // 1 / (gamma + 1)
  float c2;  // gamma - 1
  float c3;  // 1 / (gamma - 1)
  float c4;  // 1 / gamma
};

// Two derivations side by side, each the arithmetic of its library. The CPU
// library forms every constant in double and rounds once; the GPU's kernels form
// them in single precision on every thread, where the device's division is its
// own (fast, approximate) one. On the host the two give the same floats, as double
// carries more than twice the bits of single; on a device they need not.
inline GasConstants makeGasConstants(float gamma) {
  GasConstants g{};
  g.gamma = gamma;
  const float plusOne = float(double(gamma) + 1.0);
  g.c2 = float(double(gamma) - 1.0);
  g.c1 = float(1.0 / double(plusOne));
  g.c3 = float(1.0 / double(g.c2));
  g.c4 = float(1.0 / double(gamma));
  return g;
}
// constexpr so that device code can call it.
constexpr GasConstants makeGasConstantsSingle(float gamma) {
  GasConstants g{};
  g.gamma = gamma;
  g.c1 = 1.0f / (gamma + 1.0f);
  g.c2 = gamma - 1.0f;
  g.c3 = 1.0f / g.c2;
  g.c4 = 1.0f / gamma;
  return g;
}

}  // namespace zpr
