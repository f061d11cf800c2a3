// Flushes subnormal results and operands to zero on the calling thread while alive.
//
// The second-order step works in single precision, where products of small
// differences and velocities underflow far more often than in the double precision
// of the first-order step; each underflow costs the processor a slow assist. Values
// below 1.2e-38 mean nothing to the flow, and the GPU flushes them as well.
#pragma once

#include <xmmintrin.h>

namespace zpr::solver {

class FlushSubnormals {
 public:
  FlushSubnormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~FlushSubnormals() { _mm_setcsr(saved_); }
  FlushSubnormals(const FlushSubnormals&) = delete;
  FlushSubnormals& operator=(const FlushSubnormals&) = delete;

 private:
  static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
  unsigned saved_;
};

}  // namespace zpr::solver
