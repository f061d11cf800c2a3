// The per-cell arithmetic of the level step: cell quantities and split fluxes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "solver/flux.h"
#include "solver/oracle.h"
#include "solver/full_grid.h"
#include "solver/solver.h"

namespace {

using zpr::solver::FluxKernel;
using zpr::solver::GasConstants;
using zpr::solver::Part;
using zpr::solver::Simd;
using zpr::testing::kGamma;
using zpr::testing::setCell;

// Runs the vector flux kernel on batches of cells and compares its results with the scalar oracle,
// bit for bit, at each lane width the machine supports. States pass through evaluate, which lays
// out cell quantities and split fluxes lane by lane, while literal fills the same order for one
// cell, so one index serves both sides. The later tests take the 4-lane path through splitOf and
// check physical properties against a double-precision Euler flux. The sonic test skips conserved
// variables and hands the kernel a ready-made cell, and the last test pins how the gas constants
// are rounded.
constexpr int kSplits = 6;                // F+x, F-x, F+y, F-y, F+z, F-z
constexpr int kQuantities = 9;            // rho, u, v, w, p, a, s, q, h
// Nine quantities plus six fluxes of five components make 39 values. Component c of split s is
// value 9 + 5s + c, so the energy part of F-y (s = 3, c = 4) is value 28.
constexpr int kOut = kQuantities + 5 * kSplits;

// Evaluates W cells (five components each, cell-major) through the vector kernel:
// out[k * W + lane] holds value k (quantities, then the six split fluxes).
template <int W>
ZPR_INLINE void evaluate(const float* cells, const GasConstants& g, float* out) {
  using S = Simd<W>;
  using K = FluxKernel<W>;
  typename S::F q[5];
  // Turns cell-major input into one vector per component: q[0] then holds the density of W cells,
  // q[4] their energy.
  S::deinterleave5(cells, q);
  const typename K::Cell c = K::cell(q, g);
  const typename S::F values[kQuantities] = {c.rho, c.vel[0], c.vel[1], c.vel[2], c.p, c.a, c.s, c.q, c.h};
  for (int k = 0; k < kQuantities; ++k) S::store(out + k * W, values[k]);
  typename S::F f[kSplits][5];
  K::splits(c, g, f);
  for (int s = 0; s < kSplits; ++s)
    for (int comp = 0; comp < 5; ++comp) S::store(out + (kQuantities + 5 * s + comp) * W, f[s][comp]);
}

// The target attribute enables AVX-512 for this function alone, leaving the rest of the file
// runnable on a lesser CPU. Call it only once isaSupported has confirmed the instruction set, or
// it can stop on an illegal instruction.
__attribute__((target("avx512f"))) void evaluate16(const float* cells, const GasConstants& g, float* out) {
  evaluate<16>(cells, g, out);
}
__attribute__((target("avx2"))) void evaluate8(const float* cells, const GasConstants& g, float* out) {
  evaluate<8>(cells, g, out);
}
void evaluate4(const float* cells, const GasConstants& g, float* out) { evaluate<4>(cells, g, out); }

// The same values from the literal form, for one cell.
std::array<float, kOut> literal(const float* q, float gamma) {
  const auto k = zpr::oracle::constantsFor(gamma);
  const auto c = zpr::oracle::quantities(q, k);
  std::array<float, kOut> out{c.rho, c.vel[0], c.vel[1], c.vel[2], c.p, c.a, c.s, c.q, c.h};
  // Even s is the plus part and s / 2 the axis, matching the order K::splits is read in. For
  // example, s = 3 gives axis 1, minus part, written from value 24.
  for (int s = 0; s < kSplits; ++s) zpr::oracle::splitFlux(c, s / 2, s % 2 == 0, k, out.data() + kQuantities + 5 * s);
  return out;
}

// Two NaNs match whatever their sign or payload. Everything else must agree in its bits, so +0 and
// -0 count as different, which a plain == would let through.
bool sameValue(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  std::uint32_t ia, ib;
  std::memcpy(&ia, &a, 4);
  std::memcpy(&ib, &b, 4);
  return ia == ib;
}

// Physical states across every Mach regime, plus the states that break the step.
std::vector<std::array<float, 5>> sampleStates() {
  std::vector<std::array<float, 5>> states;
  for (int i = 0; i < 4000; ++i) {
    // Each state draws from its own block of ten noise indices, so no two quantities share a draw:
    // state 1 uses 10 to 14.
    const float rho = 0.05f + 3.0f * (0.5f + 0.5f * zpr::testing::noise(10 * i));
    const float p = 0.02f + 2.0f * (0.5f + 0.5f * zpr::testing::noise(10 * i + 1));
    const float speed = 4.0f;
    std::array<float, 5> q;
    setCell(q.data(), rho, speed * zpr::testing::noise(10 * i + 2), speed * zpr::testing::noise(10 * i + 3),
            speed * zpr::testing::noise(10 * i + 4), p);
    states.push_back(q);
  }
  // The energy is p / (gamma - 1) with p = 1 / gamma, which makes the speed of sound 1.
  states.push_back({1, 0, 0, 0, 1 / (kGamma * (kGamma - 1))});   // at rest
  states.push_back({1, -0.5f, 0, 0, -1.0f});                     // negative pressure
  states.push_back({0, 0, 0, 0, 1});                             // zero density
  states.push_back({1e-30f, 1e-31f, 0, 0, 1e-30f});              // tiny density
  states.push_back({1e30f, 1e30f, -1e30f, 1e29f, 1e38f});        // overflowing terms
  states.push_back({1, 1e-40f, -1e-42f, 0, 2});                  // subnormal momenta
  states.push_back({-1, 0.3f, 0, 0, 1});                         // negative density
  states.push_back({NAN, 0, 0, 0, 1});
  states.push_back({1, INFINITY, 0, 0, 1});
  return states;
}

TEST(SplitFlux, VectorKernelMatchesTheLiteralFormAtEveryWidth) {
  const GasConstants g = zpr::solver::makeGasConstants(kGamma);
  struct Width {
    int lanes;
    void (*evaluate)(const float*, const GasConstants&, float*);
    zpr::solver::Isa isa;
  };
  const Width widths[] = {{16, evaluate16, zpr::solver::Isa::kAvx512},
                          {8, evaluate8, zpr::solver::Isa::kAvx2},
                          {4, evaluate4, zpr::solver::Isa::kBase}};
  // The 4000 generated and 9 special states are padded to 4016, a multiple of 16 and so of 8 and
  // 4. Without the padding the last batch would read past the end of the vector.
  auto states = sampleStates();
  while (states.size() % 16 != 0) states.push_back(states.front());
  for (const Width& width : widths) {
    // A width the CPU lacks is skipped without failing, so a pass covers only the widths this
    // machine can run.
    if (!zpr::solver::isaSupported(width.isa)) continue;
    const int W = width.lanes;
    for (std::size_t first = 0; first < states.size(); first += W) {
      // Sized for the widest case; narrower widths use the front of both buffers.
      float cells[5 * 16], out[kOut * 16];
      for (int lane = 0; lane < W; ++lane) std::memcpy(cells + 5 * lane, states[first + lane].data(), 20);
      width.evaluate(cells, g, out);
      for (int lane = 0; lane < W; ++lane) {
        const auto expected = literal(states[first + lane].data(), kGamma);
        for (int k = 0; k < kOut; ++k)
          ASSERT_TRUE(sameValue(out[k * W + lane], expected[k]))
              << W << " lanes, state " << first + lane << ", value " << k << ": " << out[k * W + lane] << " vs "
              << expected[k];
      }
    }
  }
}

// F+ and F- of one state along one axis, from the vector kernel.
struct SplitPair {
  std::array<float, 5> plus, minus;
};

// Fills all four lanes with the same state and reads back lane 0.
SplitPair splitOf(const float q[5], int axis) {
  float cells[5 * 4], out[kOut * 4];
  for (int lane = 0; lane < 4; ++lane) std::memcpy(cells + 5 * lane, q, 20);
  evaluate4(cells, zpr::solver::makeGasConstants(kGamma), out);
  SplitPair s;
  for (int comp = 0; comp < 5; ++comp) {
    // The two parts of an axis lie ten values apart from the next axis, minus five after plus. For
    // axis 1, component 2, plus is value 21 at out[84] and minus is value 26 at out[104].
    s.plus[comp] = out[(kQuantities + 10 * axis + comp) * 4];
    s.minus[comp] = out[(kQuantities + 10 * axis + 5 + comp) * 4];
  }
  return s;
}

// Full Euler flux of a state along an axis, in double.
std::array<double, 5> eulerFlux(const float q[5], int axis) {
  // Divides by the density, so the state must have a nonzero one.
  const double rho = q[0], vel[3] = {q[1] / rho, q[2] / rho, q[3] / rho};
  const double p = (kGamma - 1) * (q[4] - 0.5 * rho * (vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]));
  // h is the total enthalpy per unit mass, which makes the energy flux rho * un * h equal to un *
  // (E + p).
  const double un = vel[axis], h = (q[4] + p) / rho;
  std::array<double, 5> f{rho * un, 0, 0, 0, rho * un * h};
  for (int d = 0; d < 3; ++d) f[1 + d] = rho * un * vel[d] + (d == axis ? p : 0.0);
  return f;
}

