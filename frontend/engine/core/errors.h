// The error numbers shown to people ("Error #n", " Ventaris Error #n") and the
// exceptions that carry them from the engine up to the command that started the work.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace zpr {

namespace err {
inline constexpr int kFormat = 0;             // STL content: length mismatch, coinciding vertices
inline constexpr int kUnstable = 5;           // the computation produced NaN
inline constexpr int kInvalidArgument = 5;    // nothing consistent to write
inline constexpr int kOverflow = 6;           // count overflow, number out of range, non-finite value
inline constexpr int kOutOfMemory = 7;
inline constexpr int kIndexOutOfRange = 9;    // STL "outer loop" before any "facet normal"
inline constexpr int kInternal = 51;          // any other failure inside a command
inline constexpr int kFileNotFound = 53;      // also: a solver library that cannot be loaded
inline constexpr int kDeviceIo = 57;          // read or write failure
inline constexpr int kBadRecord = 59;         // counts, headers or values disagree with a file's layout
inline constexpr int kDiskFull = 61;
inline constexpr int kPastEnd = 62;           // the file ends early
inline constexpr int kAccess = 75;            // a folder, a special file or no permission
inline constexpr int kPathNotFound = 76;
inline constexpr int kEntryPointNotFound = 453;
}  // namespace err

// Every failure the engine reports carries its number.
struct NumberedError : std::runtime_error {
  int number;
  NumberedError(int n, const std::string& what) : std::runtime_error(what), number(n) {}
};

// A failed file operation (err::kFileNotFound, kDeviceIo, kDiskFull, kPastEnd, kAccess,
// kPathNotFound, or a layout number of the setup and test files).
struct FileError : NumberedError {
  explicit FileError(int n) : NumberedError(n, "File error") {}
};

// Malformed STL content.
struct StlError : NumberedError {
  bool coincident;  // the model's vertices all coincide
  explicit StlError(int n, bool allCoincide = false) : NumberedError(n, "Invalid STL content"), coincident(allCoincide) {}
};

// A failure of a test run (err::kUnstable for an unstable computation).
struct RunError : NumberedError {
  RunError(int n, const std::string& what) : NumberedError(n, what) {}
};

// The number and description an exception is reported with.
struct Failure {
  int number;
  std::string description;
};

// A NumberedError is reported with its own number. Any other exception takes the
// default of the work it interrupted, and the two defaults differ on purpose: a
// command reports it as an internal failure (out of memory as such), while a file
// export reports whatever stopped it as a failure of the device it wrote to.
inline Failure failureOf(const std::exception& e) {
  if (const auto* n = dynamic_cast<const NumberedError*>(&e)) return {n->number, n->what()};
  if (dynamic_cast<const std::bad_alloc*>(&e)) return {err::kOutOfMemory, "Out of memory"};
  return {err::kInternal, e.what()};
}
inline int writeFailureNumber(const std::exception& e) {
  const auto* n = dynamic_cast<const NumberedError*>(&e);
  return n ? n->number : err::kDeviceIo;
}

}  // namespace zpr
