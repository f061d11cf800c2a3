// Fuzzes the mesh formats read through Assimp (OBJ, PLY, OFF, 3MF, glTF): the
// first byte picks the format, the rest is the file. A refused input throws
// ModelFileError and nothing else; an accepted one is a model the rest of the
// program can use.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_stl.h"
#include "model/mesh_formats.h"

namespace {

struct Pick {
  zpr::ModelFormat format;
  const char* extension;
};
constexpr Pick kPicks[] = {
    {zpr::ModelFormat::Obj, ".obj"},  {zpr::ModelFormat::Ply, ".ply"},   {zpr::ModelFormat::Off, ".off"},
    {zpr::ModelFormat::ThreeMf, ".3mf"}, {zpr::ModelFormat::Gltf, ".gltf"}, {zpr::ModelFormat::Gltf, ".glb"},
};

}  // namespace

// A reader still busy after this long is ended and its input refused (TooSlow),
// well within the fuzzer's own timeout.
constexpr double kSeconds = 3;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Pick& pick = kPicks[data[0] % (sizeof kPicks / sizeof kPicks[0])];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    zpr::StlContent content = zpr::ReadMeshBytes(bytes, pick.format, pick.extension, kSeconds);
    ZPR_FUZZ_REQUIRE(!content.model.facets.empty());
    zpr::fuzz::normaliseAndCheck(content);
  } catch (const zpr::ModelFileError& e) {
    ZPR_FUZZ_REQUIRE(e.format == pick.format);
  }
  return 0;
}
