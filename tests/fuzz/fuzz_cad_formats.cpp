// Fuzzes the STEP and IGES readers (OpenCASCADE, then the tessellation): the
// first byte picks the format, the rest is the file, which the library reads
// from disk. A refused input throws ModelFileError and nothing else; an
// accepted one is a model the rest of the program can use.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz_stl.h"
#include "model/mesh_formats.h"

// A reader still busy after this long is ended and its input refused (TooSlow),
// well within the fuzzer's own timeout.
constexpr double kSeconds = 3;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool step = data[0] % 2 == 0;
  const zpr::ModelFormat format = step ? zpr::ModelFormat::Step : zpr::ModelFormat::Iges;
  static const std::string base = "/tmp/zpr-fuzz-cad-" + std::to_string(::getpid());
  const std::string path = base + (step ? ".step" : ".igs");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  }
  try {
    zpr::StlContent content = zpr::ReadCadFile(path, format, 0.25, kSeconds);
    ZPR_FUZZ_REQUIRE(!content.model.facets.empty());
    zpr::fuzz::normaliseAndCheck(content);
  } catch (const zpr::ModelFileError& e) {
    ZPR_FUZZ_REQUIRE(e.format == format);
  }
  std::remove(path.c_str());
  return 0;
}
