// The results refresh on full-size arrays around a body of about a million facets,
// beside one multi-core solver step (HT3 of libzpr-cpu.so) on the same arrays.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/session.h"
#include "support/bodies.h"
#include "run/run.h"
#include "support/fake_ui.h"

namespace {

using namespace zpr;

// One session for all benchmarks: a sphere of radius 100 gu in its mesh, 998,000
// facets, and a flow in which every cell differs from its neighbours (the worst
// case for the refresh, which skips repeated states).
Session& Prepared() {
  static std::unique_ptr<Session> session = [] {
    auto s = std::make_unique<Session>();
    s->arrays.allocate();
    s->model = testing::UvSphere({0, 0, 0}, 100, 500, 1000);
    s->modelValues.modelDiameter = 1;
    testing::MarkSphereCells(*s, {0, 0, 0}, 100);
    InitFlow(*s);
    for (FlowArray* a : {&s->arrays.coarseState, &s->arrays.fineState}) {
      float* q = a->get();
      for (std::size_t i = 0; i < grid::kCellCount; ++i) {
        const float d = 1e-3f * std::sin(0.001f * float(i));
        q[i * 5] += d;
        q[i * 5 + 1] *= 1 + d;
        q[i * 5 + 4] += 2 * d;
      }
    }
    // Touch the scratch arrays once so that page faults are not timed.
    std::fill_n(s->arrays.coarseProperties.get(), grid::kStateFloats, 0.0f);
    std::fill_n(s->arrays.fineProperties.get(), grid::kStateFloats, 0.0f);
    std::fill_n(s->arrays.fluxZ.get(), grid::kStateFloats, 0.0f);
    return s;
  }();
  return *session;
}

void RefreshResultsFullArrays(benchmark::State& state) {
  Session& s = Prepared();
  testing::FakeUi ui;
  for (auto _ : state) {
    RefreshResults(s, ui);
    benchmark::DoNotOptimize(s.results.forces[0]);
  }
  state.counters["facets"] = s.model.facetCount();
}
BENCHMARK(RefreshResultsFullArrays)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime()->UseRealTime();

// The parts of the refresh, to see where the time goes.
void RefreshPart(benchmark::State& state) {
  Session& s = Prepared();
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: MirrorWallCells(s); break;
      case 1: ExchangeLevels(s); break;
      case 2: IntegrateForces(s); break;
    }
  }
  static const char* names[] = {"MirrorWallCells", "ExchangeLevels", "IntegrateForces"};
  state.SetLabel(names[state.range(0)]);
}
BENCHMARK(RefreshPart)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime()->UseRealTime();

void SolverStepHT3(benchmark::State& state) {
  const std::string path = std::string(ZPR_BIN_DIR) + "/libzpr-cpu.so";
  void* library = dlopen(path.c_str(), RTLD_NOW);
  if (!library) {
    state.SkipWithError(("cannot load " + path).c_str());
    return;
  }
  auto ht3 = reinterpret_cast<CpuEntry>(dlsym(library, "HT3"));
  if (!ht3) {
    state.SkipWithError("HT3 not exported");
    return;
  }
  Session& s = Prepared();
  const TimeStepQuantities q = ComputeTimeStep(s);
  FlowArrays& a = s.arrays;
  for (auto _ : state)
    ht3(a.coarseState.get(), a.fineState.get(), a.cellGeometry.get(), a.coarseProperties.get(),
        a.fineProperties.get(), a.fluxZ.get(), q.dt, s.settings.specificHeatRatio, 1, 0);
}
BENCHMARK(SolverStepHT3)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
