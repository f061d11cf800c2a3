// Fuzzes the ASCII STL reader: line splitting, keywords, the number parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_stl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    // A small chunk puts line ends (and CR LF pairs) across refills.
    zpr::LineReader lines(zpr::memorySource(bytes), 16);
    zpr::StlContent content = zpr::parseAsciiStl(lines);
    zpr::fuzz::normaliseAndCheck(content);
  } catch (const zpr::StlError&) {
  }
  return 0;
}
