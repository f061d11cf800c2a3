// The per-thread work of the GPU library's seven kernels, one inline function each.
//
// The __global__ kernels only turn the runtime's indices into a Thread and call these;
// the tests run the same functions on the CPU over the same launch grids. Every
// function checks its own range, so surplus threads do nothing.
//
// Arithmetic is single precision throughout. On the device the library is compiled
// with flush-to-zero, the fast approximate reciprocal and square root, the fast
// full-range division and fused multiply-adds; compiled for the host the same code
// rounds in IEEE single precision.
#pragma once

#include <cmath>
#include <cstddef>

#include "common/gas.h"
#include "common/grid.h"
#include "common/second_order.h"
#include "common/wall_mirror.h"
#include "gpu/launch.h"

namespace zpr::gpu {

using grid::geometryIndex;
using grid::stateIndex;

ZPR_HD inline bool interiorThread(const Thread& t) {
  return t.i <= grid::kLastInterior && t.j <= grid::kLastInterior && t.k <= grid::kLastInterior;
}

// The gas constants, formed by every thread in single precision.
using zpr::GasConstants;
using zpr::makeGasConstantsSingle;

// The quantities of one cell that its split fluxes use.
struct CellQuantities {
  float rho, vel[3], q, p, s, a, h;
};

ZPR_HD inline CellQuantities quantitiesOf(const float* Q, const GasConstants& g) {
  CellQuantities c;
  c.rho = Q[grid::kDensity];
  const float r = 1.0f / c.rho;
  for (int d = 0; d < 3; ++d) c.vel[d] = Q[grid::kMomentumX + d] * r;
  c.q = (c.vel[0] * c.vel[0] + c.vel[1] * c.vel[1]) + c.vel[2] * c.vel[2];
  c.p = (Q[grid::kEnergy] - c.rho * 0.5f * c.q) * g.c2;
  c.s = c.p * g.gamma * r;  // square of the speed of sound
  c.a = sqrtf(c.s);
  c.h = c.s * g.c3 + 0.5f * c.q;  // total enthalpy
  return c;
}

// Van Leer's positive (Plus, from the low side of a face) or negative split flux of a
// cell along Axis (0 x, 1 y, 2 z). m = 1 is supersonic for the positive part only; a
// NaN Mach number falls into the subsonic formulas of both.
template <int Axis, bool Plus>
ZPR_HD inline void splitFlux(const CellQuantities& c, const GasConstants& g, float F[5]) {
  const float un = c.vel[Axis];
  const float m = un / c.a;
  if (Plus ? m <= -1.0f : m > 1.0f) {
    for (int n = 0; n < 5; ++n) F[n] = 0.0f;
    return;
  }
  float mass, normal, energy;
  if (Plus ? m >= 1.0f : m < -1.0f) {
    mass = c.rho * un;
    normal = mass * un + c.p;
    energy = mass * c.h;
  } else {
    const float shift = Plus ? m + 1.0f : m - 1.0f;
    mass = (Plus ? 0.25f : -0.25f) * c.rho * c.a * (shift * shift);
    normal = mass * (un + ((Plus ? 2.0f : -2.0f) * c.a - un) * g.c4);
    const float sound = Plus ? c.a - un : -c.a - un;
    energy = mass * ((c.s * g.c3 - sound * sound * g.c1) + 0.5f * c.q);
  }
  F[0] = mass;
  for (int d = 0; d < 3; ++d) F[1 + d] = d == Axis ? normal : mass * c.vel[d];
  F[4] = energy;
}

// Flux through the low face minus flux through the high face of a cell along Axis.
// Each face flux is formed here and again by the neighbour that shares the face.
template <int Axis>
ZPR_HD inline void faceDifference(const float* level, std::size_t cell, std::size_t stride,
                                  const CellQuantities& here, const GasConstants& g, float diff[5]) {
  const CellQuantities low = quantitiesOf(level + cell - stride, g);
  const CellQuantities high = quantitiesOf(level + cell + stride, g);
  float lowPlus[5], hereMinus[5], herePlus[5], highMinus[5];
  splitFlux<Axis, true>(low, g, lowPlus);
  splitFlux<Axis, false>(here, g, hereMinus);
  splitFlux<Axis, true>(here, g, herePlus);
  splitFlux<Axis, false>(high, g, highMinus);
  for (int n = 0; n < 5; ++n) diff[n] = (lowPlus[n] + hereMinus[n]) - (herePlus[n] + highMinus[n]);
}

// K_flux: the net flux R of interior cell (k, j, i) of a level into `net`.
ZPR_HD inline void fluxThread(const Thread& t, const float* level, float* net, float gamma) {
  if (!interiorThread(t)) return;
  const std::size_t cell = stateIndex(t.k, t.j, t.i);
  const GasConstants g = makeGasConstantsSingle(gamma);
  const CellQuantities here = quantitiesOf(level + cell, g);
  float dx[5], dy[5], dz[5];
  faceDifference<0>(level, cell, grid::kStateStrideX, here, g, dx);
  faceDifference<1>(level, cell, grid::kStateStrideY, here, g, dy);
  faceDifference<2>(level, cell, grid::kStateStrideZ, here, g, dz);
  for (int n = 0; n < 5; ++n) net[cell + n] = (dx[n] + dy[n]) + dz[n];
}

// K_flux2: the net flux R of interior cell (k, j, i) of a level in the second-order
// step (common/second_order.h), into `net`. geometry marks the fine level's wall cells
// (null for the coarse level); dt enters through the half-step states.
ZPR_HD inline void flux2Thread(const Thread& t, const float* level, const float* geometry, float* net, float gamma,
                               float dt) {
  if (!interiorThread(t)) return;
  const GasConstants g = makeGasConstantsSingle(gamma);
  second_order::netFlux(level, geometry, t.k, t.j, t.i, dt, g, net + stateIndex(t.k, t.j, t.i));
}

// K_update: Q <- Q + R dt for interior cell (k, j, i), one rounding.
ZPR_HD inline void updateThread(const Thread& t, float* level, const float* net, float dt) {
  if (!interiorThread(t)) return;
  const std::size_t cell = stateIndex(t.k, t.j, t.i);
  for (int n = 0; n < 5; ++n) level[cell + n] = fmaf(net[cell + n], dt, level[cell + n]);
}

// K_reflect: a wall cell (k, j, i) of the fine level takes the state of its mirror
// cell with the velocity reflected at the plane normal to the wall. Mirror states come
// from the snapshot taken before this kernel, so the result does not depend on the
// order in which threads run.
ZPR_HD inline void reflectThread(const Thread& t, const float* snapshot, float* fine, const float* geometry) {
  if (!interiorThread(t)) return;
  const int x = t.k, y = t.j, z = t.i;
  const float* g = geometry + geometryIndex(x, y, z);
  if (g[grid::kFlag] != grid::kWallFlag) return;
  const float nx = g[grid::kNormalX], ny = g[grid::kNormalY], nz = g[grid::kNormalZ];
  using grid::kernelMirrorIndex;
  const int mx = kernelMirrorIndex(x, nx), my = kernelMirrorIndex(y, ny), mz = kernelMirrorIndex(z, nz);
  const float* m = snapshot + stateIndex(mx, my, mz);
  const float rho = m[grid::kDensity];
  const float r = 1.0f / rho;
  const float u = m[grid::kMomentumX] * r, v = m[grid::kMomentumY] * r, w = m[grid::kMomentumZ] * r;
  const float e = m[grid::kEnergy] * r;
  const float d = (ny * v + nx * u) + nz * w;
  float* q = fine + stateIndex(x, y, z);
  q[grid::kDensity] = rho;
  q[grid::kMomentumX] = rho * (u - nx * 2.0f * d);
  q[grid::kMomentumY] = rho * (v - ny * 2.0f * d);
  q[grid::kMomentumZ] = rho * (w - nz * 2.0f * d);
  q[grid::kEnergy] = rho * e;
}

// K_average: coarse block cell (100 + k, 100 + j, 100 + i) becomes the mean of the 125
// fine cells it covers, each component summed in single precision in memory order
// and multiplied by 0.008.
ZPR_HD inline void averageThread(const Thread& t, float* coarse, const float* fine) {
  constexpr int n = grid::kBlockCells, r = grid::kRatio;
  if (t.i > n || t.j > n || t.k > n) return;
  const int X = t.k, Y = t.j, Z = t.i;
  float sum[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int x = r * X - (r - 1); x <= r * X; ++x)
    for (int y = r * Y - (r - 1); y <= r * Y; ++y)
      for (int z = r * Z - (r - 1); z <= r * Z; ++z) {
        const float* f = fine + stateIndex(x, y, z);
        for (int c = 0; c < 5; ++c) sum[c] += f[c];
      }
  float* q = coarse + stateIndex(grid::kCoarseBlockBase + X, grid::kCoarseBlockBase + Y, grid::kCoarseBlockBase + Z);
  for (int c = 0; c < 5; ++c) q[c] = sum[c] * 0.008f;
}

// The cell of a face of the tunnel: `fixed` on the face's axis, a and b on the other
// two in axis order.
ZPR_HD inline std::size_t faceCell(int axis, int fixed, int a, int b) {
  return axis == 0 ? stateIndex(fixed, a, b) : axis == 1 ? stateIndex(a, fixed, b) : stateIndex(a, b, fixed);
}

// K_faces: the coarse neighbour (a = i, b = j) of the block on face blockZ (x low,
// x high, y low, y high, z low, z high) is copied into the 5 x 5 fine ghost cells it
// covers. Ghost edges and corners are never written.
ZPR_HD inline void facesThread(const Thread& t, const float* coarse, float* fine) {
  constexpr int n = grid::kBlockCells, r = grid::kRatio;
  if (t.i > n || t.j > n || t.blockZ > 5) return;
  const int a = t.i, b = t.j, axis = t.blockZ / 2;
  const bool low = t.blockZ % 2 == 0;
  const float* from = coarse + faceCell(axis, low ? grid::kCoarseLowFace : grid::kCoarseHighFace,
                                        grid::kCoarseBlockBase + a, grid::kCoarseBlockBase + b);
  const int ghost = low ? 0 : grid::kHighGhost;
  for (int p = r * a - (r - 1); p <= r * a; ++p)
    for (int q = r * b - (r - 1); q <= r * b; ++q) {
      float* to = fine + faceCell(axis, ghost, p, q);
      for (int c = 0; c < 5; ++c) to[c] = from[c];
    }
}

// Copies a cell with its z momentum negated: the mirror image in a horizontal plane.
ZPR_HD inline void mirrorInGround(const float* from, float* to) {
  for (int c = 0; c < 5; ++c) to[c] = c == grid::kMomentumZ ? -from[c] : from[c];
}

// K_groundQ: fine ghost cell (j, i, 0) mirrors fine cell (j, i, 1).
ZPR_HD inline void groundFineThread(const Thread& t, float* fine) {
  if (t.i > grid::kLastInterior || t.j > grid::kLastInterior) return;
  mirrorInGround(fine + stateIndex(t.j, t.i, 1), fine + stateIndex(t.j, t.i, 0));
}

// K_groundP: coarse cell (k, j, 101 - i) mirrors coarse cell (k, j, 100 + i), i in
// 1..100: the ground plane lies under the coarse block, between z layers 100 and 101.
ZPR_HD inline void groundCoarseThread(const Thread& t, float* coarse) {
  constexpr int depth = grid::kCoarseBlockBase;
  if (t.i > depth || t.j > grid::kLastInterior || t.k > grid::kLastInterior) return;
  mirrorInGround(coarse + stateIndex(t.k, t.j, depth + t.i), coarse + stateIndex(t.k, t.j, depth + 1 - t.i));
}

}  // namespace zpr::gpu
