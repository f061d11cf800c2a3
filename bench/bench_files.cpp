// Test files of a million-facet model (about 716 MB) written and read by the
// program, side by side with a plain sequential write and read of the same
// number of bytes on the same disk (target: within 1.5 times).
//
// Both run in every iteration, in alternating order, so that the shared disk's
// moods hit both alike; both reads read the same file. Writes end with a sync in both cases (the program makes
// a saved file durable before it replaces the old one). "Cold" reads first drop
// the file's pages from the page cache; "warm" reads do not.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "app/files.h"
#include "model/bodies.h"
#include "run/run.h"
#include "support/fake_ui.h"

namespace {

namespace fs = std::filesystem;

struct Bench {
  zpr::Session session;
  zpr::Session reader;
  zpr::testing::FakeUi ui;
  std::string dir, testPath, plainPath;
  std::vector<char> setupPart;  // the plain write's stand-in for the 76 n model bytes
  std::uint64_t bytes = 0;

  Bench() {
    char pattern[] = "/tmp/zpr-bench-files-XXXXXX";
    dir = ::mkdtemp(pattern);
    testPath = dir + "/bench.tst";
    plainPath = dir + "/plain.bin";
    session.model = zpr::bodies::sphere(120, 501, 1000);  // 1,000,000 facets
    session.modelValues.modelDiameter = 2.4f;
    session.arrays.allocate();
    zpr::InitFlow(session);  // touches both states
    // The destination arrays are resident for both readers, as after any refresh.
    reader.arrays.allocate();
    std::memset(reader.arrays.coarseProperties.get(), 0, zpr::grid::kStateBytes);
    std::memset(reader.arrays.fineProperties.get(), 0, zpr::grid::kStateBytes);
    bytes = zpr::TestFileBytes(session.model.facetCount());
    setupPart.assign(zpr::SetupFileBytes(session.model.facetCount()), 'x');
  }
  ~Bench() { fs::remove_all(dir); }
};

// Built on first use; its destructor removes the folder with the files at exit.
Bench& bench() {
  static Bench b;
  return b;
}

void dropCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void writeAllOrDie(int fd, const void* data, std::size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t done = ::write(fd, p, count);
    if (done <= 0) std::abort();
    p += done;
    count -= std::size_t(done);
  }
}

void readAllOrDie(int fd, void* data, std::size_t count) {
  char* p = static_cast<char*>(data);
  while (count > 0) {
    const ssize_t done = ::read(fd, p, count);
    if (done <= 0) std::abort();
    p += done;
    count -= std::size_t(done);
  }
}

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void programWrite(Bench& b) {
  if (!zpr::WriteTestFile(b.session, b.ui, b.testPath, zpr::WriteMode::Quiet).written()) std::abort();
}

void plainWrite(Bench& b) {
  const int fd = ::open(b.plainPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  writeAllOrDie(fd, b.setupPart.data(), b.setupPart.size());
  writeAllOrDie(fd, b.session.arrays.coarseState.get(), zpr::grid::kStateBytes);
  writeAllOrDie(fd, b.session.arrays.fineState.get(), zpr::grid::kStateBytes);
  ::fdatasync(fd);
  ::close(fd);
}

void programRead(Bench& b) {
  if (!zpr::ReadTestFile(b.reader, b.ui, b.testPath)) std::abort();
}

// Reads the very same test file into memory as the reader must: the model part
// into a new buffer (the reader keeps the old model until the new one is
// complete), the two states into the persistent property arrays.
void plainRead(Bench& b) {
  std::unique_ptr<char[]> model(new char[b.setupPart.size()]);
  const int fd = ::open(b.testPath.c_str(), O_RDONLY);
  readAllOrDie(fd, model.get(), b.setupPart.size());
  readAllOrDie(fd, b.reader.arrays.coarseProperties.get(), zpr::grid::kStateBytes);
  readAllOrDie(fd, b.reader.arrays.fineProperties.get(), zpr::grid::kStateBytes);
  ::close(fd);
  benchmark::DoNotOptimize(model.get());
}

// Runs the program's operation and its plain counterpart in every iteration,
// alternating which goes first, and reports both and their ratio. The
// iteration's time is the program's.
template <typename Program, typename Plain, typename Before>
void sideBySide(benchmark::State& state, Program program, Plain plain, Before before) {
  Bench& b = bench();
  double programTotal = 0, plainTotal = 0;
  bool programFirst = true;
  for (auto _ : state) {
    double tProgram = 0, tPlain = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool runProgram = (turn == 0) == programFirst;
      before(b, runProgram);
      const auto start = Clock::now();
      if (runProgram) {
        program(b);
        tProgram = seconds(start);
      } else {
        plain(b);
        tPlain = seconds(start);
      }
    }
    programFirst = !programFirst;
    state.SetIterationTime(tProgram);
    programTotal += tProgram;
    plainTotal += tPlain;
  }
  const double n = double(state.iterations());
  state.counters["program_ms"] = 1e3 * programTotal / n;
  state.counters["plain_ms"] = 1e3 * plainTotal / n;
  state.counters["ratio"] = programTotal / plainTotal;
  state.counters["MB"] = double(b.bytes) / 1e6;
}

void BM_WriteTestFileVsPlainWrite(benchmark::State& state) {
  sideBySide(state, programWrite, plainWrite, [](Bench&, bool) {});
}

void BM_ReadTestFileVsPlainRead(benchmark::State& state) {
  const bool cold = state.range(0) == 1;
  Bench& b = bench();
  if (!fs::exists(b.testPath)) programWrite(b);
  sideBySide(state, programRead, plainRead, [cold](Bench& bb, bool) {
    if (cold) dropCache(bb.testPath);
  });
  state.SetLabel(cold ? "cold" : "warm");
}

BENCHMARK(BM_WriteTestFileVsPlainWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ReadTestFileVsPlainRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
