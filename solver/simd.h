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
  // Lane j of component C is element e = 5j + C of the five loaded vectors. The first
  // two pairs of vectors are permuted so that each element lands in its final lane,
  // the two results blended, and the fifth vector's elements merged last.
  static constexpr int element(int C, int j) { return 5 * j + C; }
  template <int C, int... J>
  ZPR_INLINE static F gather5(F v0, F v1, F v2, F v3, F v4, std::integer_sequence<int, J...>) {
    const F low = __builtin_shufflevector(v0, v1, (element(C, J) < 2 * W ? element(C, J) : 0)...);
    const F mid = __builtin_shufflevector(v2, v3, (element(C, J) >= 2 * W && element(C, J) < 4 * W ? element(C, J) - 2 * W : 0)...);
    const F both = __builtin_shufflevector(low, mid, (element(C, J) < 2 * W ? J : W + J)...);
    return __builtin_shufflevector(both, v4, (element(C, J) < 4 * W ? J : W + element(C, J) - 4 * W)...);
  }
  template <int C>
  ZPR_INLINE static F gather5(F v0, F v1, F v2, F v3, F v4) {
    return gather5<C>(v0, v1, v2, v3, v4, std::make_integer_sequence<int, W>{});
  }
  // Output vector K, lane l holds element KW + l, that is component (KW + l) % 5 of
  // cell (KW + l) / 5; built the same way from components 0-1, 2-3 and then 4.
  static constexpr int comp(int K, int l) { return (K * W + l) % 5; }
  static constexpr int cell(int K, int l) { return (K * W + l) / 5; }
  template <int K, int... L>
  ZPR_INLINE static F scatter5(const F in[5], std::integer_sequence<int, L...>) {
    const F low = __builtin_shufflevector(in[0], in[1], (comp(K, L) == 1 ? W + cell(K, L) : cell(K, L))...);
    const F mid = __builtin_shufflevector(in[2], in[3], (comp(K, L) == 3 ? W + cell(K, L) : cell(K, L))...);
    const F both = __builtin_shufflevector(low, mid, (comp(K, L) < 2 ? L : W + L)...);
    return __builtin_shufflevector(both, in[4], (comp(K, L) == 4 ? W + cell(K, L) : L)...);
  }
  template <int K>
  ZPR_INLINE static F scatter5(const F in[5]) {
    return scatter5<K>(in, std::make_integer_sequence<int, W>{});
  }
};

}  // namespace zpr::solver
