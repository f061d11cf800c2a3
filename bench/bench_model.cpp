// Speed of the model geometry: reading a 1,000,000-facet STL file (binary and
// ASCII, each with its whole load epilogue) and refining a 5,120-facet sphere of
// 240 gu to edges of at most 1 gu. peak_growth_MiB is how far the resident memory
// peaked above its level before the benchmark (the model, the read buffers, the
// old and new arrays of a refinement pass).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/bodies.h"
#include "model/model.h"
#include "model/stl_parse.h"
#include "support/fake_ui.h"

namespace {

// The two files of the 1,000,000-facet sphere, written once and removed at exit.
class BenchFiles {
 public:
  static BenchFiles& get() {
    static BenchFiles files;
    return files;
  }
  std::string binaryPath() {
    if (!std::filesystem::exists(binary_)) write(binary_, true);
    return binary_.string();
  }
  std::string asciiPath() {
    if (!std::filesystem::exists(ascii_)) write(ascii_, false);
    return ascii_.string();
  }
  ~BenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  BenchFiles() {
    dir_ = std::filesystem::temp_directory_path() / ("zpr-bench-model-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    binary_ = dir_ / "sphere_1m.stl";
    ascii_ = dir_ / "sphere_1m_ascii.stl";
  }
  static void write(const std::filesystem::path& file, bool binary) {
    // 2 * 1000 * (501 - 1) = 1,000,000 facets, 1 m across.
    zpr::FacetModel m = zpr::bodies::sphere(0.5f, 501, 1000);
    std::ofstream out(file, std::ios::binary);
    if (binary) {
      std::string bytes = zpr::encodeBinaryStl(m, 1.0f, 1.0f);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return;
    }
    std::string text = "solid sphere\r\n";
    for (const zpr::Facet& f : m.facets) {
      zpr::appendAsciiFacet(text, f, 1.0f);
      if (text.size() > (1u << 20)) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
      }
    }
    text += "endsolid sphere\r\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::filesystem::path dir_, binary_, ascii_;
};

// Resident memory in MiB: "VmRSS" now or "VmHWM" (the peak since the last reset).
double residentMB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  return 0;
}

// Returns freed memory to the system and starts a new peak, so that the peak
// counters cover the benchmark and not its setup; gives the resident MiB now.
double startPeak() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return residentMB("VmRSS");
}

// Bytes the four arrays hold (capacity, not size) per facet.
double bytesPerFacet(const zpr::FacetModel& m) {
  double bytes = m.facets.capacity() * sizeof(zpr::Facet) + m.centroids.capacity() * sizeof(zpr::Vector3f) +
                 m.facetColors.capacity() * sizeof(zpr::Vector3f) + m.areas.capacity() * sizeof(float);
  return m.facetCount() > 0 ? bytes / m.facetCount() : 0;
}

void readBenchmark(benchmark::State& state, bool binary) {
  const std::string path = binary ? BenchFiles::get().binaryPath() : BenchFiles::get().asciiPath();
  double perFacet = 0;
  int facets = 0;
  const double before = startPeak();
  for (auto _ : state) {
    zpr::Session s;
    zpr::testing::FakeUi ui;
    bool ok = binary ? zpr::readBinaryStl(s, ui, path) : zpr::readAsciiStl(s, ui, path);
    if (!ok) state.SkipWithError("the file was refused");
    facets = s.model.facetCount();
    perFacet = bytesPerFacet(s.model);
    benchmark::DoNotOptimize(s.model.facets.data());
  }
  state.counters["facets"] = facets;
  state.counters["model_bytes_per_facet"] = perFacet;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  state.counters["peak_growth_MiB"] = residentMB("VmHWM") - before;
}

void BM_ReadBinaryStl1M(benchmark::State& state) { readBenchmark(state, true); }
void BM_ReadAsciiStl1M(benchmark::State& state) { readBenchmark(state, false); }

void BM_RefineSphere(benchmark::State& state) {
  const zpr::FacetModel sphere = zpr::bodies::icosphere(120, 4);  // 5,120 facets, 240 gu across
  double perFacet = 0;
  int facets = 0;
  const double before = startPeak();
  for (auto _ : state) {
    state.PauseTiming();
    zpr::Session s;
    zpr::testing::FakeUi ui;
    s.model = sphere;
    state.ResumeTiming();
    zpr::refineSurface(s, ui, 1);
    facets = s.model.facetCount();
    perFacet = bytesPerFacet(s.model);
    benchmark::DoNotOptimize(s.model.facets.data());
    state.PauseTiming();
    s = zpr::Session{};  // freeing the refined model is not part of the refinement
    state.ResumeTiming();
  }
  state.counters["facets_before"] = sphere.facetCount();
  state.counters["facets"] = facets;
  state.counters["model_bytes_per_facet"] = perFacet;
  state.counters["peak_growth_MiB"] = residentMB("VmHWM") - before;
}

}  // namespace

BENCHMARK(BM_ReadBinaryStl1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAsciiStl1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefineSphere)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
