// Cell and face bodies of the second-order level step, shared by the CPU library
// (SIMD lanes) and the GPU kernels (one cell per thread).
//
// The scheme is MUSCL-Hancock in primitive variables (rho, u, v, w, p): each cell
// gets a limited slope per axis, its state is carried half a time step ahead with
// the quasi-linear Euler equations, and the two states extrapolated to a face from
// either side are split with van Leer's fluxes. A face falls back to the first-order
// flux of the two unreconstructed cells when the four cells its stencil covers are
// not all open flow cells (a ghost layer or a wall cell among them), or when either
// extrapolated state has a density or pressure that is not positive.
//
// Everything is single precision and written once for a value type T: float, or a
// vector of float lanes. `O` supplies what differs between the two (select, min,
// square root); masks are bool for float and lane masks for vectors.
#pragma once

#include <cmath>

#include "common/gas.h"
#include "common/grid.h"

// Every body is inlined into its caller: the CPU library instantiates them inside
// functions built for wider instruction sets, which a separate copy would not use.
#if defined(__CUDACC__)
#define ZPR_SO_HD __host__ __device__
#else
#define ZPR_SO_HD [[gnu::always_inline]]
#endif

namespace zpr::second_order {

// Primitive components.
enum Primitive : int { kRho = 0, kVelX = 1, kVelY = 2, kVelZ = 3, kPressure = 4 };

// Operations on plain floats (the GPU kernels and the literal reference forms).
struct ScalarOps {
  using T = float;
  using Mask = bool;
  ZPR_SO_HD static float select(bool m, float a, float b) { return m ? a : b; }
  ZPR_SO_HD static float min(float a, float b) { return a < b ? a : b; }
  ZPR_SO_HD static float abs(float a) { return a < 0.0f ? -a : a; }
  ZPR_SO_HD static float sqrt(float a) { return sqrtf(a); }
  ZPR_SO_HD static bool both(bool a, bool b) { return a && b; }
  ZPR_SO_HD static float zero() { return 0.0f; }
};

// Conserved state -> primitive state.
template <class O>
ZPR_SO_HD inline void primitiveOf(const typename O::T Q[5], const GasConstants& g, typename O::T W[5]) {
  using T = typename O::T;
  const T rho = Q[0];
  const T r = 1.0f / rho;
  const T u = Q[1] * r, v = Q[2] * r, w = Q[3] * r;
  const T q = (u * u + v * v) + w * w;
  W[kRho] = rho;
  W[kVelX] = u;
  W[kVelY] = v;
  W[kVelZ] = w;
  W[kPressure] = (Q[4] - rho * 0.5f * q) * g.c2;
}

// Monotonised-central limiter of the one-cell differences below and above a cell:
// zero at an extremum, else the central difference clipped to twice the smaller
// one-sided difference, so that neither face value passes a neighbour's value.
template <class O>
ZPR_SO_HD inline typename O::T limitedSlope(typename O::T below, typename O::T above) {
  using T = typename O::T;
  const T centre = 0.5f * (below + above);
  const T bound = 2.0f * O::min(O::abs(below), O::abs(above));
  const T size = O::min(O::abs(centre), bound);
  const T zero = O::zero();
  return O::select(below * above > zero, O::select(centre < zero, -size, size), zero);
}

// One cell after reconstruction: its primitive state, its limited slopes (one cell
// wide) and its state half a step later (the centre of its face states).
template <class O>
struct Reconstruction {
  using T = typename O::T;
  T W[5];
  T slope[3][5];
  T mid[5];
};

// The primitive time derivative's contribution of axis d, times -1: A_d(W) S for the
// slope S along d; r is 1 / rho.
template <class O>
ZPR_SO_HD inline void axisTerm(const typename O::T W[5], typename O::T r, const typename O::T S[5], int d,
                               float gamma, typename O::T out[5]) {
  const typename O::T un = W[kVelX + d];
  out[kRho] = un * S[kRho] + W[kRho] * S[kVelX + d];
  for (int k = 0; k < 3; ++k) out[kVelX + k] = un * S[kVelX + k];
  out[kVelX + d] = out[kVelX + d] + S[kPressure] * r;
  out[kPressure] = un * S[kPressure] + (gamma * W[kPressure]) * S[kVelX + d];
}

// Slopes of a cell from its neighbours below and above on each axis (each zero where
// `open` is false), and the half-step state. halfDt is half the time step in the
// level's cell units.
template <class O>
ZPR_SO_HD inline void reconstruct(Reconstruction<O>& c, const typename O::T below[3][5],
                                  const typename O::T above[3][5], const typename O::Mask open[3],
                                  float halfDt, const GasConstants& g) {
  using T = typename O::T;
  const T zero = O::zero();
  for (int d = 0; d < 3; ++d)
    for (int k = 0; k < 5; ++k)
      c.slope[d][k] = O::select(open[d], limitedSlope<O>(c.W[k] - below[d][k], above[d][k] - c.W[k]), zero);
  T terms[3][5];
  const T r = 1.0f / c.W[kRho];
  for (int d = 0; d < 3; ++d) axisTerm<O>(c.W, r, c.slope[d], d, g.gamma, terms[d]);
  for (int k = 0; k < 5; ++k) c.mid[k] = c.W[k] - halfDt * ((terms[0][k] + terms[1][k]) + terms[2][k]);
}

// The state a reconstructed cell extrapolates to its face on the high (+) or low (-)
// side along axis d.
template <class O>
ZPR_SO_HD inline void faceState(const Reconstruction<O>& c, int d, bool high, typename O::T out[5]) {
  for (int k = 0; k < 5; ++k) out[k] = high ? c.mid[k] + 0.5f * c.slope[d][k] : c.mid[k] - 0.5f * c.slope[d][k];
}

// Positive density and pressure (false for NaN).
template <class O>
ZPR_SO_HD inline typename O::Mask physical(const typename O::T W[5]) {
  using T = typename O::T;
  const T zero = O::zero();
  return O::both(W[kRho] > zero, W[kPressure] > zero);
}

// Van Leer's positive (Plus, taken from the low side of a face) or negative split
// flux along Axis of a primitive state. Both Mach regimes are formed and the result
// selected: m >= 1 is supersonic for the positive part, m < -1 for the negative;
// a NaN Mach number is subsonic.
template <class O, int Axis, bool Plus>
ZPR_SO_HD inline void splitFlux(const typename O::T W[5], const GasConstants& g, typename O::T F[5]) {
  using T = typename O::T;
  const T rho = W[kRho], p = W[kPressure];
  const T s = (g.gamma * p) / rho;  // square of the speed of sound
  const T a = O::sqrt(s);
  const T q = (W[kVelX] * W[kVelX] + W[kVelY] * W[kVelY]) + W[kVelZ] * W[kVelZ];
  const T un = W[kVelX + Axis];
  const T m = un / a;
  const T shift = Plus ? m + 1.0f : m - 1.0f;
  const T massSub = ((Plus ? 0.25f : -0.25f) * rho) * a * (shift * shift);
  const T normalSub = massSub * (un + ((Plus ? 2.0f : -2.0f) * a - un) * g.c4);
  const T sound = Plus ? a - un : -a - un;
  const T energySub = massSub * ((s * g.c3 - (sound * sound) * g.c1) + 0.5f * q);
  const T massSup = rho * un;
  const T normalSup = massSup * un + p;
  const T energySup = massSup * (s * g.c3 + 0.5f * q);
  const T zero = O::zero();
  const auto full = Plus ? (m >= 1.0f) : (m < -1.0f);
  const auto none = Plus ? (m <= -1.0f) : (m > 1.0f);
  const T mass = O::select(full, massSup, massSub);
  F[0] = O::select(none, zero, mass);
  for (int k = 0; k < 3; ++k) {
    const T value = k == Axis ? O::select(full, normalSup, normalSub) : mass * W[kVelX + k];
    F[1 + k] = O::select(none, zero, value);
  }
  F[4] = O::select(none, zero, O::select(full, energySup, energySub));
}

// The flux through a face along Axis. low/high: the cells' primitive states; lowFace
// and highFace: the states they extrapolate to the face; open: both cells may be
// reconstructed on this axis. The face takes the extrapolated states only when it is
// open and both are physical, else the cells' own states (first order).
template <class O, int Axis>
ZPR_SO_HD inline void faceFlux(const typename O::T low[5], const typename O::T lowFace[5],
                               const typename O::T high[5], const typename O::T highFace[5],
                               typename O::Mask open, const GasConstants& g, typename O::T F[5]) {
  using T = typename O::T;
  const typename O::Mask second = O::both(open, O::both(physical<O>(lowFace), physical<O>(highFace)));
  T left[5], right[5];
  for (int k = 0; k < 5; ++k) {
    left[k] = O::select(second, lowFace[k], low[k]);
    right[k] = O::select(second, highFace[k], high[k]);
  }
  T plus[5], minus[5];
  splitFlux<O, Axis, true>(left, g, plus);
  splitFlux<O, Axis, false>(right, g, minus);
  for (int k = 0; k < 5; ++k) F[k] = plus[k] + minus[k];
}

// ---- One cell at a time over a whole level (GPU threads, reference forms) --------

// A cell closed to reconstruction: a ghost cell, or a wall cell of the fine interior
// (geometry is null on the coarse level). A cell may be reconstructed along an axis
// when it and its two neighbours on that axis are all open.
ZPR_SO_HD inline bool closedCell(const float* geometry, int x, int y, int z) {
  constexpr int lo = grid::kFirstInterior, hi = grid::kLastInterior;
  if (x < lo || x > hi || y < lo || y > hi || z < lo || z > hi) return true;
  return geometry && geometry[grid::geometryIndex(x, y, z, grid::kFlag)] == grid::kWallFlag;
}

// A face side: the cell's reconstruction and the axes it is open on. A ghost cell
// keeps its own state (its slopes would reach outside the array).
struct Side {
  Reconstruction<ScalarOps> c;
  bool open[3];
};

ZPR_SO_HD inline void primitiveAt(const float* level, int x, int y, int z, const GasConstants& g, float W[5]) {
  primitiveOf<ScalarOps>(level + grid::stateIndex(x, y, z), g, W);
}

ZPR_SO_HD inline Side sideAt(const float* level, const float* geometry, int x, int y, int z, float halfDt,
                             const GasConstants& g) {
  Side s;
  primitiveAt(level, x, y, z, g, s.c.W);
  const int at[3] = {x, y, z};
  const bool closed = closedCell(geometry, x, y, z);
  float below[3][5], above[3][5];
  for (int d = 0; d < 3; ++d) {
    int lo[3] = {x, y, z}, hi[3] = {x, y, z};
    lo[d] = at[d] - 1;
    hi[d] = at[d] + 1;
    s.open[d] = !closed && !closedCell(geometry, lo[0], lo[1], lo[2]) && !closedCell(geometry, hi[0], hi[1], hi[2]);
    if (closed) continue;  // an interior cell: its neighbours lie inside the array
    primitiveAt(level, lo[0], lo[1], lo[2], g, below[d]);
    primitiveAt(level, hi[0], hi[1], hi[2], g, above[d]);
  }
  if (closed) {
    for (int k = 0; k < 5; ++k) {
      s.c.mid[k] = s.c.W[k];
      for (int d = 0; d < 3; ++d) s.c.slope[d][k] = 0.0f;
    }
    return s;
  }
  reconstruct<ScalarOps>(s.c, below, above, s.open, halfDt, g);
  return s;
}

// The flux through the face between two sides along Axis.
template <int Axis>
ZPR_SO_HD inline void sideFlux(const Side& low, const Side& high, const GasConstants& g, float F[5]) {
  float lowFace[5], highFace[5];
  faceState<ScalarOps>(low.c, Axis, true, lowFace);
  faceState<ScalarOps>(high.c, Axis, false, highFace);
  faceFlux<ScalarOps, Axis>(low.c.W, lowFace, high.c.W, highFace, low.open[Axis] && high.open[Axis], g, F);
}

// Low-face flux minus high-face flux of cell `here` at (x, y, z) along Axis.
template <int Axis>
ZPR_SO_HD inline void faceDifference(const float* level, const float* geometry, int x, int y, int z,
                                     const Side& here, float halfDt, const GasConstants& g, float diff[5]) {
  const int step[3] = {Axis == 0, Axis == 1, Axis == 2};
  const Side low = sideAt(level, geometry, x - step[0], y - step[1], z - step[2], halfDt, g);
  const Side high = sideAt(level, geometry, x + step[0], y + step[1], z + step[2], halfDt, g);
  float in[5], out[5];
  sideFlux<Axis>(low, here, g, in);
  sideFlux<Axis>(here, high, g, out);
  for (int k = 0; k < 5; ++k) diff[k] = in[k] - out[k];
}

// The net flux R of interior cell (x, y, z): (x term + y term) + z term. The level is
// advanced by Q + dt R.
ZPR_SO_HD inline void netFlux(const float* level, const float* geometry, int x, int y, int z, float dt,
                              const GasConstants& g, float R[5]) {
  const float halfDt = 0.5f * dt;
  const Side here = sideAt(level, geometry, x, y, z, halfDt, g);
  float dx[5], dy[5], dz[5];
  faceDifference<0>(level, geometry, x, y, z, here, halfDt, g, dx);
  faceDifference<1>(level, geometry, x, y, z, here, halfDt, g, dy);
  faceDifference<2>(level, geometry, x, y, z, here, halfDt, g, dz);
  for (int k = 0; k < 5; ++k) R[k] = (dx[k] + dy[k]) + dz[k];
}

}  // namespace zpr::second_order
