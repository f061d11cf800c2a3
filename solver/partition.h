// Static division of an index range among the threads of a team.
#pragma once

#include <algorithm>

namespace zpr::solver {

struct Range {
  int first, last;  // inclusive; empty when first > last
};

// Contiguous share of first..last for thread t of n, as OpenMP's static schedule
// divides it: the first (count % n) threads take one index more.
inline Range share(int first, int last, int t, int n) {
  const int count = last - first + 1;
  const int base = count / n, extra = count % n;
  const int begin = first + t * base + std::min(t, extra);
  return {begin, begin + base + (t < extra ? 1 : 0) - 1};
}

}  // namespace zpr::solver
