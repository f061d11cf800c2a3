// The byte layout of setup and test files, apart from the commands that use it:
// the header checks, the setup part read into a record and checked against the
// layout, and the writer. Depends on nothing but the session types and the
// file layer, so the fuzzer can build it alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/session.h"
#include "model/file_io.h"

namespace zpr {

// Numbers of the layout checks, from the one table (core/errors.h).
inline constexpr int kErrInvalidArgument = err::kInvalidArgument;
inline constexpr int kErrOutOfMemory = err::kOutOfMemory;
inline constexpr int kErrBadRecord = err::kBadRecord;
inline constexpr int kErrPastEnd = err::kPastEnd;

// The first bytes of every setup and test file: text item 8, tag length 3, the
// three-letter tag, version and tunnel resolution.
inline constexpr std::size_t kHeaderBytes = 15;
enum class HeaderVerdict {
  Accepted,
  WrongKind,     // not the text item with the expected tag
  OldVersion,    // version below the file version - 1
  OtherEdition,  // tunnel resolution other than 250
  Truncated,     // fewer than 15 bytes, but those present agree with the tag item
};
// Tests the header bytes (`count` of them were read) against the tag "stp" or
// "tst", in the order: kind, version, resolution.
HeaderVerdict checkFileHeader(const unsigned char* bytes, std::size_t count, const char* tag);

// Exact sizes of the two kinds for n facets.
std::uint64_t SetupFileBytes(std::int64_t n);
std::uint64_t TestFileBytes(std::int64_t n);
inline constexpr std::uint64_t kTestStateBytes = 2 * std::uint64_t(grid::kStateBytes);

// The int32 at offset 23, reserved in the layout and written back as the last
// file read held it, carries the scheme (core/scheme.h): a scheme with a checked
// choice writes its bits there (2 second order, 4 steady flow, 6 both), a scheme
// with none the reserved value as before, so that files written before and
// first-order time-accurate files stay byte for byte as they were. A file
// holding scheme bits reads as that scheme with a reserved value of 0 (the field
// was the scheme's), so that saving it again unchecked cannot leave them behind.
// The field's value for a session's scheme and reserved value.
std::int32_t ReservedFieldOf(const Scheme& scheme, int reservedValue);

// The stored fields of a setup part before they are committed to a Session.
struct SetupRecord {
  int stability = 0, groundedFlag = 0, reserved = 0;
  Scheme scheme;  // from the reserved field
  float mach = 0, pressure = 0, temperature = 0, gasConstant = 0, gamma = 0, diameter = 0, timeStep = 0,
        runTime = 0, stopTime = 0;
  std::array<int, 3> angles{};
  FacetModel model;
  Vector3f offset;
};

struct SetupRead {
  HeaderVerdict verdict = HeaderVerdict::Accepted;  // a refused header leaves `record` empty
  SetupRecord record;
};
// Reads a file from its start: the header (tested against `tag` when
// `checkHeader`), then the setup part. The array headers must give n, the file
// must be exactly the setup part plus `extraBytes` long, and the values used as
// divisors or indices must be valid; otherwise FileError (a truncated header
// included). Nothing is allocated for a count the file's length does not hold.
// On return the file stands at the end of the setup part.
SetupRead readSetupPart(InputFile& file, const char* tag, bool checkHeader, std::uint64_t extraBytes);

// Moves the record's fields into the session.
void commitSetupRecord(Session& s, SetupRecord&& rec);

// Writes the session's setup part (tag "tst" and the two states when `test`)
// and then `tail` to a temporary file beside `path` and renames it over
// `path`. Throws FileError.
void writeLayoutFile(const Session& s, const std::string& path, bool test, std::string_view tail = {});

}  // namespace zpr
