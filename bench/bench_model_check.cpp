// Speed of the model check and of Repair Model on the refined sample sphere
// (1 m, 24 x 48 facets, 240 gu across, refined to edges of at most 1 gu:
// 966,912 facets), and of the repair of the open cup as loaded (the sphere
// without its top third, 1,488 facets) and refined.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "model/bodies.h"
#include "model/model.h"
#include "model/model_check.h"

namespace {

const zpr::FacetModel& sampleSphere() {
  static const zpr::FacetModel sphere = zpr::bodies::sphere(120, 24, 48);
  return sphere;
}

const zpr::FacetModel& refinedSampleSphere() {
  static const zpr::FacetModel refined = [] {
    zpr::FacetModel m = sampleSphere();
    zpr::refineModel(m, 1);
    return m;
  }();
  return refined;
}

// The sample sphere without the facets above its eighth latitude ring.
zpr::FacetModel openCup(bool refined) {
  zpr::FacetModel cup;
  const float rim = 120 * float(std::cos(M_PI * 8 / 24));
  for (const zpr::Facet& f : sampleSphere().facets)
    if (std::max({f.v1.z, f.v2.z, f.v3.z}) <= rim + 1e-3f) cup.facets.push_back(f);
  zpr::completeFacets(cup);
  if (refined) zpr::refineModel(cup, 1);
  return cup;
}

void BM_CheckRefinedSphere(benchmark::State& state) {
  const zpr::FacetModel& m = refinedSampleSphere();
  for (auto _ : state) benchmark::DoNotOptimize(zpr::CheckModel(m).openEdges);
  state.counters["facets"] = double(m.facets.size());
}

void BM_SelfIntersectionsRefinedSphere(benchmark::State& state) {
  const zpr::FacetModel& m = refinedSampleSphere();
  for (auto _ : state) benchmark::DoNotOptimize(zpr::CountSelfIntersections(m));
  state.counters["facets"] = double(m.facets.size());
}

void BM_RepairRefinedSphere(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    zpr::FacetModel m = refinedSampleSphere();
    state.ResumeTiming();
    benchmark::DoNotOptimize(zpr::RepairModel(m).facetsAfter);
  }
}

void BM_RepairOpenCup(benchmark::State& state) {
  const zpr::FacetModel cup = openCup(state.range(0) != 0);
  std::size_t fill = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zpr::FacetModel m = cup;
    state.ResumeTiming();
    fill = zpr::RepairModel(m).fillFacets;
  }
  state.counters["facets"] = double(cup.facets.size());
  state.counters["fill_facets"] = double(fill);
}

}  // namespace

BENCHMARK(BM_CheckRefinedSphere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelfIntersectionsRefinedSphere)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RepairRefinedSphere)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RepairOpenCup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
