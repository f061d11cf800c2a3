// Portable SIMD vectors for the solver kernels.
//
// The kernels are templates over the lane count W and are instantiated once per
// instruction set (16 lanes inside AVX-512 functions, 8 inside AVX2 ones, 4 for
// the SSE2 baseline). Every operation used here (+, -, *, /, square root,
// conversion, compare, select, shuffle) is exact IEEE arithmetic on every path,
// so all instantiations produce the same bits. Nothing here may be contracted
// into a fused multiply-add: the solver is compiled with -ffp-contract=off.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#define ZPR_INLINE [[gnu::always_inline]] inline

namespace zpr::solver {

// GCC drops vector attributes on dependent sizes, so the three widths are spelt out.
template <int W>
struct VectorTypes;
template <>
struct VectorTypes<16> {
  typedef float F __attribute__((vector_size(64)));
  typedef double D __attribute__((vector_size(128)));
  typedef std::int32_t M __attribute__((vector_size(64)));
};
template <>
struct VectorTypes<8> {
  typedef float F __attribute__((vector_size(32)));
  typedef double D __attribute__((vector_size(64)));
  typedef std::int32_t M __attribute__((vector_size(32)));
};
template <>
struct VectorTypes<4> {
  typedef float F __attribute__((vector_size(16)));
  typedef double D __attribute__((vector_size(32)));
  typedef std::int32_t M __attribute__((vector_size(16)));
};

// W single-precision lanes (F), the same lanes widened to double (D), and lane masks (M).
template <int W>
struct Simd {
  using F = typename VectorTypes<W>::F;
  using D = typename VectorTypes<W>::D;
  using M = typename VectorTypes<W>::M;
  static constexpr int kLanes = W;

  ZPR_INLINE static F load(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  ZPR_INLINE static void store(float* p, F v) { std::memcpy(p, &v, sizeof v); }
  ZPR_INLINE static F splat(float v) { return F{} + v; }
  ZPR_INLINE static D wide(F v) { return __builtin_convertvector(v, D); }
  // Rounds each lane to single precision (round to nearest even).
  ZPR_INLINE static F narrow(D v) { return __builtin_convertvector(v, F); }
  ZPR_INLINE static F select(M m, F a, F b) { return m ? a : b; }
  ZPR_INLINE static F sqrt(F v) {
    F r;
    for (int i = 0; i < W; ++i) r[i] = __builtin_sqrtf(v[i]);
    return r;
  }

  // Splits 5*W consecutive floats (W cells of five components, cell-major) into
  // five vectors of one component each, and back.
  ZPR_INLINE static void deinterleave5(const float* p, F out[5]) {
    const F v0 = load(p), v1 = load(p + W), v2 = load(p + 2 * W), v3 = load(p + 3 * W), v4 = load(p + 4 * W);
    out[0] = gather5<0>(v0, v1, v2, v3, v4);
    out[1] = gather5<1>(v0, v1, v2, v3, v4);
    out[2] = gather5<2>(v0, v1, v2, v3, v4);
    out[3] = gather5<3>(v0, v1, v2, v3, v4);
    out[4] = gather5<4>(v0, v1, v2, v3, v4);
  }
  ZPR_INLINE static void interleave5(const F in[5], float* p) {
    store(p, scatter5<0>(in));
    store(p + W, scatter5<1>(in));
    store(p + 2 * W, scatter5<2>(in));
    store(p + 3 * W, scatter5<3>(in));
    store(p + 4 * W, scatter5<4>(in));
  }

 private:
  // Lane j of component C is element 5j + C of the five loaded vectors; each step
  // merges the lanes that come from one more source vector.
  template <int C, int Src, int... J>
  ZPR_INLINE static F merge5(F acc, F src, std::integer_sequence<int, J...>) {
    return __builtin_shufflevector(acc, src, ((5 * J + C) / W == Src ? W + (5 * J + C) % W : J)...);
  }
  template <int C, int... J>
  ZPR_INLINE static F first5(F src, std::integer_sequence<int, J...>) {
    return __builtin_shufflevector(src, src, ((5 * J + C) % W)...);
  }
  template <int C>
  ZPR_INLINE static F gather5(F v0, F v1, F v2, F v3, F v4) {
    constexpr auto lanes = std::make_integer_sequence<int, W>{};
    F acc = first5<C>(v0, lanes);
    acc = merge5<C, 1>(acc, v1, lanes);
    acc = merge5<C, 2>(acc, v2, lanes);
    acc = merge5<C, 3>(acc, v3, lanes);
    return merge5<C, 4>(acc, v4, lanes);
  }
  // Output vector K, lane l holds element KW + l, that is component (KW + l) % 5
  // of cell (KW + l) / 5.
  template <int K, int Comp, int... L>
  ZPR_INLINE static F mergeOut(F acc, F src, std::integer_sequence<int, L...>) {
    return __builtin_shufflevector(acc, src, ((K * W + L) % 5 == Comp ? W + (K * W + L) / 5 : L)...);
  }
  template <int K, int... L>
  ZPR_INLINE static F firstOut(F src, std::integer_sequence<int, L...>) {
    return __builtin_shufflevector(src, src, ((K * W + L) / 5 % W)...);
  }
  template <int K>
  ZPR_INLINE static F scatter5(const F in[5]) {
    constexpr auto lanes = std::make_integer_sequence<int, W>{};
    F acc = firstOut<K>(in[0], lanes);
    acc = mergeOut<K, 1>(acc, in[1], lanes);
    acc = mergeOut<K, 2>(acc, in[2], lanes);
    acc = mergeOut<K, 3>(acc, in[3], lanes);
    return mergeOut<K, 4>(acc, in[4], lanes);
  }
};

}  // namespace zpr::solver
