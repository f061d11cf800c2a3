// createMesh on a refined sphere of about a million facets (target: under 1 s).
#include <benchmark/benchmark.h>

#include "core/session.h"
#include "mesh/mesh.h"
#include "support/facet_models.h"
#include "model/bodies.h"
#include "support/fake_ui.h"

namespace {

// Icosphere of 1,310,720 facets filling the model sphere (radius 120 gu); its
// edges are about 0.5 gu long, as after Refine Surface.
zpr::Session& sphereSession() {
  static zpr::Session* s = [] {
    auto* session = new zpr::Session();
    session->model = zpr::bodies::icosphere(120, 8);
    session->modelValues.modelDiameter = 2.4f;
    session->arrays.allocate();
    return session;
  }();
  return *s;
}

void BM_CreateMeshRefinedSphere(benchmark::State& state) {
  zpr::Session& s = sphereSession();
  zpr::testing::FakeUi ui;
  int solid = 0;
  for (auto _ : state) {
    solid = zpr::createMesh(s, ui).solidCells;
    benchmark::DoNotOptimize(solid);
  }
  state.counters["facets"] = double(s.model.facetCount());
  state.counters["solidCells"] = double(solid);
}
BENCHMARK(BM_CreateMeshRefinedSphere)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
