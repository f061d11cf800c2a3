// Display properties of the conserved states. A refresh derives them for both
// levels (32 million cells, two double logarithms each), so the row kernel has a
// vector form; it performs the same IEEE operations in the same order as the
// scalar form, without fused multiply-adds, and so gives the same bits.
#include "run/properties.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

// The formulas are specified operation by operation in single precision: no
// contraction into fused multiply-adds, whatever the target.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace zpr::props {
namespace {

// ln(x) = e ln2 - ln(c) + ln(1 + r) with x = 2^e z, z in [0.699, 1.398), c a
// table value near 1/z and r = z c - 1 exact. The table entries c carry 28
// significant bits so that z c is exact for a 24-bit z; the two entries that meet
// at z = 1 are 1 themselves, so that results near 0 keep their relative accuracy.
constexpr int kTableBits = 7;
constexpr int kTableSize = 1 << kTableBits;
constexpr std::uint32_t kOffset = 0x3f330000u;  // bits of 0.69921875f
constexpr std::uint32_t kExponentMask = 0xff800000u;

struct LogTable {
  alignas(64) double invc[kTableSize];
  alignas(64) double logcHi[kTableSize];  // -ln(invc) as a sum of two doubles
  alignas(64) double logcLo[kTableSize];
  double ln2Hi, ln2Lo;  // ln 2 split so that e * ln2Hi is exact for every float exponent

  LogTable() {
    for (int i = 0; i < kTableSize; ++i) {
      const std::uint32_t first = kOffset + (std::uint32_t(i) << (23 - kTableBits));
      const double zLow = std::bit_cast<float>(first);
      const double zHigh = std::bit_cast<float>(first + (1u << (23 - kTableBits)));
      double inv = RoundBits(1.0 / (0.5 * (zLow + zHigh)), 28);
      if (zLow == 1.0 || zHigh == 1.0) inv = 1.0;
      invc[i] = inv;
      // Long double (64-bit mantissa on x86-64) carries the split to well below a double ulp.
      const long double l = -std::log(static_cast<long double>(inv));
      logcHi[i] = static_cast<double>(l);
      logcLo[i] = static_cast<double>(l - logcHi[i]);
    }
    const long double ln2 = std::log(2.0L);
    ln2Hi = RoundBits(static_cast<double>(ln2), 40);
    ln2Lo = static_cast<double>(ln2 - ln2Hi);
  }
  static double RoundBits(double v, int bits) {
    int e;
    const double m = std::frexp(v, &e);
    return std::ldexp(std::nearbyint(std::ldexp(m, bits)), e - bits);
  }
};

const LogTable& Table() {
  static const LogTable table;
  return table;
}

// Coefficients of ln(1 + r) - r = r^2 (c2 + r (c3 + ...)); |r| < 2^-7.
constexpr double kC2 = -0.5, kC3 = 1.0 / 3, kC4 = -0.25, kC5 = 0.2, kC6 = -1.0 / 6, kC7 = 1.0 / 7, kC8 = -0.125,
                 kC9 = 1.0 / 9;

// Positive normal finite floats take the table path; zeros, subnormals, negative
// values, infinities and NaN go to std::log.
inline bool TablePath(std::uint32_t bits) { return bits - 0x00800000u < 0x7f000000u; }

double TableLog(std::uint32_t bits) {
  const LogTable& t = Table();
  const std::uint32_t tmp = bits - kOffset;
  const int i = int((tmp >> (23 - kTableBits)) & (kTableSize - 1));
  const double e = double(std::int32_t(tmp) >> 23);
  const double z = std::bit_cast<float>(bits - (tmp & kExponentMask));
  const double r = z * t.invc[i] - 1.0;
  // hi + lo = e ln2 - ln c + r without rounding errors that matter.
  const double a = e * t.ln2Hi, c = t.logcHi[i];
  const double w = a + c;
  const double wc = w - a;
  const double err1 = (a - (w - wc)) + (c - wc);
  const double lo = e * t.ln2Lo + t.logcLo[i] + err1;
  const double hi = w + r;
  const double hr = hi - w;
  const double err2 = (w - (hi - hr)) + (r - hr);
  const double poly =
      r * r * (kC2 + r * (kC3 + r * (kC4 + r * (kC5 + r * (kC6 + r * (kC7 + r * (kC8 + r * kC9)))))));
  return hi + ((err2 + lo) + poly);
}

inline float Entropy(float gamma, float gammaMinus1, double logT, double logP) {
  return static_cast<float>(double(gamma) * logT - double(gammaMinus1) * logP);
}

void DeriveCellWith(const float* q, float* out, float gamma, float gammaMinus1) {
  const float rho = q[0];
  const float r = 1.0f / rho;
  const float u = r * q[1], v = r * q[2], w = r * q[3];
  const float speed2 = u * u + v * v + w * w;
  const float p = (q[4] - rho * speed2 / 2.0f) * gammaMinus1;
  const float c2 = r * gamma * p;  // T/Ts
  const float gp = gamma * p;      // P/Ps
  out[0] = std::sqrt(speed2 / c2);
  out[1] = rho;
  out[2] = gp;
  out[3] = c2;
  out[4] = Entropy(gamma, gammaMinus1, Log(c2), Log(gp));
}

// ---- vector form (AVX2) ----

#define ZPR_AVX2 __attribute__((target("avx2")))

// Four logarithms: the operations of TableLog, lane by lane.
ZPR_AVX2 inline __m256d Log4(__m128i bits) {
  const LogTable& t = Table();
  const __m128i tmp = _mm_sub_epi32(bits, _mm_set1_epi32(int(kOffset)));
  const __m128i index = _mm_and_si128(_mm_srli_epi32(tmp, 23 - kTableBits), _mm_set1_epi32(kTableSize - 1));
  const __m256d e = _mm256_cvtepi32_pd(_mm_srai_epi32(tmp, 23));
  const __m128i zBits = _mm_sub_epi32(bits, _mm_and_si128(tmp, _mm_set1_epi32(int(kExponentMask))));
  const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(zBits));
  // Masked gathers from a zero source: the same loads, without GCC 12's false
  // "may be used uninitialized" on the plain gather's undefined source.
  const __m256d none = _mm256_setzero_pd();
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d invc = _mm256_mask_i32gather_pd(none, t.invc, index, all, 8);
  const __m256d c = _mm256_mask_i32gather_pd(none, t.logcHi, index, all, 8);
  const __m256d cLo = _mm256_mask_i32gather_pd(none, t.logcLo, index, all, 8);
  const __m256d r = _mm256_sub_pd(_mm256_mul_pd(z, invc), _mm256_set1_pd(1.0));
  const __m256d a = _mm256_mul_pd(e, _mm256_set1_pd(t.ln2Hi));
  const __m256d w = _mm256_add_pd(a, c);
  const __m256d wc = _mm256_sub_pd(w, a);
  const __m256d err1 = _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(w, wc)), _mm256_sub_pd(c, wc));
  const __m256d lo = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(e, _mm256_set1_pd(t.ln2Lo)), cLo), err1);
  const __m256d hi = _mm256_add_pd(w, r);
  const __m256d hr = _mm256_sub_pd(hi, w);
  const __m256d err2 = _mm256_add_pd(_mm256_sub_pd(w, _mm256_sub_pd(hi, hr)), _mm256_sub_pd(r, hr));
  __m256d poly = _mm256_mul_pd(r, _mm256_set1_pd(kC9));
  for (double k : {kC8, kC7, kC6, kC5, kC4, kC3})
    poly = _mm256_mul_pd(r, _mm256_add_pd(_mm256_set1_pd(k), poly));
  poly = _mm256_mul_pd(_mm256_mul_pd(r, r), _mm256_add_pd(_mm256_set1_pd(kC2), poly));
  return _mm256_add_pd(hi, _mm256_add_pd(_mm256_add_pd(err2, lo), poly));
}

