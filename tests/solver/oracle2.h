// A literal form of the second-order level step, the reference the library's form
// must match bit for bit: every face flux of the level written into three full flux
// arrays from the cells' face sides (common/second_order.h, one cell at a time), then
// every interior cell updated, subnormal values flushed to zero as the library does.
// Compile it with -ffp-contract=off like the solver.
#pragma once

#include <vector>

#include "common/grid.h"
#include "common/second_order.h"
#include "solver/flush_subnormals.h"
#include "solver/oracle.h"

namespace zpr::oracle2 {

using grid::kCells;
using grid::stateIndex;
namespace so = zpr::second_order;

// One level step; geometry marks wall cells (null on the coarse level).
inline void levelStep(float* Q, const float* geometry, float* fluxX, float* fluxY, float* fluxZ, float dt,
                      float gamma) {
  const solver::FlushSubnormals flush;
  const GasConstants g = makeGasConstantsSingle(gamma);
  const float halfDt = 0.5f * dt;
  // The face sides of two planes: x - 1 and x.
  std::vector<so::Side> below(std::size_t(kCells) * kCells), here(std::size_t(kCells) * kCells);
  auto at = [](int y, int z) { return std::size_t(y) * kCells + std::size_t(z); };
  for (int x = 0; x < kCells; ++x) {
    for (int y = 0; y < kCells; ++y)
      for (int z = 0; z < kCells; ++z) here[at(y, z)] = so::sideAt(Q, geometry, x, y, z, halfDt, g);
    if (x >= 1)
      for (int y = 1; y < kCells; ++y)
        for (int z = 1; z < kCells; ++z) {
          so::sideFlux<0>(below[at(y, z)], here[at(y, z)], g, fluxX + stateIndex(x, y, z));
          so::sideFlux<1>(here[at(y - 1, z)], here[at(y, z)], g, fluxY + stateIndex(x, y, z));
          so::sideFlux<2>(here[at(y, z - 1)], here[at(y, z)], g, fluxZ + stateIndex(x, y, z));
        }
    below.swap(here);
  }
  for (int x = 1; x <= grid::kLastInterior; ++x)
    for (int y = 1; y <= grid::kLastInterior; ++y)
      for (int z = 1; z <= grid::kLastInterior; ++z)
        for (int c = 0; c < 5; ++c) {
          const float dx = fluxX[stateIndex(x, y, z, c)] - fluxX[stateIndex(x + 1, y, z, c)];
          const float dy = fluxY[stateIndex(x, y, z, c)] - fluxY[stateIndex(x, y + 1, z, c)];
          const float dz = fluxZ[stateIndex(x, y, z, c)] - fluxZ[stateIndex(x, y, z + 1, c)];
          float& q = Q[stateIndex(x, y, z, c)];
          q = q + dt * ((dx + dy) + dz);
        }
}

// The time-step loop: the first-order boundary step, then both levels in second order.
inline int run(float* coarse, float* fine, const float* geometry, float* fluxX, float* fluxY, float* fluxZ,
               float dt, float gamma, int steps, int ground) {
  while (steps > 0) {
    oracle::boundaryStep(coarse, fine, geometry, ground);
    levelStep(fine, geometry, fluxX, fluxY, fluxZ, dt, gamma);
    levelStep(coarse, nullptr, fluxX, fluxY, fluxZ, dt, gamma);
    --steps;
  }
  return steps;
}

}  // namespace zpr::oracle2
