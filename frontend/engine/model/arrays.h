// Growth of the model's large arrays. Fresh memory is asked to be backed by huge
// pages: on virtual machines the first touch of every 4 KiB page is expensive
// enough to dominate reading or refining a model of a million facets.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zpr::arrays {

inline void adviseHugePages(const void* p, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto first = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t begin = (first + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (first + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Moves the contents into a new block of exactly `capacity` elements (>= size).
template <class T>
void reallocate(std::vector<T>& v, std::size_t capacity) {
  std::vector<T> fresh;
  fresh.reserve(capacity);
  adviseHugePages(fresh.data(), capacity * sizeof(T));
  fresh.assign(v.begin(), v.end());
  v.swap(fresh);
}

// Grows to n elements (new ones zero) with no spare room when it must reallocate.
template <class T>
void growExactly(std::vector<T>& v, std::size_t n) {
  if (n > v.capacity()) reallocate(v, n);
  v.resize(n);
}

// Appends one zero element, doubling the room when it is full.
template <class T>
T& appendOne(std::vector<T>& v) {
  if (v.size() == v.capacity()) reallocate(v, v.capacity() < 1024 ? 1024 : 2 * v.capacity());
  return v.emplace_back();
}

// Gives back the spare room of an array that has stopped growing.
template <class T>
void fitExactly(std::vector<T>& v) {
  if (v.capacity() > v.size() + v.size() / 16) reallocate(v, v.size());
}

}  // namespace zpr::arrays
