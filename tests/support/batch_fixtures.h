// Pieces of the batch tests that need only the engine: injected CPU and GPU
// entries, refined sphere setups written to disk, and the rows of
// a "BatchData.txt" split into their column texts.
#pragma once

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/grid.h"
#include "core/session.h"
#include "files/batch_table.h"
#include "files/setup_format.h"
#include "model/bodies.h"
#include "model/model.h"
#include "run/run.h"

namespace zpr::testing {

// The injected GP3: returns what the test asks (0, success, by default), as a
// card without memory or without a kernel for it returns a CUDA error.
struct FakeGpu {
  static inline std::atomic<int> calls = 0;
  static inline std::function<int()> result;
  static int Entry(float*, float*, float*, float, float, int, int) {
    ++calls;
    return result ? result() : 0;
  }
  static void reset() {
    calls = 0;
    result = nullptr;
  }
};

// The injected CPU entry: counts its calls and lets a test spoil the flow.
struct FakeCpu {
  static inline std::atomic<int> calls = 0;
  static inline std::function<void(float* fine)> action;
  static int Entry(float*, float* fine, float*, float*, float*, float*, float, float, int, int) {
    if (action) action(fine);
    ++calls;
    return 0;
  }
  static void reset() {
    calls = 0;
    action = nullptr;
  }
  static SolverBinding binding() {
    SolverBinding b;
    b.cpu = [](const std::string&) { return &FakeCpu::Entry; };
    b.gpu = [](const std::string&) { return &FakeGpu::Entry; };
    return b;
  }
};

// Not a number at the probe cell: the run becomes unstable after this call.
inline void MakeUnstable(float* fine) { fine[grid::stateIndex(1, 125, 125, grid::kDensity)] = NAN; }

// A sphere of `radius` gu, refined to edges of at most one grid unit (a closed
// surface for the mesh).
inline FacetModel RefinedSphere(float radius) {
  FacetModel m = bodies::icosphere(radius, 2);
  while (refinePass(m, 1.0f).counted > 0) {
  }
  return m;
}

// A setup file of `body` as a 100 m model: one solver step is a fraction of a
// millisecond, so 2 ms take a handful of steps and two refreshes.
struct SetupValues {
  float mach = 0.8f;
  int stability = 2;
  bool grounded = false;
  float diameter = 100;  // m
  float timeStep = 1;    // ms
  float stopTime = 0.002f;
};
inline void WriteSetup(const std::filesystem::path& file, const FacetModel& body, const SetupValues& values) {
  Session setup;
  setup.model = body;
  setup.modelValues.modelDiameter = values.diameter;
  setup.settings.machNumber = values.mach;
  setup.settings.timeStep = values.timeStep;
  setup.settings.stopTime = values.stopTime;
  setup.settings.stability = values.stability;
  if (values.grounded) {
    setup.modelValues.groundedFlag = 1;
    setup.modelValues.modelOffset = {0, 0, -80};
  }
  writeLayoutFile(setup, file.string(), false);
}

// The table's rows, each split into its 20 column texts (every text here fits
// its column, so a row is one line of 399 characters before CR CR LF).
inline std::vector<std::vector<std::string>> TableRows(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::vector<std::string>> rows;
  for (std::size_t from = 0, end; (end = text.find("\r\r\n", from)) != std::string::npos; from = end + 3) {
    const std::string line = text.substr(from, end - from);
    if (line.size() != 399) return {};  // not one line per row
    std::vector<std::string> cells;
    for (int c = 1; c <= kBatchColumnCount; ++c) {
      const std::size_t a = c == 1 ? 0 : std::size_t(20 * (c - 1) - 1), b = std::size_t(20 * c - 1);
      std::string cell = line.substr(a, std::min(b, line.size()) - a);
      if (cell.empty() || cell.front() == ' ') return {};  // a text not at its column's position
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace zpr::testing
