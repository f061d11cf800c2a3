// Fuzzes the binary STL reader: length checks, records, the colour header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_stl.h"

namespace {

void parse(std::string_view bytes) {
  try {
    zpr::StlContent content = zpr::parseBinaryStl(bytes);
    zpr::fuzz::normaliseAndCheck(content);
  } catch (const zpr::StlError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  parse(bytes);
  // Random bytes rarely have a count that matches their length: also read them
  // with the count set to the whole records they hold, so the records are reached.
  if (size >= 84) {
    std::string fixed(bytes.substr(0, 84 + (size - 84) / 50 * 50));
    std::int32_t n = static_cast<std::int32_t>((size - 84) / 50);
    std::memcpy(fixed.data() + 80, &n, 4);
    parse(fixed);
  }
  return 0;
}
