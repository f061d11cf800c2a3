// The ParaView export of a full result (both levels and a million-facet surface,
// about 1.2 GB) side by side with a plain sequential write of the same number of
// bytes on the same disk. Both end with the data durable (the atomic write syncs
// before it renames), both run in every iteration in alternating order.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/grid.h"
#include "core/session.h"
#include "files/flow_export.h"
#include "model/bodies.h"
#include "run/run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Bench {
  zpr::Session session;
  std::string dir;
  long long bytes = 0;
  Bench() {
    char pattern[] = "/tmp/zpr-bench-export-XXXXXX";
    dir = ::mkdtemp(pattern);
    session.model = zpr::bodies::sphere(120, 501, 1000);  // 1,000,000 facets
    session.modelValues.modelDiameter = 2.4f;
    session.arrays.allocate();
    zpr::InitFlow(session);
    float* g = session.arrays.cellGeometry.get();
    for (std::size_t c = 0; c < zpr::grid::kCellCount; ++c) g[4 * c] = zpr::grid::kFlowFlag;
    bytes = zpr::flowExportBytes(session);
  }
  ~Bench() { fs::remove_all(dir); }
};

Bench& bench() {
  static Bench b;
  return b;
}

double plainWrite(const std::string& path, long long bytes) {
  std::vector<char> chunk(8 << 20, 'x');
  const auto t0 = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  for (long long left = bytes; left > 0;) {
    const ssize_t n = ::write(fd, chunk.data(), std::size_t(std::min<long long>(left, chunk.size())));
    if (n <= 0) std::abort();
    left -= n;
  }
  ::fsync(fd);
  ::close(fd);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double exportFlow(Bench& b) {
  const auto t0 = Clock::now();
  zpr::ExportFlow(b.session, b.dir + "/bench");
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ExportFlowVsPlainWrite(benchmark::State& state) {
  Bench& b = bench();
  double exportSeconds = 0, plainSeconds = 0;
  int round = 0;
  for (auto _ : state) {
    double e, p;
    if (round++ % 2 == 0) {
      e = exportFlow(b), p = plainWrite(b.dir + "/plain.bin", b.bytes);
    } else {
      p = plainWrite(b.dir + "/plain.bin", b.bytes), e = exportFlow(b);
    }
    exportSeconds += e, plainSeconds += p;
    state.SetIterationTime(e);
  }
  state.SetBytesProcessed(state.iterations() * b.bytes);
  state.counters["export_s"] = exportSeconds / state.iterations();
  state.counters["plain_s"] = plainSeconds / state.iterations();
  state.counters["ratio"] = exportSeconds / plainSeconds;
  state.counters["MB"] = double(b.bytes) / 1e6;
}

}  // namespace

BENCHMARK(BM_ExportFlowVsPlainWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_MAIN();
