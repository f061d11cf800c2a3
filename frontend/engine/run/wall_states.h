// The fine level's wall cells as a refresh sees them. The refresh reflects the
// wall cells, derives the properties and the forces from the reflected states and
// then puts the solver's own states back, so that the run goes on as without it.
// Whatever shows the flow after a refresh (the export, the Python arrays, the
// surface pressures) takes the wall cells from here, computed into a copy from the
// arrays as they are: the values the refresh derived, the solver state untouched.
#pragma once

#include <cstddef>
#include <vector>

#include "common/grid.h"
#include "core/session.h"

namespace zpr {

// The reflected state of every wall cell that has a mirror cell in the array.
struct WallStates {
  std::vector<std::size_t> cells;  // flat cell indices (stateIndex / kStateComponents), ascending: the sweep order
  std::vector<float> states;       // kStateComponents floats per entry of `cells`
  // The reflected state of a flat cell index, or null when it is not a reflected wall cell.
  const float* find(std::size_t cell) const;
};

// The flat indices of the wall cells (flag 1.0 exactly) of `geometry`, ascending.
std::vector<std::size_t> FindWallCells(const float* geometry);

// Reflects the wall cells `wallCells` (as FindWallCells gives them) of
// `fineState` across their normals from `geometry`, in sweep order (x outermost,
// then y, then z): the mirror cell's velocity reflected, its density and
// specific energy kept. A wall cell whose mirror is an earlier wall cell reads
// that cell's reflected state, as a reflection in place would. A normal that is
// not finite or leads off the array leaves its cell out. Reads the arrays only.
WallStates ReflectWallCells(const float* fineState, const float* geometry, const std::vector<std::size_t>& wallCells);

// The session's fine state at its wall cells, reflected (nothing without the arrays).
WallStates ReflectedWalls(const Session& s);

// The state a refresh derives a fine cell's properties from: the reflected one
// at a wall cell, the array's own elsewhere.
inline const float* RefreshedFineCell(const float* fineState, const WallStates& walls, std::size_t cell) {
  const float* w = walls.find(cell);
  return w ? w : fineState + cell * grid::kStateComponents;
}

// The pressure ratio p/p-infinity the force integration reads at each facet: the
// property of the fine cell of its centroid, from the refreshed state of that
// cell. NaN for a centroid off the array. Empty without the arrays.
std::vector<float> FacetPressureRatios(const Session& s, const WallStates& walls);

}  // namespace zpr
