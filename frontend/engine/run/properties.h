// The derivation of the five display properties from conserved states, row by
// row, with the property ranges taken in the same sweep.
#pragma once

#include <array>
#include <cstddef>

#include "core/session.h"

namespace zpr::props {

// Range of each property. The bounds only ever move outwards ("v > max" raises
// max, "v < min" lowers min; NaN never moves them), so ranges taken over parts of
// the cells and then merged equal the range of one ordered sweep (a bound of zero
// may differ in its sign, which no level or label shows).
struct Ranges {
  std::array<float, kPropertyCount> min, max;
  void include(const float* v) {
    for (int k = 0; k < kPropertyCount; ++k) {
      if (v[k] > max[k]) max[k] = v[k];
      if (v[k] < min[k]) min[k] = v[k];
    }
  }
  void merge(const Ranges& o) { include(o.max.data()), include(o.min.data()); }
};

// ln(x) in double precision for a float x: correctly rounded but for a few
// near-halfway cases (error below 0.51 ulp), with the special values of std::log.
double Log(float x);

// The properties of one cell (Mach, rho/rhos, p/ps, T/Ts, dS/cv) in single
// precision, the two logarithms of dS/cv in double.
void DeriveCell(const float* state, float* out, float gamma);

// Derives the properties of `n` consecutive cells (n <= kRowCells) from `state`
// into `out` (both five floats per cell) and widens `ranges` by them: by every
// cell when `flags` is null, otherwise only by cells whose flag (every fourth
// float of `flags`) is exactly 3.0. Uses the processor's vector unit where it has
// one; the result is the same bit for bit.
inline constexpr int kRowCells = 256;
void DeriveRow(const float* state, float* out, const float* flags, int n, float gamma, Ranges& ranges);

// The same without the vector unit (tests compare the two).
void DeriveRowScalar(const float* state, float* out, const float* flags, int n, float gamma, Ranges& ranges);

}  // namespace zpr::props
