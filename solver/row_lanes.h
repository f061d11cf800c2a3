// Rows of cells along z as SIMD lanes, for both level steps: loading a row's cells
// (five components each, interleaved as in the state) as component lanes, shifting
// lanes by one cell, and adding a row of increments to the state.
#pragma once

#include <algorithm>
#include <utility>

#include "common/grid.h"
#include "solver/simd.h"

namespace zpr::solver {

// The W cells of a row from z0 as components; lanes past the row end hold zeros.
template <int W>
ZPR_INLINE void loadRowCells(const float* cells, int z0, typename Simd<W>::F q[5]) {
  constexpr int C = grid::kStateComponents, kRowCells = grid::kCells;
  if (z0 + W <= kRowCells) {
    Simd<W>::deinterleave5(cells + C * z0, q);
  } else {
    float tail[C * W] = {};
    std::copy(cells + C * z0, cells + C * kRowCells, tail);
    Simd<W>::deinterleave5(tail, q);
  }
}

// [prev[W-1], cur[0], ..., cur[W-2]]: the lanes one cell lower in z (I = 0..W-1).
template <class V, int... I>
ZPR_INLINE V lower(V prev, V cur, std::integer_sequence<int, I...>) {
  return __builtin_shufflevector(prev, cur, (int(sizeof...(I)) - 1 + I)...);
}
// [cur[1], ..., cur[W-1], next[0]]: the lanes one cell higher in z.
template <class V, int... I>
ZPR_INLINE V higher(V cur, V next, std::integer_sequence<int, I...>) {
  return __builtin_shufflevector(cur, next, (1 + I)...);
}

// Adds the interleaved increments of z = 1..250 to a state row.
template <int W>
ZPR_INLINE void addRow(float* cells, const float* inc) {
  using S = Simd<W>;
  constexpr int first = grid::kStateComponents, last = grid::kStateComponents * (grid::kLastInterior + 1);
  int i = first;
  for (; i + W <= last; i += W) S::store(cells + i, S::load(cells + i) + S::load(inc + i));
  for (; i < last; ++i) cells[i] = cells[i] + inc[i];
}

// cells = start + inc for z = 1..250 (the steady mode's stage).
template <int W>
ZPR_INLINE void startRow(float* cells, const float* start, const float* inc) {
  using S = Simd<W>;
  constexpr int first = grid::kStateComponents, last = grid::kStateComponents * (grid::kLastInterior + 1);
  int i = first;
  for (; i + W <= last; i += W) S::store(cells + i, S::load(start + i) + S::load(inc + i));
  for (; i < last; ++i) cells[i] = start[i] + inc[i];
}

// Adds a fine row's cells z = 1..5*SumLanes (five component runs of RunLanes floats
// from z = 0) to the running sums of their coarse cells (five runs of SumLanes), five
// fine cells at a time in z order; each sum is a single-precision running sum.
template <int W, int RunLanes, int SumLanes>
ZPR_INLINE void sumCoarseCells(const float* runs, float* sums) {
  using S = Simd<W>;
  static_assert(RunLanes >= 1 + grid::kRatio * SumLanes, "runs too short");
  for (int comp = 0; comp < 5; ++comp)
    for (int g = 0; g < SumLanes; g += W) {
      typename S::F fine[5];
      S::deinterleave5(runs + comp * RunLanes + 1 + grid::kRatio * g, fine);
      typename S::F sum = S::load(sums + comp * SumLanes + g);
      for (int k = 0; k < grid::kRatio; ++k) sum = sum + fine[k];
      S::store(sums + comp * SumLanes + g, sum);
    }
}

}  // namespace zpr::solver
