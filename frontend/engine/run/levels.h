// The property levels a refresh leaves in the property arrays, read back: the
// cell of a model position, the level of a property in a cell and its colour.
// The refresh's facet colouring and the scene builders both read them.
#pragma once

#include <cmath>
#include <optional>

#include "common/grid.h"
#include "core/session.h"
#include "model/model.h"  // paletteColor

namespace zpr {

// The array index nearest to v (ties to the even index, the rounding mode the
// program runs in), or nullopt when v is not a number or lies off the array.
inline std::optional<int> nearestIndex(double v) {
  if (!(v >= -0.5 && v <= grid::kCells - 0.5)) return std::nullopt;
  const int i = static_cast<int>(std::nearbyint(v));
  if (i < 0 || i >= grid::kCells) return std::nullopt;
  return i;
}

struct Cell {
  int x, y, z;
};

// The fine cell of a model position: each coordinate + 125 in single precision,
// then to the nearest index.
inline std::optional<Cell> fineCell(Vector3f p) {
  const auto x = nearestIndex(p.x + 125.0f), y = nearestIndex(p.y + 125.0f), z = nearestIndex(p.z + 125.0f);
  if (!x || !y || !z) return std::nullopt;
  return Cell{*x, *y, *z};
}

// The coarse cell of a model position: 0.2 x + 125 on each axis.
inline std::optional<Cell> coarseCell(Vector3f p) {
  const auto x = nearestIndex(0.2 * p.x + 125), y = nearestIndex(0.2 * p.y + 125), z = nearestIndex(0.2 * p.z + 125);
  if (!x || !y || !z) return std::nullopt;
  return Cell{*x, *y, *z};
}

// The colour of a property level: its floor through paletteColor. Levels far
// outside the scale fall on its ends (paletteColor treats every level below -1,
// or above 10, alike); a level that is not a number has no colour.
inline std::optional<Vector3f> levelColor(const ColorTable& table, float level, int clip) {
  if (std::isnan(level)) return std::nullopt;
  const float floored = std::fmin(std::fmax(std::floor(level), -2.0f), 11.0f);
  return paletteColor(table, static_cast<int>(floored), clip);
}

// Level of property p of cell c in a property array.
inline float levelAt(const float* properties, Cell c, int p) {
  return properties[grid::stateIndex(c.x, c.y, c.z, p)];
}

inline bool validProperty(int p) { return p >= 0 && p < kPropertyCount; }

}  // namespace zpr
