// Grid-sized float arrays as the front end allocates them for the solver: aligned
// to 2 MiB and asked to be backed by huge pages. On virtual machines the first touch
// of each 4 KiB page is costly enough to dominate the first fill of 1.86 GB, and a
// solver step over 4 KiB pages runs about a tenth slower for the page-table walks.
// The contents start uninitialised.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace zpr {

struct HugeFree {
  void operator()(float* p) const { std::free(p); }
};
using HugeFloats = std::unique_ptr<float[], HugeFree>;

inline HugeFloats allocateHugeFloats(std::size_t floats) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const std::size_t bytes = (floats * sizeof(float) + kHuge - 1) / kHuge * kHuge;
  void* p = std::aligned_alloc(kHuge, bytes);
  if (!p) throw std::bad_alloc();
  ::madvise(p, bytes, MADV_HUGEPAGE);
  return HugeFloats(static_cast<float*>(p));
}

}  // namespace zpr
