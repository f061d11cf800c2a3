/*
 * Turns non-dimensional flow results into SI values, for the cells of a level and for the model's
 * facets. The tunnel settings give one set of reference scales, and each cell's derived properties
 * are multiplied by them. Surface results start from facet pressure ratios instead and take only
 * the pressure scale and gamma from that set.
 */
#include "run/si_cells.h"

#include <cmath>

#include "common/grid.h"
#include "core/tunnel.h"
#include "run/properties.h"

namespace zpr {

// Members initialise in declaration order, so pressure and temperature must be declared before
// density, and temperature before speed. The speed scale is the free stream's speed of sound.
SiScales::SiScales(const TunnelSettings& t)
    : gamma(t.specificHeatRatio),
      pressure(double(t.staticPressure) * 100.0),
      temperature(t.staticTemperature),
      density(pressure / (double(t.gasConstant) * temperature)),
      speed(std::sqrt(double(t.specificHeatRatio) * t.gasConstant * temperature)) {}

CellSi CellInSi(const float* q, const SiScales& k) {
  float p[kPropertyCount];
  props::DeriveCell(q, p, k.gamma);
  const float r = 1.0f / q[0];
  CellSi c;
  c.density = float(q[0] * k.density);
  c.pressure = float(p[2] * k.pressure);
  c.temperature = float(p[3] * k.temperature);
  // Dividing momentum by density leaves velocity in units of the speed of sound.
  for (int i = 0; i < 3; ++i) c.velocity[i] = float(r * q[1 + i] * k.speed);
  c.mach = p[0];
  c.entropy = p[4];
  return c;
}

namespace {

void StoreSi(const CellSi& c, SiQuantity q, float* o) {
  switch (q) {
    case SiQuantity::Density: o[0] = c.density; break;
    case SiQuantity::Pressure: o[0] = c.pressure; break;
    case SiQuantity::Temperature: o[0] = c.temperature; break;
    case SiQuantity::Velocity:
      for (int j = 0; j < 3; ++j) o[j] = c.velocity[j];
      break;
    case SiQuantity::Mach: o[0] = c.mach; break;
  }
}

}  // namespace

void LevelInSi(const float* state, std::size_t cells, SiQuantity q, const SiScales& k, float* out,
               const WallStates* walls) {
  const int components = SiComponents(q);
  const long n = long(cells);
#pragma omp parallel for schedule(static)
  for (long i = 0; i < n; ++i)
    StoreSi(CellInSi(state + std::size_t(i) * grid::kStateComponents, k), q, out + std::size_t(i) * components);
  if (!walls) return;
  // Runs after the parallel loop so wall states replace the values just written. Stopping at the
  // first index beyond the level requires ascending indices.
  for (std::size_t w = 0; w < walls->cells.size() && walls->cells[w] < cells; ++w)
    StoreSi(CellInSi(walls->states.data() + w * grid::kStateComponents, k), q, out + walls->cells[w] * components);
}

std::vector<FacetSi> SurfaceInSi(const Session& s, const WallStates& walls) {
  const FacetModel& m = s.model;
  const std::vector<float> ratios = FacetPressureRatios(s, walls);
  const SiScales si(s.settings);
  const double metres = gridUnitMetres(s.modelValues);
  // Dynamic pressure over static pressure: gamma 1.4 at Mach 2 gives 2.8, so a ratio of 3.8 yields
  // a coefficient of 1.
  const double cpScale = 0.5 * si.gamma * double(s.settings.machNumber) * s.settings.machNumber;
  std::vector<FacetSi> out(m.facets.size());
  for (std::size_t f = 0; f < out.size(); ++f) {
    const Vector3f c = m.centroids[f], n = m.facets[f].normal;
    // A facet without a ratio gets NaN for both pressure and coefficient.
    const float ratio = f < ratios.size() ? ratios[f] : std::nanf("");
    out[f] = {{c.x * metres, c.y * metres, c.z * metres},
              {n.x, n.y, n.z},
              m.areas[f] * metres * metres,
              float(ratio * si.pressure),
              float((ratio - 1.0) / cpScale)};
  }
  return out;
}

}  // namespace zpr
