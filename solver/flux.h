// Per-cell bodies of the level step: cell quantities and van Leer split fluxes.
//
// Every named quantity and sub-term is formed in double from single-precision
// operands and rounded once to single precision, in the association written in the
// comments. Quantities formed by one operation (+, -, *, /, square root) on
// single-precision operands are evaluated directly in single precision: double
// carries more than twice the bits, so rounding through double gives the same
// value. Both Mach regimes are computed for every lane and the result selected,
// which keeps the loops free of branches.
#pragma once

#include "common/gas.h"
#include "solver/simd.h"

namespace zpr::solver {

// The gas constants of one level step, formed in double and rounded once.
using zpr::GasConstants;
using zpr::makeGasConstants;

// Split-flux selectors: the positive part is taken from the cell on the low side of
// a face, the negative part from the cell on the high side.
enum class Part { kPlus, kMinus };

template <int W>
struct FluxKernel {
  using S = Simd<W>;
  using F = typename S::F;
  using D = typename S::D;
  using M = typename S::M;

  // The quantities of W cells, and the double values the split fluxes reuse:
  // rho, a and the velocity widened, s c3, 0.5 q and p widened.
  struct Cell {
    F rho, vel[3], p, a, s, q, h;
    D rhoD, aD, velD[3], sc3, halfQ, pD;
  };

  // The gas constants in double lanes. Formed once per pass: a double splat of a
  // single-precision member formed at every use is not hoisted out of the loops.
  struct Wide {
    D gamma, c1, c2, c3, c4;
  };
  ZPR_INLINE static Wide wideOf(const GasConstants& g) {
    return {S::wide(S::splat(g.gamma)), S::wide(S::splat(g.c1)), S::wide(S::splat(g.c2)), S::wide(S::splat(g.c3)),
            S::wide(S::splat(g.c4))};
  }

  ZPR_INLINE static Cell cell(const F Q[5], const GasConstants& g) { return cell(Q, wideOf(g)); }
  ZPR_INLINE static void widen(Cell& c, const GasConstants& g) { widen(c, wideOf(g)); }
  template <int Axis, Part P>
  ZPR_INLINE static void split(const Cell& c, const GasConstants& g, F out[5]) {
    split<Axis, P>(c, wideOf(g), out);
  }

  ZPR_INLINE static Cell cell(const F Q[5], const Wide& g) {
    Cell c;
    c.rho = Q[0];
    const F r = S::splat(1.0f) / c.rho;
    c.vel[0] = Q[1] * r;
    c.vel[1] = Q[2] * r;
    c.vel[2] = Q[3] * r;
    const D u = S::wide(c.vel[0]), v = S::wide(c.vel[1]), w = S::wide(c.vel[2]);
    c.q = S::narrow((u * u + v * v) + w * w);
    const D q = S::wide(c.q);
    const F kinetic = S::narrow((S::wide(c.rho) * 0.5) * q);           // rho * 0.5 * q
    c.p = S::narrow((S::wide(Q[4]) - S::wide(kinetic)) * g.c2);  // (Q4 - rho 0.5 q) c2
    c.s = S::narrow((S::wide(c.p) * g.gamma) * S::wide(r));     // p gamma r
    c.a = S::sqrt(c.s);
    widen(c, g);
    c.h = S::narrow(c.sc3 + c.halfQ);  // s c3 + 0.5 q
    return c;
  }

  // A cell's single-precision quantities kept in a row buffer of `rowLanes` lanes per
  // quantity, and loaded again with their double values formed anew (the same
  // values wherever they are formed).
  static constexpr int kQuantities = 9;
  ZPR_INLINE static void store(float* at, int rowLanes, int z0, const Cell& c) {
    const F values[kQuantities] = {c.rho, c.vel[0], c.vel[1], c.vel[2], c.p, c.a, c.s, c.q, c.h};
    for (int i = 0; i < kQuantities; ++i) S::store(at + i * rowLanes + z0, values[i]);
  }
  ZPR_INLINE static Cell load(const float* at, int rowLanes, int z0, const Wide& g) {
    auto get = [&](int i) { return S::load(at + i * rowLanes + z0); };
    Cell c;
    c.rho = get(0);
    for (int d = 0; d < 3; ++d) c.vel[d] = get(1 + d);
    c.p = get(4);
    c.a = get(5);
    c.s = get(6);
    c.q = get(7);
    c.h = get(8);
    widen(c, g);
    return c;
  }

