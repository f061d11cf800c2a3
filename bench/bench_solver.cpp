// One full solver time step (boundary step, fine and coarse level step) on full-size
// arrays around a sphere-like body: HT3, ST3, their second-order forms HT3O2 and
// ST3O2, and the literal step side by side, and
// the multi-thread form with 50 threads against one thread per core; beside them
// one cycle of the steady mode (HS3, SS3: the smoother's stages and the multigrid
// W-cycle; HS3 in second order too), the smoother's stages without the coarser
// grids, and one stage, in the same run.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstring>
#include <memory>

#include "solver/exports.h"
#include "solver/full_grid.h"
#include "solver/oracle.h"
#include "solver/solver.h"
#include "solver/steady.h"

namespace {

using namespace zpr::testing;

constexpr float kDt = 0.2f;
constexpr int kGround = 0;
constexpr double kCellUpdatesPerStep = 2.0 * 250 * 250 * 250;

// One tunnel shared by every benchmark: Mach 0.8 free stream around a sphere 200
// cells across, in free air (ground off).
SolverArrays& tunnel() {
  static std::unique_ptr<SolverArrays> arrays = [] {
    auto a = std::make_unique<SolverArrays>();
    fillFreeStream(a->coarse.get(), 0.8f);
    fillFreeStream(a->fine.get(), 0.8f);
    clearGeometry(a->geometry.get());
    addSphere(a->geometry.get(), 125.3, 125.6, 110.2, 100.0);
    // The scratch arrays' pages exist, as in a program that has run a step before.
    for (float* scratch : {a->fluxX.get(), a->fluxY.get(), a->fluxZ.get()})
      std::memset(scratch, 0, zpr::grid::kStateBytes);
    return a;
  }();
  return *arrays;
}

void report(benchmark::State& state) {
  state.counters["cell_updates/s"] =
      benchmark::Counter(kCellUpdatesPerStep * double(state.iterations()), benchmark::Counter::kIsRate);
}

using Export = int (*)(float*, float*, float*, float*, float*, float*, float, float, int, int);

void runExport(benchmark::State& state, Export entry) {
  SolverArrays& a = tunnel();
  for (auto _ : state)
    entry(a.coarse.get(), a.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), kDt, kGamma,
          1, kGround);
  report(state);
}

void BM_HT3(benchmark::State& state) { runExport(state, HT3); }
void BM_ST3(benchmark::State& state) { runExport(state, ST3); }
// The second-order step on the same tunnel, beside the first-order one.
void BM_HT3O2(benchmark::State& state) { runExport(state, HT3O2); }
void BM_ST3O2(benchmark::State& state) { runExport(state, ST3O2); }

// One steady cycle (the smoother's stages, then the multigrid W-cycle) through the exports.
using SteadyExport = int (*)(float*, float*, float*, float*, float*, float*, float, int, int, int, float, float*);
void runSteadyExport(benchmark::State& state, SteadyExport entry, int order = 1) {
  SolverArrays& a = tunnel();
  float residuals[zpr::solver::kResidualsPerCycle];
  for (auto _ : state)
    entry(a.coarse.get(), a.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), kGamma, 1,
          kGround, order, 0.0f, residuals);
  report(state);
}
void BM_HS3(benchmark::State& state) { runSteadyExport(state, HS3); }
void BM_SS3(benchmark::State& state) { runSteadyExport(state, SS3); }
// The second-order cycle: second-order stages on the levels, first-order coarser grids.
void BM_HS3O2(benchmark::State& state) { runSteadyExport(state, HS3, 2); }
// The same cycle without the coarser grids: the smoother's stages alone.
void BM_SteadySmootherCycle(benchmark::State& state) {
  SolverArrays& a = tunnel();
  const zpr::solver::SteadyScheme smoother = zpr::solver::steadyScheme(zpr::solver::kExportStages);
  for (auto _ : state)
    zpr::solver::runSteadyCycles(a.view(), kGamma, 1, kGround, omp_get_max_threads(), smoother, nullptr);
  report(state);
}
// One stage alone (a one-stage cycle), the unit a cycle's cost is counted in.
void BM_SteadyStage(benchmark::State& state) {
  SolverArrays& a = tunnel();
  const zpr::solver::SteadyScheme one = zpr::solver::steadyScheme(1);
  for (auto _ : state) zpr::solver::runSteadyCycles(a.view(), kGamma, 1, kGround, omp_get_max_threads(), one, nullptr);
  report(state);
}

void BM_LiteralStep(benchmark::State& state) {
  SolverArrays& a = tunnel();
  for (auto _ : state)
    zpr::oracle::run(a.coarse.get(), a.fine.get(), a.geometry.get(), a.fluxX.get(), a.fluxY.get(), a.fluxZ.get(), kDt,
                     kGamma, 1, kGround);
  report(state);
}

// The multi-thread step with a given team size (50 is what HT3 uses).
void BM_ParallelStep(benchmark::State& state) {
  SolverArrays& a = tunnel();
  const int threads = int(state.range(0));
  for (auto _ : state) zpr::solver::runSteps(a.view(), kDt, kGamma, 1, kGround, threads);
  report(state);
}

// The parts of a parallel step, to see where the time goes: the boundary step with
// and without wall cells (the cost of the reflection), and the fine level step.
void BM_BoundaryStep(benchmark::State& state) {
  SolverArrays& a = tunnel();
  const bool walls = state.range(0) != 0;
  std::unique_ptr<float[]> empty;
  const float* geometry = a.geometry.get();
  if (!walls) {
    empty.reset(new float[zpr::grid::kGeometryFloats]);
    clearGeometry(empty.get());
    geometry = empty.get();
  }
  zpr::solver::Arrays view = a.view();
  view.geometry = geometry;
  for (auto _ : state) zpr::solver::boundaryStepParallel(view, kGround, zpr::solver::kExportThreads);
}

void BM_FineLevelStep(benchmark::State& state) {
  SolverArrays& a = tunnel();
  const zpr::solver::LevelCoupling restrict{a.coarse.get(), false};
  for (auto _ : state)
    zpr::solver::levelStepParallel(a.fine.get(), a.view(), kDt, kGamma, zpr::solver::kExportThreads, restrict);
  state.counters["cell_updates/s"] =
      benchmark::Counter(kCellUpdatesPerStep / 2 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_HT3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ST3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_HT3O2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ST3O2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_HS3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_HS3O2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SS3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SteadySmootherCycle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SteadyStage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_LiteralStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ParallelStep)
    ->Arg(zpr::solver::kExportThreads)
    ->Arg(omp_get_num_procs())
    ->Arg(omp_get_max_threads())  // the steady mode's team
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_BoundaryStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_FineLevelStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
