// The scene builders at full size: the model list of a body of about a million
// facets, the cut plane of both levels and the tracing of 50 particles, fine and
// coarse, through the flow around a sphere.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/session.h"
#include "support/bodies.h"
#include "run/run.h"
#include "scene/scene.h"

namespace {

using namespace zpr;

constexpr float kRadius = 100;  // gu

// Potential flow past a sphere of radius R in a stream of speed U along -x.
void SetPotentialFlow(float* q, double x, double y, double z, double scale) {
  const double U = -0.2 * scale, R3 = std::pow(kRadius * scale, 3);
  const double r2 = x * x + y * y + z * z, r = std::sqrt(r2);
  double u = U, v = 0, w = 0;
  if (r > 1e-6) {
    const double a = 1 + R3 / (2 * r2 * r), b = 1.5 * R3 * U * x / (r2 * r2 * r);
    u = U * a - b * x, v = -b * y, w = -b * z;
  }
  q[grid::kDensity] = 1;
  q[grid::kMomentumX] = float(u), q[grid::kMomentumY] = float(v), q[grid::kMomentumZ] = float(w);
  q[grid::kEnergy] = 2.5f;
}

// One session for all benchmarks: the sphere as 998,000 facets in its mesh, the
// flow around it on both levels, levels spread over the whole colour scale.
Session& Prepared() {
  static std::unique_ptr<Session> session = [] {
    auto s = std::make_unique<Session>();
    s->arrays.allocate();
    s->model = testing::UvSphere({0, 0, 0}, kRadius, 500, 1000);
    for (std::size_t i = 0; i < s->model.facetColors.size(); ++i)
      s->model.facetColors[i] = {float(i % 7) / 7, float(i % 5) / 5, float(i % 3) / 3};
    testing::MarkSphereCells(*s, {0, 0, 0}, kRadius);
    FlowArrays& a = s->arrays;
    for (int x = 0; x < grid::kCells; ++x)
      for (int y = 0; y < grid::kCells; ++y)
        for (int z = 0; z < grid::kCells; ++z) {
          SetPotentialFlow(a.fineState.get() + grid::stateIndex(x, y, z), x - 125, y - 125, z - 125, 1);
          // Coarse cells are five grid units wide; the velocity field is the same.
          SetPotentialFlow(a.coarseState.get() + grid::stateIndex(x, y, z), 5.0 * (x - 125), 5.0 * (y - 125),
                           5.0 * (z - 125), 1);
        }
    for (std::size_t i = 0; i < grid::kStateFloats; ++i) {
      a.fineProperties[i] = float(i % 1103) / 100.0f;
      a.coarseProperties[i] = float(i % 1009) / 100.0f;
    }
    s->colors.red = {255, 255, 255, 255, 190, 0, 0, 0, 0, 0, 110, 110};
    s->colors.green = {0, 0, 127, 255, 255, 255, 255, 255, 127, 0, 0, 0};
    s->colors.blue = {0, 0, 0, 0, 0, 0, 180, 255, 255, 255, 255, 255};
    return s;
  }();
  return *session;
}

// Model list of the 998,000-facet body: wire frame, facet surface (triangles and
// outlines), solid surface.
void ModelList(benchmark::State& state) {
  Session& s = Prepared();
  s.uiState = UiState::Refined;
  s.display = DisplaySettings{};
  s.display.modelMode = static_cast<ModelMode>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(scene::BuildModelList(s, 1));
  static const char* names[] = {"wire frame", "facet surface", "solid surface"};
  state.SetLabel(names[state.range(0)]);
  state.counters["facets"] = s.model.facetCount();
}
BENCHMARK(ModelList)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The solid model after a test in flow colours with the wall-cell normals (a
// sweep over all 252^3 cells of the mesh), and the facet colouring before it.
void ModelListFlowColoursAndWallNormals(benchmark::State& state) {
  Session& s = Prepared();
  s.uiState = UiState::Results;
  s.display = DisplaySettings{};
  s.display.colorFacets = s.display.showNormals = true;
  std::size_t normals = 0;
  for (auto _ : state) {
    auto list = scene::BuildModelList(s, 1);
    normals = list->normals.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["wall cells"] = double(normals);
}
BENCHMARK(ModelListFlowColoursAndWallNormals)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void ColorFacetsByFlow(benchmark::State& state) {
  Session& s = Prepared();
  s.display = DisplaySettings{};
  s.display.badCellsBlack = true;
  for (auto _ : state) zpr::ColorFacetsByFlow(s);
  state.counters["facets"] = s.model.facetCount();
}
BENCHMARK(ColorFacetsByFlow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Both levels of the cut plane on each axis: 62,500 fine and 60,000 coarse quads.
void CutPlaneBothLevels(benchmark::State& state) {
  Session& s = Prepared();
  s.uiState = UiState::Results;
  s.display = DisplaySettings{};
  s.display.showFine = s.display.showCoarse = true;
  s.display.cutAxis = static_cast<CutAxis>(state.range(0));
  s.display.cutPosition = 100;
  std::size_t quads = 0;
  for (auto _ : state) {
    auto list = scene::BuildCutPlane(s);
    quads = list->quads.size();
    benchmark::DoNotOptimize(list);
  }
  static const char* names[] = {"X cut", "Y cut", "Z cut"};
  state.SetLabel(names[state.range(0)]);
  state.counters["quads"] = double(quads);
}
BENCHMARK(CutPlaneBothLevels)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// 50 particles from a Z cut through the sphere's centre, then their spheres.
void TraceFiftyParticles(benchmark::State& state) {
  Session& s = Prepared();
  s.uiState = UiState::Results;
  s.display = DisplaySettings{};
  s.display.showParticles = true;
  s.display.showCoarse = state.range(0) == 1;
  scene::ParticlePath path;
  for (auto _ : state) {
    scene::TraceParticles(s, path);
    benchmark::DoNotOptimize(scene::BuildParticleList(s, path));
  }
  state.SetLabel(state.range(0) ? "coarse" : "fine");
  state.counters["points"] = double(path.points.size());
}
BENCHMARK(TraceFiftyParticles)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