struct alignas(32) RowBuffers {
  float rho[kRowCells], mx[kRowCells], my[kRowCells], mz[kRowCells], e[kRowCells], flag[kRowCells];
  float p[kPropertyCount][kRowCells];
};

ZPR_AVX2 void DeriveRowAvx2(const float* state, float* out, const float* flags, int n, float gamma,
                            Ranges& ranges) {
  RowBuffers b;
  const int padded = (n + 7) & ~7;
  for (int k = 0; k < n; ++k) {
    const float* q = state + 5 * k;
    b.rho[k] = q[0];
    b.mx[k] = q[1];
    b.my[k] = q[2];
    b.mz[k] = q[3];
    b.e[k] = q[4];
    b.flag[k] = flags ? flags[4 * k] : 3.0f;
  }
  for (int k = n; k < padded; ++k) {  // padding lanes: a resting gas that is not counted
    b.rho[k] = 1;
    b.mx[k] = b.my[k] = b.mz[k] = 0;
    b.e[k] = 1;
    b.flag[k] = 0;
  }

  const float gammaMinus1 = gamma - 1.0f;
  const __m256 g = _mm256_set1_ps(gamma), gm1 = _mm256_set1_ps(gammaMinus1);
  const __m256d gd = _mm256_set1_pd(gamma), gm1d = _mm256_set1_pd(gammaMinus1);
  __m256 lowest[kPropertyCount], highest[kPropertyCount], neutral[kPropertyCount];
  for (int j = 0; j < kPropertyCount; ++j) {
    lowest[j] = _mm256_set1_ps(ranges.min[j]);
    highest[j] = _mm256_set1_ps(ranges.max[j]);
    neutral[j] = lowest[j];  // what cells that do not count contribute: it cannot move a bound
  }
  for (int k = 0; k < padded; k += 8) {
    const __m256 rho = _mm256_load_ps(b.rho + k);
    const __m256 r = _mm256_div_ps(_mm256_set1_ps(1.0f), rho);
    const __m256 u = _mm256_mul_ps(r, _mm256_load_ps(b.mx + k));
    const __m256 v = _mm256_mul_ps(r, _mm256_load_ps(b.my + k));
    const __m256 w = _mm256_mul_ps(r, _mm256_load_ps(b.mz + k));
    const __m256 speed2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(u, u), _mm256_mul_ps(v, v)), _mm256_mul_ps(w, w));
    const __m256 p = _mm256_mul_ps(
        _mm256_sub_ps(_mm256_load_ps(b.e + k), _mm256_div_ps(_mm256_mul_ps(rho, speed2), _mm256_set1_ps(2.0f))), gm1);
    const __m256 c2 = _mm256_mul_ps(_mm256_mul_ps(r, g), p);
    const __m256 gp = _mm256_mul_ps(g, p);
    const __m256 values[kPropertyCount - 1] = {_mm256_sqrt_ps(_mm256_div_ps(speed2, c2)), rho, gp, c2};
    for (int j = 0; j < kPropertyCount - 1; ++j) _mm256_store_ps(b.p[j] + k, values[j]);

    // dS/cv in two halves of four lanes.
    const __m256i c2Bits = _mm256_castps_si256(c2), gpBits = _mm256_castps_si256(gp);
    for (int half = 0; half < 2; ++half) {
      const __m128i tb = half ? _mm256_extracti128_si256(c2Bits, 1) : _mm256_castsi256_si128(c2Bits);
      const __m128i pb = half ? _mm256_extracti128_si256(gpBits, 1) : _mm256_castsi256_si128(gpBits);
      const __m256d s = _mm256_sub_pd(_mm256_mul_pd(gd, Log4(tb)), _mm256_mul_pd(gm1d, Log4(pb)));
      _mm_storeu_ps(b.p[4] + k + 4 * half, _mm256_cvtpd_ps(s));
    }
  }
  // Lanes off the table path (zero, negative, subnormal, infinite or NaN
  // arguments) take std::log's special values.
  for (int k = 0; k < n; ++k) {
    const float c2 = b.p[3][k], gp = b.p[2][k];
    if (!TablePath(std::bit_cast<std::uint32_t>(c2)) || !TablePath(std::bit_cast<std::uint32_t>(gp)))
      b.p[4][k] = Entropy(gamma, gammaMinus1, Log(c2), Log(gp));
  }

  // Ranges: max_ps(v, m) is "v > m ? v : m" and min_ps(v, m) is "v < m ? v : m",
  // NaN and signed zeros included.
  for (int k = 0; k < padded; k += 8) {
    const __m256 counted = _mm256_cmp_ps(_mm256_load_ps(b.flag + k), _mm256_set1_ps(3.0f), _CMP_EQ_OQ);
    for (int j = 0; j < kPropertyCount; ++j) {
      const __m256 v = _mm256_blendv_ps(neutral[j], _mm256_load_ps(b.p[j] + k), counted);
      highest[j] = _mm256_max_ps(v, highest[j]);
      lowest[j] = _mm256_min_ps(v, lowest[j]);
    }
  }
  for (int j = 0; j < kPropertyCount; ++j) {
    alignas(32) float hi[8], lo[8];
    _mm256_store_ps(hi, highest[j]);
    _mm256_store_ps(lo, lowest[j]);
    for (int l = 0; l < 8; ++l) {
      if (hi[l] > ranges.max[j]) ranges.max[j] = hi[l];
      if (lo[l] < ranges.min[j]) ranges.min[j] = lo[l];
    }
  }

  for (int k = 0; k < n; ++k)
    for (int j = 0; j < kPropertyCount; ++j) out[5 * k + j] = b.p[j][k];
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

}  // namespace

double Log(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  return TablePath(bits) ? TableLog(bits) : std::log(double(x));
}

void DeriveCell(const float* state, float* out, float gamma) { DeriveCellWith(state, out, gamma, gamma - 1.0f); }

void DeriveRowScalar(const float* state, float* out, const float* flags, int n, float gamma, Ranges& ranges) {
  const float gammaMinus1 = gamma - 1.0f;
  for (int k = 0; k < n; ++k) {
    DeriveCellWith(state + 5 * k, out + 5 * k, gamma, gammaMinus1);
    if (!flags || flags[4 * k] == grid::kFlowFlag) ranges.include(out + 5 * k);
  }
}

void DeriveRow(const float* state, float* out, const float* flags, int n, float gamma, Ranges& ranges) {
  if (HaveAvx2())
    DeriveRowAvx2(state, out, flags, n, gamma, ranges);
  else
    DeriveRowScalar(state, out, flags, n, gamma, ranges);
}

}  // namespace zpr::props
