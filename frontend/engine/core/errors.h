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

// A solver call that returned failure. Its number is the library's own code (a
// CUDA runtime error), not one of the table above, and the flow the call left
// cannot be trusted, so the run always ends.
struct SolverFault : RunError {
  SolverFault(int code, const std::string& what) : RunError(code, what) {}
};

// The number and description an exception is reported with.
struct Failure {
  int number;
  std::string description;
  bool solverFault = false;  // `number` is the solver library's code (SolverFault)

  // A solver code may equal err::kUnstable without meaning it.
  bool unstable() const { return number == err::kUnstable && !solverFault; }
};

// A NumberedError is reported with its own number. Any other exception takes the
// default of the work it interrupted, and the two defaults differ on purpose: a
// command reports it as an internal failure (out of memory as such), while a file
// export reports whatever stopped it as a failure of the device it wrote to.
inline Failure failureOf(const std::exception& e) {
  if (const auto* f = dynamic_cast<const SolverFault*>(&e)) return {f->number, f->what(), true};
  if (const auto* n = dynamic_cast<const NumberedError*>(&e)) return {n->number, n->what()};
  if (dynamic_cast<const std::bad_alloc*>(&e)) return {err::kOutOfMemory, "Out of memory"};
  return {err::kInternal, e.what()};
}
inline int writeFailureNumber(const std::exception& e) {
  const auto* n = dynamic_cast<const NumberedError*>(&e);
  return n ? n->number : err::kDeviceIo;
}

// Why a file could not be read or written, for a log line or a terminal.
inline std::string fileErrorReason(int number) {
  switch (number) {
    case err::kFileNotFound: return "file not found";
    case err::kPathNotFound: return "folder not found";
    case err::kAccess: return "permission denied or not a file";
    case err::kDiskFull: return "disk full";
    case err::kDeviceIo: return "read or write failure";
    case err::kPastEnd: return "the file ends early";
    case err::kBadRecord: return "damaged or not a file of this kind";
    case err::kOutOfMemory: return "out of memory";
    default: return "error #" + std::to_string(number);
  }
}

}  // namespace zpr