TEST(SplitFlux, PartsSumToTheEulerFluxInEveryMachRange) {
  const float machs[] = {-2.5f, -1.0f, -0.7f, -0.2f, 0.0f, 0.4f, 0.999f, 1.0f, 1.8f};
  for (int axis = 0; axis < 3; ++axis)
    for (float mach : machs) {
      float vel[3] = {0.3f, -0.2f, 0.1f};
      // Only the normal velocity is replaced; the other two stay nonzero so that the transverse
      // momentum fluxes are tested too.
      vel[axis] = mach * std::sqrt(kGamma * 0.8f / 1.2f);  // speed of sound at rho 1.2, p 0.8
      float q[5];
      setCell(q, 1.2f, vel[0], vel[1], vel[2], 0.8f);
      const SplitPair s = splitOf(q, axis);
      const auto full = eulerFlux(q, axis);
      for (int comp = 0; comp < 5; ++comp)
        EXPECT_NEAR(double(s.plus[comp]) + s.minus[comp], full[comp], 2e-6 * (1 + std::fabs(full[comp])))
            << "axis " << axis << ", Mach " << mach << ", component " << comp;
    }
}

TEST(SplitFlux, FluidAtRestPushesOnlyWithItsPressure) {
  float q[5];
  setCell(q, 1.3f, 0, 0, 0, 0.9f);
  const float p = 0.9f, a = std::sqrt(kGamma * p / 1.3f);
  for (int axis = 0; axis < 3; ++axis) {
    const SplitPair s = splitOf(q, axis);
    // At rest each side sends a quarter of rho * a, in opposite directions, and the pressure is
    // shared equally.
    EXPECT_NEAR(s.plus[0], 0.25 * 1.3 * a, 1e-6);
    EXPECT_NEAR(s.minus[0], -0.25 * 1.3 * a, 1e-6);
    EXPECT_NEAR(s.plus[1 + axis], p / 2, 1e-6);
    EXPECT_NEAR(s.minus[1 + axis], p / 2, 1e-6);
    // Between two identical cells at rest the face carries the pressure and nothing else.
    for (int comp = 0; comp < 5; ++comp) {
      // The exact comparison with zero below needs the two parts to cancel to the last bit, not
      // just within a tolerance.
      const float face = s.plus[comp] + s.minus[comp];
      if (comp == 1 + axis)
        EXPECT_NEAR(face, p, 1e-6);
      else
        EXPECT_EQ(face, 0.0f) << "axis " << axis << ", component " << comp;
    }
  }
}

