// One full solver time step (boundary step, fine and coarse level step) on full-size
// arrays around a sphere-like body: HT3, ST3, their second-order forms HT3O2 and
// ST3O2, and the literal step side by side, and
// the multi-thread form with 50 threads against one thread per core; beside them
// one cycle of the steady mode (HS3, SS3: the smoother's stages and the multigrid
// W-cycle; HS3 in second order too), the smoother's stages without the coarser
// grids, and one stage, in the same run; and the coarser grids' parts of a cycle
// on the fine level's hierarchy (the transfers, the residual, the smoother).
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstring>
#include <memory>

#include "solver/exports.h"
#include "solver/full_grid.h"
#include "solver/multigrid.h"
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

// The fine level's hierarchy around the tunnel's sphere, with grid k's state the
// restriction of grid k - 1's, and grid 1's state with a small correction.
struct Hierarchy {
  std::vector<zpr::solver::mg::Kind> kinds;
  zpr::solver::mg::Grid grids[zpr::solver::kMaxCoarseGrids];
  std::vector<float> q[zpr::solver::kMaxCoarseGrids], corrected;
  zpr::solver::mg::Finer fineLevel() const { return {nullptr, tunnel().geometry.get(), false, kinds.data()}; }
};
const Hierarchy& hierarchy() {
  static const Hierarchy h = [] {
    namespace mg = zpr::solver::mg;
    SolverArrays& a = tunnel();
    Hierarchy h;
    mg::fineLevelKinds(a.geometry.get(), h.kinds);
    mg::coarsenFineLevel(a.geometry.get(), h.kinds.data(), h.grids[0]);
    for (int k = 1; k < zpr::solver::kMaxCoarseGrids; ++k) mg::coarsen(h.grids[k - 1], h.grids[k]);
    for (int k = 0; k < zpr::solver::kMaxCoarseGrids; ++k) {
      h.q[k].resize(5 * mg::cellsOf(h.grids[k].n));
      const mg::Finer finer = k == 0 ? h.fineLevel() : mg::Finer{&h.grids[k - 1]};
      mg::restrictState(finer, k == 0 ? a.fine.get() : h.q[k - 1].data(), h.grids[k], h.q[k].data(), 1);
    }
    h.corrected = h.q[0];
    for (std::size_t i = 0; i < h.corrected.size(); ++i) h.corrected[i] *= 1.0f + 1e-6f * noise(i);
    return h;
  }();
  return h;
}

// The fine level's coarser grids from the mesh, as every cycle call derives them.
void BM_MgCoarsen(benchmark::State& state) {
  namespace mg = zpr::solver::mg;
  SolverArrays& a = tunnel();
  mg::Grid grids[zpr::solver::kMaxCoarseGrids];
  std::vector<mg::Kind> kinds;
  for (auto _ : state) {
    mg::fineLevelKinds(a.geometry.get(), kinds, omp_get_max_threads());
    mg::coarsenFineLevel(a.geometry.get(), kinds.data(), grids[0], omp_get_max_threads());
    for (int k = 1; k < zpr::solver::kMaxCoarseGrids; ++k) mg::coarsen(grids[k - 1], grids[k], omp_get_max_threads());
  }
}
// The fine level's state restricted to grid 1, then corrected back from it.
void BM_MgRestrictState(benchmark::State& state) {
  namespace mg = zpr::solver::mg;
  SolverArrays& a = tunnel();
  const Hierarchy& h = hierarchy();
  std::vector<float> qc(h.q[0].size());
  for (auto _ : state) {
    mg::restrictState(h.fineLevel(), a.fine.get(), h.grids[0], qc.data(), omp_get_max_threads());
    mg::reflect(h.grids[0], qc.data(), omp_get_max_threads());
  }
}
void BM_MgProlong(benchmark::State& state) {
  namespace mg = zpr::solver::mg;
  SolverArrays& a = tunnel();
  const Hierarchy& h = hierarchy();
  // A small correction into a copy of the fine level's state.
  HugeFloats fine = allocateHugeFloats(kStateFloats);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(fine.get(), a.fine.get(), zpr::grid::kStateBytes);
    state.ResumeTiming();
    mg::prolong(h.grids[0], h.corrected.data(), h.q[0].data(), h.fineLevel(), fine.get(), state.range(0) != 0, kGamma,
                omp_get_max_threads());
  }
}
// Grid k's residual with a forcing, and its smoother's cycle (the export's stages).
void BM_MgResidual(benchmark::State& state) {
  namespace mg = zpr::solver::mg;
  const Hierarchy& h = hierarchy();
  const int k = int(state.range(0));
  const mg::Grid& g = h.grids[k];
  const int side = mg::sideOf(g.n), team = omp_get_max_threads();
  std::vector<float> p(h.q[k].size(), 1e-3f), r(h.q[k].size()), splits(std::size_t(team) * 120 * side * side);
  const zpr::GasConstants gas = zpr::makeGasConstants(kGamma);
  for (auto _ : state) mg::residual(g, h.q[k].data(), p.data(), r.data(), splits.data(), gas, team);
}
void BM_MgSmooth(benchmark::State& state) {
  namespace mg = zpr::solver::mg;
  const Hierarchy& h = hierarchy();
  const int k = int(state.range(0));
  const mg::Grid& g = h.grids[k];
  const int side = mg::sideOf(g.n), team = omp_get_max_threads();
  std::vector<float> q = h.q[k], p(q.size(), 0.0f), start(q.size()), r(q.size()),
                     splits(std::size_t(team) * 120 * side * side);
  const zpr::solver::SteadyScheme s = zpr::solver::exportScheme();
  const zpr::GasConstants gas = zpr::makeGasConstants(kGamma);
  for (auto _ : state) {
    std::copy(h.q[k].begin(), h.q[k].end(), q.begin());
    mg::smooth(g, q.data(), p.data(), {s.stages, s.coefficients, s.cfl}, start.data(), r.data(), splits.data(), gas,
               team);
  }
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
BENCHMARK(BM_MgCoarsen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_MgRestrictState)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_MgProlong)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_MgResidual)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_MgSmooth)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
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
