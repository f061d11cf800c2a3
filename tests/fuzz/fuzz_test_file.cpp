// Fuzzer of the test-file header and sizes. The input is the setup part of a test
// file followed by one byte that lengthens or shortens the flow states by a byte;
// the states themselves are a hole of zeros in a sparse file, never fuzzed. Whatever
// the bytes, the read either refuses them with a FileError or a header verdict, or
// accepts a file that is exactly a test file of the count it declares, and leaves
// the reader at the first byte of the states.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/setup_format.h"
#include "fuzz_require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int delta = int(data[size - 1] % 3) - 1;  // -1, 0 or +1 byte of states
  const std::size_t head = size - 1;
  const std::uint64_t total = head + zpr::kTestStateBytes + std::uint64_t(std::int64_t(delta));

  static const int fd = ::memfd_create("test-file", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (::ftruncate(fd, 0) != 0 || (head > 0 && ::pwrite(fd, data, head, 0) != ssize_t(head)) ||
      ::ftruncate(fd, off_t(total)) != 0)
    std::abort();

  try {
    zpr::InputFile file(path);
    zpr::SetupRead read = zpr::readSetupPart(file, "tst", true, zpr::kTestStateBytes);
    // The file's first bytes: the input's, then the states' zeros.
    std::array<unsigned char, zpr::kHeaderBytes> header{};
    std::copy_n(data, std::min(head, header.size()), header.begin());
    ZPR_FUZZ_REQUIRE(read.verdict == zpr::checkFileHeader(header.data(), header.size(), "tst"));
    if (read.verdict != zpr::HeaderVerdict::Accepted) {
      ZPR_FUZZ_REQUIRE(read.record.model.facets.empty());
      return 0;
    }
    const zpr::FacetModel& m = read.record.model;
    const std::int64_t n = std::int64_t(m.facets.size());
    ZPR_FUZZ_REQUIRE(m.centroids.size() == m.facets.size() && m.facetColors.size() == m.facets.size() &&
                     m.areas.size() == m.facets.size());
    ZPR_FUZZ_REQUIRE(total == zpr::TestFileBytes(n));
    ZPR_FUZZ_REQUIRE(zpr::TestFileBytes(n) == zpr::SetupFileBytes(n) + zpr::kTestStateBytes);

    // The reader stands where the states begin: the next bytes are the file's.
    std::array<char, 64> got{}, expected{};
    const std::uint64_t at = zpr::SetupFileBytes(n);
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (at + i < head) expected[i] = char(data[at + i]);
    file.readExactly(got.data(), got.size());
    ZPR_FUZZ_REQUIRE(got == expected);
  } catch (const zpr::FileError& e) {
    ZPR_FUZZ_REQUIRE(e.number == zpr::kErrBadRecord || e.number == zpr::kErrPastEnd ||
                     e.number == zpr::kErrOutOfMemory);
  }
  return 0;
}
