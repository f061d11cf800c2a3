// Fuzzer of the setup-file reader. Whatever the bytes, reading either refuses
// them with a FileError or a header verdict, or accepts a file that is exactly
// the layout's size for its facet count, whose arrays hold the file's bytes,
// and whose settings the rest of the program can use.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/setup_format.h"
#include "fuzz_require.h"

namespace {

bool sameBytes(const void* a, const std::uint8_t* data, std::size_t offset, std::size_t count) {
  return count == 0 || std::memcmp(a, data + offset, count) == 0;
}

void checkAccepted(const zpr::SetupRecord& r, const std::uint8_t* data, std::size_t size) {
  const zpr::FacetModel& m = r.model;
  const std::size_t n = m.facets.size();
  ZPR_FUZZ_REQUIRE(m.centroids.size() == n && m.facetColors.size() == n && m.areas.size() == n);
  ZPR_FUZZ_REQUIRE(size == zpr::SetupFileBytes(std::int64_t(n)));
  ZPR_FUZZ_REQUIRE(sameBytes(m.facets.data(), data, 93, 48 * n));
  ZPR_FUZZ_REQUIRE(sameBytes(m.centroids.data(), data, 103 + 48 * n, 12 * n));
  ZPR_FUZZ_REQUIRE(sameBytes(m.facetColors.data(), data, 113 + 60 * n, 12 * n));
  ZPR_FUZZ_REQUIRE(sameBytes(m.areas.data(), data, 123 + 72 * n, 4 * n));
  ZPR_FUZZ_REQUIRE(r.stability >= 1 && r.stability <= 3);
  ZPR_FUZZ_REQUIRE(r.groundedFlag == 0 || r.groundedFlag == 1);
  ZPR_FUZZ_REQUIRE(std::isfinite(r.diameter) && r.diameter > 0);
  for (float v : {r.mach, r.pressure, r.temperature, r.gasConstant, r.gamma, r.timeStep, r.runTime, r.stopTime})
    ZPR_FUZZ_REQUIRE(std::isfinite(v));

  zpr::Session s;
  zpr::SetupRecord copy = r;
  zpr::commitSetupRecord(s, std::move(copy));
  ZPR_FUZZ_REQUIRE(s.model.facetCount() == int(n) && s.settings.stability == r.stability);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader takes a path: the input lives in an anonymous in-memory file.
  static const int fd = ::memfd_create("setup", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, data, size, 0) != ssize_t(size))) std::abort();

  for (bool checkHeader : {true, false}) {
    for (bool test : {false, true}) {
      const char* tag = test ? "tst" : "stp";
      try {
        zpr::InputFile file(path);
        zpr::SetupRead read = zpr::readSetupPart(file, tag, checkHeader, test ? zpr::kTestStateBytes : 0);
        ZPR_FUZZ_REQUIRE(read.verdict == zpr::checkFileHeader(data, std::min(size, zpr::kHeaderBytes), tag));
        if (checkHeader && read.verdict != zpr::HeaderVerdict::Accepted) {
          ZPR_FUZZ_REQUIRE(read.record.model.facets.empty());
          continue;
        }
        ZPR_FUZZ_REQUIRE(!test);  // no input this small holds two flow states
        checkAccepted(read.record, data, size);
      } catch (const zpr::FileError& e) {
        ZPR_FUZZ_REQUIRE(e.number == zpr::kErrBadRecord || e.number == zpr::kErrPastEnd ||
                         e.number == zpr::kErrOutOfMemory);
      }
    }
  }
  return 0;
}
