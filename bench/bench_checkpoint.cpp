// What a checkpoint costs a run: the checkpoint of the sample setup (the 1 m
// sphere of sample.stp, its flow started and a history of 100 refreshes)
// written as a running item writes it, synced and renamed over the one
// before, into a folder below $ZPR_BENCH_DIR (default /tmp). Reports the
// seconds per write and the share of a run's wall time that one write every
// 10 minutes (the default interval) takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/session.h"
#include "files/checkpoint.h"
#include "files/loaded_file.h"
#include "files/setup_format.h"
#include "run/run.h"

namespace {

namespace fs = std::filesystem;

struct Bench {
  zpr::Session session;
  fs::path dir, file;

  Bench() {
    const char* base = std::getenv("ZPR_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/zpr-bench-checkpoint-XXXXXX";
    dir = ::mkdtemp(pattern.data());
    file = dir / "sample.checkpoint.tst";
    const fs::path sample = fs::path(ZPR_BIN_DIR) / ".." / "share" / "zephyrion" / "samples" / "sample.stp";
    if (!zpr::ReadBatchSetup(session, sample, [](const std::string&) {})) std::abort();
    zpr::InitFlow(session);  // allocates and touches both states
    for (int i = 0; i < 100; ++i)
      session.history.push_back({1e-5 * i, {-1.0 * i, 0, 0.5}, {0, 0.1, 0}, -0.5, i > 0 ? std::optional(0.01) : std::nullopt});
  }
  ~Bench() { fs::remove_all(dir); }
};

void BM_WriteCheckpointOfTheSample(benchmark::State& state) {
  static Bench b;
  constexpr double kDefaultInterval = 600;  // s
  zpr::Checkpointer checkpoints(b.file, std::chrono::duration<double>(0));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (checkpoints.write(b.session, 1e-3f) != 0) std::abort();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double perWrite = total / double(state.iterations());
  state.counters["s_per_write"] = perWrite;
  state.counters["MB"] = double(fs::file_size(b.file)) / 1e6;
  state.counters["share_at_10min_pct"] = 100 * perWrite / (kDefaultInterval + perWrite);
}

BENCHMARK(BM_WriteCheckpointOfTheSample)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
