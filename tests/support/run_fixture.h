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
#include "support/bodies.h"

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

// A meshed sphere of radius 20 gu at Mach 0.5, ready for a multi-core test of
// the real library: a 1 km body makes one solver step 2.9 ms of simulated
// time, the display refreshes every 5 ms. Test files go into `folder`.
inline void PrepareSphereRun(Session& s, const std::filesystem::path& folder, float stopTime) {
  s.folders.tst = folder;
  s.folders.autoSave = folder / "AutoSave.tst";
  s.model = Sphere({0, 0, 0}, 20, 4);
  MarkSphereCells(s, {0, 0, 0}, 20);
  s.settings.machNumber = 0.5f;
  s.modelValues.modelDiameter = 1000;
  s.settings.timeStep = 5;
  s.settings.stopTime = stopTime;
  s.settings.processor = Processor::MultiCore;
  s.uiState = UiState::Meshed;
}

// Fine cells whose density is not positive (NaN included).
inline std::size_t NonPositiveDensities(const Session& s) {
  const float* fine = s.arrays.fineState.get();
  std::size_t bad = 0;
  for (std::size_t i = 0; i < grid::kCellCount; ++i)
    if (!(fine[i * grid::kStateComponents] > 0)) ++bad;
  return bad;
}

}  // namespace zpr::testing
