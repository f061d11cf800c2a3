// The mirror cell of a wall cell: on each axis, the index the wall normal points
// at from the wall cell's centre, i + n + 1/2 rounded to a cell index.
//
// Three forms, side by side because each one is the exact arithmetic of its user
// and results must stay bit-identical to it:
// - the CPU solver forms the sum in double and clamps the offset to a neighbour
//   (a NaN component counting as 0), since it writes into the cells it finds and a
//   damaged normal must never lead outside the array;
// - the GPU kernel forms it in single precision and truncates toward zero, as a
//   float-to-int conversion on the device does; it trusts the geometry and has no
//   clamp, so the body stays branch-free;
// - the front end's refresh forms it in single precision and rounds down, then
//   skips a cell whose mirror lies outside the array or is not a number.
// For the interior wall cells of a sound geometry (i >= 1, |n| <= 1) the sum is
// positive, so truncation and rounding down agree.
#pragma once

#include <cmath>

namespace zpr::grid {

// CPU solver: offset of the mirror cell from cell i, in -1..1.
inline int solverMirrorOffset(int i, float n) {
  const double sum = (double(i) + double(std::isnan(n) ? 0.0f : n)) + 0.5;
  const double offset = std::trunc(sum) - double(i);
  return offset < -1.0 ? -1 : offset > 1.0 ? 1 : int(offset);
}

// GPU kernel (constexpr so that device code can call it): the mirror's index.
constexpr int kernelMirrorIndex(int i, float n) { return int(float(i) + n + 0.5f); }

// Front-end refresh: the mirror's index as a float, for the caller's range check
// (NaN for a normal that is not a number).
inline float refreshMirrorIndex(int i, float n) { return std::floor(float(i) + n + 0.5f); }

}  // namespace zpr::grid