TEST(SplitFlux, SupersonicFlowIsPureUpwinding) {
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {1.0f, -1.0f}) {
      float vel[3] = {0.1f, 0.2f, -0.1f};
      vel[axis] = sign * 1.7f;  // Mach about 1.4 at rho 1, p 1/gamma
      float q[5];
      // With rho 1 and p 1 / gamma the speed of sound is 1, so the normal Mach number is 1.7 in
      // size, well clear of the threshold.
      setCell(q, 1.0f, vel[0], vel[1], vel[2], 1 / kGamma);
      const SplitPair s = splitOf(q, axis);
      const auto& carried = sign > 0 ? s.plus : s.minus;
      const auto& dropped = sign > 0 ? s.minus : s.plus;
      const auto full = eulerFlux(q, axis);
      for (int comp = 0; comp < 5; ++comp) {
        EXPECT_EQ(dropped[comp], 0.0f) << "axis " << axis << ", sign " << sign << ", component " << comp;
        EXPECT_NEAR(carried[comp], full[comp], 2e-6 * (1 + std::fabs(full[comp])));
      }
    }
}

// A cell built directly from its quantities, so that m = un / a is exactly +-1.
template <int W>
typename FluxKernel<W>::Cell sonicCell(float un) {
  using S = Simd<W>;
  typename FluxKernel<W>::Cell c;
  c.rho = S::splat(1.25f);
  c.vel[0] = S::splat(un);
  c.vel[1] = S::splat(0.25f);
  c.vel[2] = S::splat(-0.5f);
  // 0.75 and its square 0.5625 are exact in binary, so dividing un = +-0.75 by a leaves no
  // rounding that could move m off the threshold.
  c.a = S::splat(0.75f);
  c.s = S::splat(0.5625f);
  c.p = S::splat(0.5625f * 1.25f / kGamma);
  // q is the squared speed: 0.3125 is 0.25 squared plus 0.5 squared. For un = 0.75 it comes to
  // 0.875.
  c.q = S::splat(un * un + 0.3125f);
  c.h = S::splat(0.5625f / (kGamma - 1) + 0.5f * (un * un + 0.3125f));
  FluxKernel<W>::widen(c, zpr::solver::makeGasConstants(kGamma));
  return c;
}

