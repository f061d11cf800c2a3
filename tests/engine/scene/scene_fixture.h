// Shared pieces of the scene tests: a colour table whose entries all differ, and
// one session with full-size flow arrays for every test that reads the flow.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "common/grid.h"
#include "core/session.h"
#include "scene/scene.h"

namespace zpr::testing {

// Entry e is (10 e, 255 - 10 e, e): a wrong entry shows as a wrong colour.
inline ColorTable DistinctTable() {
  ColorTable t;
  for (int e = 0; e < 12; ++e) {
    t.red[e] = std::int16_t(10 * e);
    t.green[e] = std::int16_t(255 - 10 * e);
    t.blue[e] = std::int16_t(e);
  }
  return t;
}
inline Vector3f EntryColor(int e) { return {10 * e / 255.0f, (255 - 10 * e) / 255.0f, e / 255.0f}; }
inline scene::Color4 EntryColor(int e, float alpha) {
  const Vector3f c = EntryColor(e);
  return {c.x, c.y, c.z, alpha};
}

// Baseline of the shared arrays: still air (density 1, no momentum) on both
// levels, every fine cell a flow cell, every fine level 4.5 and coarse level 6.5
// for all five properties.
inline constexpr float kFineLevel = 4.5f, kCoarseLevel = 6.5f;

// One allocation for the whole test program (five arrays, about 1.6 GB touched);
// each test starts from the baseline and in state Results, and what a test
// writes into the arrays through Poke is put back after it.
class SceneFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (shared_) return;
    shared_ = std::make_unique<Session>();
    FlowArrays& a = shared_->arrays;
    for (FlowArray* array : {&a.coarseState, &a.fineState, &a.coarseProperties, &a.fineProperties})
      array->allocate(grid::kStateFloats);
    a.cellGeometry.allocate(grid::kGeometryFloats);
    for (FlowArray* state : {&a.coarseState, &a.fineState})
      for (std::size_t i = 0; i < grid::kCellCount; ++i) {
        float* q = state->get() + i * grid::kStateComponents;
        q[0] = 1, q[1] = q[2] = q[3] = 0, q[4] = 2.5f;
      }
    std::fill_n(a.fineProperties.get(), grid::kStateFloats, kFineLevel);
    std::fill_n(a.coarseProperties.get(), grid::kStateFloats, kCoarseLevel);
    for (std::size_t i = 0; i < grid::kCellCount; ++i) {
      float* g = a.cellGeometry.get() + i * grid::kGeometryComponents;
      g[0] = grid::kFlowFlag, g[1] = g[2] = g[3] = 0;
    }
  }

  void SetUp() override {
    Session& s = session();
    s.display = DisplaySettings{};
    s.modelValues = ModelValues{};
    s.model = FacetModel{};
    s.colors = DistinctTable();
    s.uiState = UiState::Results;
  }
  void TearDown() override {
    for (auto it = pokes_.rbegin(); it != pokes_.rend(); ++it) *it->first = it->second;
    pokes_.clear();
  }

  static Session& session() { return *shared_; }
  // Writes one float of an array, to be restored after the test.
  void Poke(float* where, float value) {
    pokes_.emplace_back(where, *where);
    *where = value;
  }
  void PokeFineLevel(int x, int y, int z, int p, float level) {
    Poke(session().arrays.fineProperties.get() + grid::stateIndex(x, y, z, p), level);
  }
  void PokeCoarseLevel(int x, int y, int z, int p, float level) {
    Poke(session().arrays.coarseProperties.get() + grid::stateIndex(x, y, z, p), level);
  }
  void PokeVelocity(FlowArray& state, int x, int y, int z, Vector3f momentum) {
    float* q = state.get() + grid::stateIndex(x, y, z);
    Poke(q + 1, momentum.x), Poke(q + 2, momentum.y), Poke(q + 3, momentum.z);
  }
  void PokeGeometry(int x, int y, int z, float flag, Vector3f normal = {}) {
    float* g = session().arrays.cellGeometry.get() + grid::geometryIndex(x, y, z);
    Poke(g, flag), Poke(g + 1, normal.x), Poke(g + 2, normal.y), Poke(g + 3, normal.z);
  }

 private:
  static inline std::unique_ptr<Session> shared_;
  std::vector<std::pair<float*, float>> pokes_;
};

}  // namespace zpr::testing