  // The double values of a cell that the split fluxes share, from its single-precision
  // quantities (the same conversions and products wherever they are formed).
  ZPR_INLINE static void widen(Cell& c, const Wide& g) {
    c.rhoD = S::wide(c.rho);
    c.aD = S::wide(c.a);
    for (int d = 0; d < 3; ++d) c.velD[d] = S::wide(c.vel[d]);
    c.sc3 = S::wide(c.s) * g.c3;
    c.halfQ = 0.5 * S::wide(c.q);
    c.pD = S::wide(c.p);
  }
  // All six split fluxes of W cells: F+ and F- along x, then y, then z.
  ZPR_INLINE static void splits(const Cell& c, const GasConstants& g, F out[6][5]) { splits(c, wideOf(g), out); }
  ZPR_INLINE static void splits(const Cell& c, const Wide& g, F out[6][5]) {
    split<0, Part::kPlus>(c, g, out[0]);
    split<0, Part::kMinus>(c, g, out[1]);
    split<1, Part::kPlus>(c, g, out[2]);
    split<1, Part::kMinus>(c, g, out[3]);
    split<2, Part::kPlus>(c, g, out[4]);
    split<2, Part::kMinus>(c, g, out[5]);
  }

  // The positive or negative split flux of W cells along `Axis` (0 x, 1 y, 2 z).
  template <int Axis, Part P>
  ZPR_INLINE static void split(const Cell& c, const Wide& g, F out[5]) {
    constexpr bool plus = P == Part::kPlus;
    const F un = c.vel[Axis];
    const F m = un / c.a;
    const D rho = c.rhoD, a = c.aD, und = c.velD[Axis];

    // Subsonic branch.
    const F mShift = plus ? m + 1.0f : m - 1.0f;
    const D mShiftD = S::wide(mShift);
    // (rho * -0.25) a x is exactly -((rho * 0.25) a x), so both parts share the product.
    const D quarter = (rho * 0.25) * a;
    const F massSub = S::narrow(plus ? quarter * (mShiftD * mShiftD) : -(quarter * (mShiftD * mShiftD)));
    const D massSubD = S::wide(massSub);
    const F lean = S::narrow(((plus ? 2.0 : -2.0) * a - und) * g.c4);  // (+-2a - un) c4
    const F normalSub = S::narrow(massSubD * (und + S::wide(lean)));
    const F sound = plus ? c.a - un : -c.a - un;
    const D soundD = S::wide(sound);
    const F damp = S::narrow((soundD * soundD) * g.c1);  // (+-a - un)^2 c1
    const F energySub =
        S::narrow(massSubD * ((c.sc3 - S::wide(damp)) + c.halfQ));

    // Supersonic branch: the full flux.
    const F massSup = c.rho * un;
    const F normalSup = S::narrow(S::wide(massSup) * und + c.pD);
    const F energySup = massSup * c.h;

    // m = 1 is supersonic for the positive part only; a NaN Mach number is subsonic.
    const M full = plus ? (m >= 1.0f) : (m < -1.0f);
    const M none = plus ? (m <= -1.0f) : (m > 1.0f);
    const F zero{};
    const F mass = S::select(full, massSup, massSub);
    out[0] = S::select(none, zero, mass);
    for (int d = 0; d < 3; ++d) {
      const F value = d == Axis ? S::select(full, normalSup, normalSub) : mass * c.vel[d];
      out[1 + d] = S::select(none, zero, value);
    }
    out[4] = S::select(none, zero, S::select(full, energySup, energySub));
  }
};

}  // namespace zpr::solver
