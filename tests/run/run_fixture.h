// Shared pieces of the run tests: a session with full-size arrays, in-memory
// bodies and small field helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "common/grid.h"
#include "core/session.h"
#include "support/fake_ui.h"
#include "support/log.h"
#include "support/temp_folder.h"
#include "run/bodies.h"

namespace zpr::testing {

// A fresh session whose six arrays are allocated (contents undefined until written).
inline std::unique_ptr<Session> NewSession() {
  auto s = std::make_unique<Session>();
  s->arrays.allocate();
  return s;
}

inline void Fill(FlowArray& a, float value) { std::fill_n(a.get(), a.size, value); }

// Every fine cell a flow cell with a zero normal: an empty tunnel.
inline void EmptyTunnel(Session& s) {
  float* g = s.arrays.cellGeometry.get();
  for (std::size_t i = 0; i < grid::kCellCount; ++i) {
    g[i * 4] = grid::kFlowFlag;
    g[i * 4 + 1] = g[i * 4 + 2] = g[i * 4 + 3] = 0;
  }
}

inline float* StateAt(FlowArray& a, int x, int y, int z) { return a.get() + grid::stateIndex(x, y, z); }
inline float* GeometryAt(Session& s, int x, int y, int z) {
  return s.arrays.cellGeometry.get() + grid::geometryIndex(x, y, z);
}

}  // namespace zpr::testing