TEST(SplitFlux, SonicThresholdsFollowTheTable) {
  using K = FluxKernel<4>;
  const GasConstants g = zpr::solver::makeGasConstants(kGamma);
  typename Simd<4>::F plus[5], minus[5];

  // m = 1: full flux in F+, the subsonic formula (a zero mass flux) in F-.
  const auto up = sonicCell<4>(0.75f);
  K::split<0, Part::kPlus>(up, g, plus);
  K::split<0, Part::kMinus>(up, g, minus);
  EXPECT_EQ(plus[0][0], 1.25f * 0.75f);
  // The expected momentum is summed in double and rounded to float once: 0.9375 * 0.75 = 0.703125,
  // plus the pressure. A kernel that rounded in between could miss it by a bit.
  EXPECT_EQ(plus[1][0], float(double(1.25f * 0.75f) * 0.75 + up.p[0]));
  EXPECT_EQ(plus[4][0], 1.25f * 0.75f * up.h[0]);
  for (int comp = 0; comp < 5; ++comp) EXPECT_EQ(minus[comp][0], 0.0f) << comp;

  // m = -1: F+ is zero, F- takes the subsonic formula, which meets the full flux.
  const auto down = sonicCell<4>(-0.75f);
  K::split<0, Part::kPlus>(down, g, plus);
  K::split<0, Part::kMinus>(down, g, minus);
  for (int comp = 0; comp < 5; ++comp) EXPECT_EQ(plus[comp][0], 0.0f) << comp;
  EXPECT_EQ(minus[0][0], -1.25f * 0.75f);
  // Momentum and energy get a tolerance here because the subsonic formula equals the full flux
  // mathematically but may round differently.
  EXPECT_NEAR(minus[1][0], -1.25 * 0.75 * -0.75 + down.p[0], 1e-6);
  EXPECT_NEAR(minus[4][0], -1.25 * 0.75 * down.h[0], 1e-6);
}

TEST(SplitFlux, GasConstantsRoundGammaPlusAndMinusOneFirst) {
  const GasConstants g = zpr::solver::makeGasConstants(1.3f);
  EXPECT_EQ(g.c2, float(double(1.3f) - 1.0));
  // Gamma + 1 is rounded to float before the division; dividing by the unrounded double sum could
  // change the last bit. c3 likewise starts from the rounded c2, while c4 needs no such step
  // because gamma is already a float.
  EXPECT_EQ(g.c1, float(1.0 / double(float(double(1.3f) + 1.0))));
  EXPECT_EQ(g.c3, float(1.0 / double(g.c2)));
  EXPECT_EQ(g.c4, float(1.0 / double(1.3f)));
}

}  // namespace
