// A literal, cell-by-cell form of one solver time step, kept as the reference the
// shipped library must match bit for bit.
//
// It follows the written algorithm as directly as possible: scalar code, branches for
// the Mach regimes, every named quantity and sub-term formed in double from
// single-precision operands and rounded once, the face fluxes of a level written into
// the three full flux arrays before any cell is updated, and the wall reflection in
// one in-place sweep. Compile it with -ffp-contract=off like the solver.
#pragma once

#include <cmath>
#include <cstddef>

#include "common/grid.h"

namespace zpr::oracle {

using grid::kLastInterior;
using grid::stateIndex;

inline float round1(double v) { return static_cast<float>(v); }

struct Constants {
  double gamma, c1, c2, c3, c4;  // single-precision values held in double
};

inline Constants constantsFor(float gamma) {
  Constants k;
  k.gamma = gamma;
  k.c1 = round1(1.0 / round1(double(gamma) + 1.0));
  k.c2 = round1(double(gamma) - 1.0);
  k.c3 = round1(1.0 / k.c2);
  k.c4 = round1(1.0 / double(gamma));
  return k;
}

struct Quantities {
  float rho, vel[3], p, s, a, q, h;
};

inline Quantities quantities(const float* Q, const Constants& k) {
  Quantities c;
  c.rho = Q[0];
  const float r = round1(1.0 / c.rho);
  c.vel[0] = round1(double(Q[1]) * r);
  c.vel[1] = round1(double(Q[2]) * r);
  c.vel[2] = round1(double(Q[3]) * r);
  const double u = c.vel[0], v = c.vel[1], w = c.vel[2];
  c.q = round1((u * u + v * v) + w * w);
  const float kinetic = round1(double(c.rho) * 0.5 * c.q);
  c.p = round1((double(Q[4]) - kinetic) * k.c2);
  c.s = round1(double(c.p) * k.gamma * r);
  c.a = round1(std::sqrt(double(c.s)));
  c.h = round1(double(c.s) * k.c3 + 0.5 * c.q);
  return c;
}

// F+ (positive = true) or F- of one cell along axis 0 (x), 1 (y) or 2 (z).
inline void splitFlux(const Quantities& c, int axis, bool positive, const Constants& k, float F[5]) {
  const double un = c.vel[axis], a = c.a, rho = c.rho;
  const float m = round1(un / a);
  const bool zero = positive ? m <= -1 : m > 1;
  const bool full = positive ? m >= 1 : m < -1;
  float mass, normal, energy;
  if (zero) {
    for (int i = 0; i < 5; ++i) F[i] = 0;
    return;
  }
  if (full) {
    mass = round1(rho * un);
    normal = round1(double(mass) * un + c.p);
    energy = round1(double(mass) * c.h);
  } else if (positive) {
    const float mp1 = round1(double(m) + 1);
    mass = round1(0.25 * rho * a * (double(mp1) * mp1));
    const float lean = round1((2 * a - un) * k.c4);
    normal = round1(double(mass) * (un + lean));
    const float amu = round1(a - un);
    const float damp = round1(double(amu) * amu * k.c1);
    energy = round1(double(mass) * (double(c.s) * k.c3 - damp + 0.5 * c.q));
  } else {
    const float mm1 = round1(double(m) - 1);
    mass = round1(-0.25 * rho * a * (double(mm1) * mm1));
    const float lean = round1((-2 * a - un) * k.c4);
    normal = round1(double(mass) * (un + lean));
    const float amu = round1(-a - un);
    const float damp = round1(double(amu) * amu * k.c1);
    energy = round1(double(mass) * (double(c.s) * k.c3 - damp + 0.5 * c.q));
  }
  F[0] = mass;
  for (int d = 0; d < 3; ++d) F[1 + d] = d == axis ? normal : round1(double(mass) * c.vel[d]);
  F[4] = energy;
}

// Every face flux of a level into the three arrays (the low faces of cells 1..251).
inline void faceFluxes(const float* Q, float* fluxX, float* fluxY, float* fluxZ, float gamma) {
  const Constants k = constantsFor(gamma);
  float* flux[3] = {fluxX, fluxY, fluxZ};
  for (int x = 1; x <= kLastInterior + 1; ++x)
    for (int y = 1; y <= kLastInterior + 1; ++y)
      for (int z = 1; z <= kLastInterior + 1; ++z) {
        const Quantities here = quantities(Q + stateIndex(x, y, z), k);
        const int low[3][3] = {{x - 1, y, z}, {x, y - 1, z}, {x, y, z - 1}};
        for (int axis = 0; axis < 3; ++axis) {
          const Quantities below = quantities(Q + stateIndex(low[axis][0], low[axis][1], low[axis][2]), k);
          float plus[5], minus[5];
          splitFlux(below, axis, true, k, plus);
          splitFlux(here, axis, false, k, minus);
          for (int c = 0; c < 5; ++c) flux[axis][stateIndex(x, y, z, c)] = round1(double(plus[c]) + minus[c]);
        }
      }
}

// The net flux of component c into interior cell (x, y, z): each axis' difference
// rounded once, their sum in double.
inline double netFlux(const float* fluxX, const float* fluxY, const float* fluxZ, int x, int y, int z, int c) {
  const float dx = round1(double(fluxX[stateIndex(x, y, z, c)]) - fluxX[stateIndex(x + 1, y, z, c)]);
  const float dy = round1(double(fluxY[stateIndex(x, y, z, c)]) - fluxY[stateIndex(x, y + 1, z, c)]);
  const float dz = round1(double(fluxZ[stateIndex(x, y, z, c)]) - fluxZ[stateIndex(x, y, z + 1, c)]);
  return (double(dx) + dy) + dz;
}

// One level step: all face fluxes into the three arrays, then the update.
inline void levelStep(float* Q, float* fluxX, float* fluxY, float* fluxZ, float dt, float gamma) {
  faceFluxes(Q, fluxX, fluxY, fluxZ, gamma);
  for (int x = 1; x <= kLastInterior; ++x)
    for (int y = 1; y <= kLastInterior; ++y)
      for (int z = 1; z <= kLastInterior; ++z)
        for (int c = 0; c < 5; ++c) {
          const float increment = round1(dt * netFlux(fluxX, fluxY, fluxZ, x, y, z, c));
          float& q = Q[stateIndex(x, y, z, c)];
          q = round1(double(q) + increment);
        }
}

// The boundary step for wall normals inside [-1, 1].
inline void boundaryStep(float* coarse, float* fine, const float* geometry, int ground) {
  // 1. Wall reflection, in place, in sweep order.
  for (int x = 1; x <= kLastInterior; ++x)
    for (int y = 1; y <= kLastInterior; ++y)
      for (int z = 1; z <= kLastInterior; ++z) {
        const float* g = geometry + grid::geometryIndex(x, y, z);
        if (g[0] != 1.0f) continue;
        const double nx = g[1], ny = g[2], nz = g[3];
        const int mx = int(std::trunc(x + nx + 0.5)), my = int(std::trunc(y + ny + 0.5)),
                  mz = int(std::trunc(z + nz + 0.5));
        const float* m = fine + stateIndex(mx, my, mz);
        const float rho = m[0];
        const float r = round1(1.0 / rho);
        const float u = round1(double(m[1]) * r), v = round1(double(m[2]) * r), w = round1(double(m[3]) * r),
                    e = round1(double(m[4]) * r);
        const float d = round1((ny * v + nx * u) + nz * w);
        const float u2 = round1(u - nx * 2 * d), v2 = round1(v - ny * 2 * d), w2 = round1(w - nz * 2 * d);
        float* q = fine + stateIndex(x, y, z);
        q[0] = rho;
        q[1] = round1(double(rho) * u2);
        q[2] = round1(double(rho) * v2);
        q[3] = round1(double(rho) * w2);
        q[4] = round1(double(rho) * e);
      }
  // 2. Restriction into the coarse block.
  for (int X = 1; X <= 50; ++X)
    for (int Y = 1; Y <= 50; ++Y)
      for (int Z = 1; Z <= 50; ++Z)
        for (int c = 0; c < 5; ++c) {
          float sum = 0;
          for (int i = 5 * X - 4; i <= 5 * X; ++i)
            for (int j = 5 * Y - 4; j <= 5 * Y; ++j)
              for (int l = 5 * Z - 4; l <= 5 * Z; ++l) sum = round1(double(sum) + fine[stateIndex(i, j, l, c)]);
          coarse[stateIndex(100 + X, 100 + Y, 100 + Z, c)] = round1(double(sum) * 0.008f);
        }
  // 3. Fine ghost faces from the coarse neighbours of the block.
  for (int face = 0; face < 6; ++face)
    for (int a = 1; a <= 50; ++a)
      for (int b = 1; b <= 50; ++b)
        for (int i = 5 * a - 4; i <= 5 * a; ++i)
          for (int j = 5 * b - 4; j <= 5 * b; ++j) {
            const int side = face % 2 == 0 ? 100 : 151, ghost = face % 2 == 0 ? 0 : 251;
            std::size_t from, to;
            if (face < 2) {
              from = stateIndex(side, 100 + a, 100 + b);
              to = stateIndex(ghost, i, j);
            } else if (face < 4) {
              from = stateIndex(100 + a, side, 100 + b);
              to = stateIndex(i, ghost, j);
            } else {
              from = stateIndex(100 + a, 100 + b, side);
              to = stateIndex(i, j, ghost);
            }
            for (int c = 0; c < 5; ++c) fine[to + c] = coarse[from + c];
          }
  // 4. Ground plane.
  if (ground == 1) {
    for (int x = 1; x <= kLastInterior; ++x)
      for (int y = 1; y <= kLastInterior; ++y)
        for (int c = 0; c < 5; ++c) {
          const float v = fine[stateIndex(x, y, 1, c)];
          fine[stateIndex(x, y, 0, c)] = c == 3 ? -v : v;
        }
    for (int x = 1; x <= kLastInterior; ++x)
      for (int y = 1; y <= kLastInterior; ++y)
        for (int k = 1; k <= 100; ++k)
          for (int c = 0; c < 5; ++c) {
            const float v = coarse[stateIndex(x, y, 100 + k, c)];
            coarse[stateIndex(x, y, 101 - k, c)] = c == 3 ? -v : v;
          }
  }
}

// The time-step loop of the library.
inline int run(float* coarse, float* fine, const float* geometry, float* fluxX, float* fluxY, float* fluxZ,
               float dt, float gamma, int steps, int ground) {
  while (steps > 0) {
    boundaryStep(coarse, fine, geometry, ground);
    levelStep(fine, fluxX, fluxY, fluxZ, dt, gamma);
    levelStep(coarse, fluxX, fluxY, fluxZ, dt, gamma);
    --steps;
  }
  return steps;
}

}  // namespace zpr::oracle
