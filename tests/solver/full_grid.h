// Full-size solver arrays and the states the solver tests and benchmarks fill them with.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/grid.h"
#include "common/huge_pages.h"
#include "solver/solver.h"

namespace zpr::testing {

using zpr::HugeFloats;
using zpr::allocateHugeFloats;
using grid::geometryIndex;
using grid::kGeometryFloats;
using grid::kStateFloats;
using grid::stateIndex;

inline constexpr float kGamma = 1.4f;

// A copy of the two states, to run the same input through several forms.
struct States {
  HugeFloats coarse = allocateHugeFloats(kStateFloats);
  HugeFloats fine = allocateHugeFloats(kStateFloats);

  void copyFrom(const float* c, const float* f) {
    std::memcpy(coarse.get(), c, grid::kStateBytes);
    std::memcpy(fine.get(), f, grid::kStateBytes);
  }
};

// Owns one set of the six arrays, allocated as the front end allocates them; the
// contents start undefined.
struct SolverArrays {
  HugeFloats coarse = allocateHugeFloats(kStateFloats);
  HugeFloats fine = allocateHugeFloats(kStateFloats);
  HugeFloats geometry = allocateHugeFloats(kGeometryFloats);
  HugeFloats fluxX = allocateHugeFloats(kStateFloats);
  HugeFloats fluxY = allocateHugeFloats(kStateFloats);
  HugeFloats fluxZ = allocateHugeFloats(kStateFloats);

  void copyFrom(const States& s) {
    std::memcpy(coarse.get(), s.coarse.get(), grid::kStateBytes);
    std::memcpy(fine.get(), s.fine.get(), grid::kStateBytes);
  }

