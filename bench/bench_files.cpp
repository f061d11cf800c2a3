// Test files of a million-facet model (about 716 MB) written and read by the
// program, side by side with a plain sequential write and read of the same
// number of bytes on the same disk (target: within 1.5 times).
//
// Writes end with fdatasync in both cases (the program makes a saved file
// durable before it replaces the old one). "Cold" reads first drop the file's
// pages from the page cache, so they come from the disk; "warm" reads do not.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/session.h"
#include "files/files.h"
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
    bytes = zpr::TestFileBytes(session.model.facetCount());
    setupPart.assign(zpr::SetupFileBytes(session.model.facetCount()), 'x');
  }
  ~Bench() { fs::remove_all(dir); }
};

Bench& bench() {
  static Bench* b = new Bench();
  return *b;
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

void BM_WriteTestFile(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    int number = 0;
    if (!zpr::WriteTestFile(b.session, b.ui, b.testPath, true, &number)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * b.bytes));
}

void BM_PlainWrite(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    const int fd = ::open(b.plainPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    writeAllOrDie(fd, b.setupPart.data(), b.setupPart.size());
    writeAllOrDie(fd, b.session.arrays.coarseState.get(), zpr::grid::kStateBytes);
    writeAllOrDie(fd, b.session.arrays.fineState.get(), zpr::grid::kStateBytes);
    ::fdatasync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * b.bytes));
}

void BM_ReadTestFile(benchmark::State& state) {
  Bench& b = bench();
  const bool cold = state.range(0) == 1;
  if (!fs::exists(b.testPath)) zpr::WriteTestFile(b.session, b.ui, b.testPath, true);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      dropCache(b.testPath);
      state.ResumeTiming();
    }
    if (!zpr::ReadTestFile(b.reader, b.ui, b.testPath)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * b.bytes));
  state.SetLabel(cold ? "cold" : "warm");
}

void BM_PlainRead(benchmark::State& state) {
  Bench& b = bench();
  const bool cold = state.range(0) == 1;
  if (!fs::exists(b.plainPath) || fs::file_size(b.plainPath) != b.bytes) {
    const int fd = ::open(b.plainPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    writeAllOrDie(fd, b.setupPart.data(), b.setupPart.size());
    writeAllOrDie(fd, b.session.arrays.coarseState.get(), zpr::grid::kStateBytes);
    writeAllOrDie(fd, b.session.arrays.fineState.get(), zpr::grid::kStateBytes);
    ::close(fd);
  }
  // Reads into buffers of the same sizes as the reader's: the model arrays and the two property arrays.
  std::vector<char> model(b.setupPart.size());
  b.reader.arrays.allocate();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      dropCache(b.plainPath);
      state.ResumeTiming();
    }
    const int fd = ::open(b.plainPath.c_str(), O_RDONLY);
    readAllOrDie(fd, model.data(), model.size());
    readAllOrDie(fd, b.reader.arrays.coarseProperties.get(), zpr::grid::kStateBytes);
    readAllOrDie(fd, b.reader.arrays.fineProperties.get(), zpr::grid::kStateBytes);
    ::close(fd);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * b.bytes));
  state.SetLabel(cold ? "cold" : "warm");
}

// Each program operation next to its plain counterpart.
BENCHMARK(BM_WriteTestFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadTestFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
