// The flow of a cell in SI units: the free-stream references that scale the
// non-dimensional state, and the quantities derived from it with the program's
// own properties (props::DeriveCell). The flow export and the Python module's
// arrays both take them from here, so their values agree bit for bit.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "core/session.h"
#include "run/wall_states.h"

namespace zpr {

// Free-stream references of the settings. The state is scaled by the free-stream
// density and speed of sound; the properties are ratios to the free stream.
struct SiScales {
  float gamma;
  double pressure;     // Pa, the static pressure (hPa in the settings)
  double temperature;  // K
  double density;      // kg/m^3, p / (R T)
  double speed;        // m/s, the speed of sound sqrt(gamma R T)
  explicit SiScales(const TunnelSettings& t);
};

// One cell's values in SI units.
struct CellSi {
  float density;                  // kg/m^3
  float pressure;                 // Pa
  float temperature;              // K
  std::array<float, 3> velocity;  // m/s
  float mach;
  float entropy;  // dS/cv, no unit
};
CellSi CellInSi(const float* state, const SiScales& k);

enum class SiQuantity { Density, Pressure, Temperature, Velocity, Mach };
// Floats a cell: 3 for the velocity, 1 otherwise.
constexpr int SiComponents(SiQuantity q) { return q == SiQuantity::Velocity ? 3 : 1; }

// One quantity of `cells` consecutive cells of `state` (five floats a cell) into
// `out` (SiComponents(q) floats a cell), as CellInSi gives it. With `walls` (the
// fine level's, whose flat indices count from `state`), the wall cells give
// their reflected states: the values the refresh derived.
void LevelInSi(const float* state, std::size_t cells, SiQuantity q, const SiScales& k, float* out,
               const WallStates* walls = nullptr);

// One facet of the body in SI units, as the force integration sees it: its
// pressure is that of the fine cell of its centroid in its refreshed state
// (FacetPressureRatios), one cell off the surface.
struct FacetSi {
  std::array<double, 3> centroid;  // m, from the tunnel centre
  std::array<float, 3> normal;     // the facet's outward unit normal
  double area;                     // m^2
  float pressure;                  // Pa; NaN for a centroid off the tunnel arrays
  float coefficient;               // (p - p_inf) / (gamma / 2 p_inf M^2)
};
// Every facet of the session's model, in facet order. The force on the body is
// the sum of -(pressure - p_inf) * area * normal.
std::vector<FacetSi> SurfaceInSi(const Session& s, const WallStates& walls);

}  // namespace zpr
