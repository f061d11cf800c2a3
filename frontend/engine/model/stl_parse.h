// STL parsing and encoding on bytes in memory or a byte stream, without files,
// log or dialogs: the readers and writers wrap these, and the fuzz targets call
// them directly.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/types.h"

namespace zpr {

// Error numbers of malformed content (shown in the box title), from the one table.
namespace stl_error {
inline constexpr int kFormat = err::kFormat;
inline constexpr int kOverflow = err::kOverflow;
inline constexpr int kOutOfMemory = err::kOutOfMemory;
inline constexpr int kIndexOutOfRange = err::kIndexOutOfRange;
inline constexpr int kInputPastEnd = err::kPastEnd;
}  // namespace stl_error


// Splits a byte stream into lines ending at CR LF, CR or LF.
class LineReader {
 public:
  // `read` fills up to n bytes at the pointer and returns how many it gave (0 = end).
  using Source = std::function<std::size_t(char*, std::size_t)>;
  explicit LineReader(Source read, std::size_t chunk = 1 << 20);
  // Reads the next line (without its terminator); false at the end of the stream.
  bool next(std::string_view& line);

 private:
  bool refill();
  Source read_;
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
};

// A source over bytes in memory (they must outlive the reader).
LineReader::Source memorySource(std::string_view bytes);

// The longest leading decimal number of `text` (sign, digits, point, digits,
// exponent after E, e, D or d); 0 when the text does not start with one. Throws
// StlError{kOverflow} when it does not fit a double.
double stlNumber(std::string_view text);

// The line parser of the ASCII reader: updates `v` from a "normal" or "vertex"
// line and leaves it as it is otherwise. Throws StlError{kOverflow} for values
// outside single precision.
void parseStlLine(std::string_view line, Vector3f& v);

// A model as read from a file, before it is normalised.
struct StlContent {
  FacetModel model;
  Vector3f boundsMin{3.0e33f, 3.0e33f, 3.0e33f};
  Vector3f boundsMax{-3.0e33f, -3.0e33f, -3.0e33f};
  bool headerRecognised = false;  // binary: colour and opacity come from the header
  float opacity = 1;
};

// Throw StlError on malformed input; never return a partly filled model.
StlContent parseAsciiStl(LineReader& lines);
StlContent parseBinaryStl(std::string_view bytes);
// The same from a file: its first 84 bytes, its length, and a reader that gives
// exactly the bytes asked for (the records, in order).
using ReadBytes = std::function<void(char*, std::size_t)>;
StlContent parseBinaryStl(std::string_view first84, long long fileLength, const ReadBytes& readRecords);
// The length check of a binary file from its first 84 bytes (header and count)
// and its length in bytes; returns the facet count. Throws StlError.
int checkBinaryStlLength(std::string_view first84, long long fileLength);

// The 80-byte binary header carrying colour and opacity.
std::string binaryStlHeader(int red, int green, int blue, float opacity);
// Binary file contents (header with colour and opacity, count, records) with
// vertices scaled by k.
std::string encodeBinaryStl(const FacetModel& m, float k, float opacity);
// Appends the ASCII lines of facet f (vertices scaled by k) to out.
void appendAsciiFacet(std::string& out, const Facet& f, float k);

// Checks a freshly normalised model: throws StlError{kFormat} when its vertices
// all coincide and StlError{kOverflow} when a value left single precision.
void checkNormalisedModel(const FacetModel& m, float modelDiameter);

}  // namespace zpr
