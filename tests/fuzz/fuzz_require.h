// The fuzzers' check: aborts (the fuzzer's crash) with the broken condition named.
#pragma once

#include <cstdio>
#include <cstdlib>

// The do-while wrapper makes the check a single statement, so it can stand unbraced after a for or
// if. The condition is evaluated once, and builds that define NDEBUG keep it, unlike assert.
#define ZPR_FUZZ_REQUIRE(condition)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