  solver::Arrays view() const {
    return {coarse.get(), fine.get(), geometry.get(), fluxX.get(), fluxY.get(), fluxZ.get()};
  }
};

// Conserved variables of a cell from density, velocity and pressure.
inline void setCell(float* q, float rho, float u, float v, float w, float p, float gamma = kGamma) {
  q[0] = rho;
  q[1] = rho * u;
  q[2] = rho * v;
  q[3] = rho * w;
  q[4] = p / (gamma - 1) + 0.5f * rho * (u * u + v * v + w * w);
}

inline void fillUniform(float* state, const float cell[5]) {
  for (std::size_t i = 0; i < grid::kCellCount; ++i) std::memcpy(state + 5 * i, cell, 5 * sizeof(float));
}

// The free stream at Mach `mach` along -x.
inline void fillFreeStream(float* state, float mach, float gamma = kGamma) {
  float cell[5];
  setCell(cell, 1.0f, -mach, 0, 0, 1.0f / gamma, gamma);
  fillUniform(state, cell);
}

// Deterministic noise in [-1, 1) from an index.
inline float noise(std::uint64_t i) {
  i ^= i >> 33;
  i *= 0xff51afd7ed558ccdULL;
  i ^= i >> 33;
  i *= 0xc4ceb9fe1a85ec53ULL;
  i ^= i >> 33;
  return float(i >> 40) / float(1 << 23) - 1.0f;
}

// A smooth physical flow with a little noise in every cell, ghost layers included:
// density 0.7 .. 1.3, speeds up to about Mach 1.5 in every direction, so every Mach
// regime of the split fluxes occurs.
inline void fillRandomFlow(float* state, std::uint64_t seed) {
  float sx[grid::kCells], sy[grid::kCells], cz[grid::kCells];
  for (int i = 0; i < grid::kCells; ++i) {
    sx[i] = std::sin(0.05f * i + 0.3f * seed);
    sy[i] = std::sin(0.07f * i);
    cz[i] = std::cos(0.04f * i);
  }
  for (int x = 0; x < grid::kCells; ++x)
    for (int y = 0; y < grid::kCells; ++y)
      for (int z = 0; z < grid::kCells; ++z) {
        const std::uint64_t i = (seed << 32) + grid::cellIndex(x, y, z) * 8;
        const float rho = 1.0f + 0.2f * sx[x] * cz[z] + 0.05f * noise(i);
        const float u = -0.8f + 0.6f * sy[y] + 0.1f * noise(i + 1);
        const float v = 0.5f * cz[z] * sx[x] + 0.1f * noise(i + 2);
        const float w = 0.4f * sy[y] - 0.2f + 0.1f * noise(i + 3);
        const float p = (1.0f + 0.2f * sy[y] * cz[z] + 0.05f * noise(i + 4)) / kGamma;
        setCell(state + stateIndex(x, y, z), rho, u, v, w, p);
      }
}

// Forty cells along a diagonal where the pressure rises steeply along x in a stream
// accelerating along x: the second-order step's half-step state at each one's low x
// face has a negative pressure, so that face falls back to first order. Returns the
// centre cells' positions through `at` (x, y, z each).
inline void addPressureCliffs(float* state, int at[40][3]) {
  for (int i = 0; i < 40; ++i) {
    const int x = 3 + 6 * i, y = 10 + 5 * i, z = 200 - 4 * i;
    setCell(state + stateIndex(x - 1, y, z), 1.0f, 0.0f, 0, 0, 1e-4f);
    setCell(state + stateIndex(x, y, z), 1.0f, 1.5f, 0, 0, 1e-3f);
    setCell(state + stateIndex(x + 1, y, z), 1.0f, 3.0f, 0, 0, 1.0f);
    at[i][0] = x;
    at[i][1] = y;
    at[i][2] = z;
  }
}

// Every cell a flow cell (flag 3), normals zero.
inline void clearGeometry(float* geometry) {
  for (std::size_t i = 0; i < grid::kCellCount; ++i) {
    float* g = geometry + 4 * i;
    g[0] = grid::kFlowFlag;
    g[1] = g[2] = g[3] = 0;
  }
}

inline void setWall(float* geometry, int x, int y, int z, float nx, float ny, float nz) {
  float* g = geometry + geometryIndex(x, y, z);
  g[0] = grid::kWallFlag;
  g[1] = nx;
  g[2] = ny;
  g[3] = nz;
}

// A sphere-like body: solid cells inside, a wall shell one to two cells thick with
// outward unit normals (some mirrors are wall cells themselves), flow outside.
// Returns the number of wall cells.
inline int addSphere(float* geometry, double cx, double cy, double cz, double radius) {
  int walls = 0;
  for (int x = 1; x <= grid::kLastInterior; ++x)
    for (int y = 1; y <= grid::kLastInterior; ++y)
      for (int z = 1; z <= grid::kLastInterior; ++z) {
        const double dx = x - cx, dy = y - cy, dz = z - cz, d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < radius - 1.3) {
          geometry[geometryIndex(x, y, z)] = grid::kSolidFlag;
        } else if (d <= radius + 0.4) {
          setWall(geometry, x, y, z, float(dx / d), float(dy / d), float(dz / d));
          ++walls;
        }
      }
  return walls;
}

// Empty when the arrays hold the same bits, else where they first differ. With
// anyNan, two NaNs count as equal whatever their sign and payload.
inline std::string firstDifference(const float* a, const float* b, std::size_t count, int components,
                                   bool anyNan = false) {
  if (std::memcmp(a, b, count * sizeof(float)) == 0) return {};
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t ia, ib;
    std::memcpy(&ia, a + i, 4);
    std::memcpy(&ib, b + i, 4);
    if (ia != ib && !(anyNan && std::isnan(a[i]) && std::isnan(b[i]))) {
      const std::size_t cell = i / components;
      return "cell (" + std::to_string(cell / (252 * 252)) + ", " + std::to_string(cell / 252 % 252) + ", " +
             std::to_string(cell % 252) + ") component " + std::to_string(i % components) + ": " +
             std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    }
  }
  return {};
}

// Empty when the fine level's ghost edges and corners (fine) or the whole coarse ghost
// layer (not fine) hold what they held, else the first cell that changed.
inline std::string ghostChange(const float* before, const float* after, bool fine) {
  constexpr int kCells = grid::kCells;
  for (int x = 0; x < kCells; ++x)
    for (int y = 0; y < kCells; ++y)
      for (int z = 0; z < kCells; ++z) {
        const int ghosts = (x == 0 || x == 251) + (y == 0 || y == 251) + (z == 0 || z == 251);
        if (ghosts < (fine ? 2 : 1)) continue;
        const std::size_t i = stateIndex(x, y, z);
        if (std::memcmp(before + i, after + i, 20) != 0)
          return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
      }
  return {};
}

}  // namespace zpr::testing
