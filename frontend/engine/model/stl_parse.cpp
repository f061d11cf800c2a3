/*
 * Turns STL bytes into a StlContent and a FacetModel back into STL bytes. The ASCII path pulls
 * lines from a LineReader and carries one parsed vector from line to line; the binary path checks
 * the length first and then takes 50-byte records block by block. Both widen the bounds with each
 * vertex they store and call completeFacets once the facets are filled in. Malformed input leaves
 * as a thrown StlError, so a caller gets a whole model or none.
 */
#include "model/stl_parse.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>

#include "core/format.h"
#include "model/arrays.h"
#include "model/model.h"

namespace zpr {

// The binary reader and writer memcpy the count and the floats without swapping bytes.
static_assert(std::endian::native == std::endian::little, "STL files are little-endian; so is the host");

// ---- Lines -------------------------------------------------------------------

LineReader::LineReader(Source read, std::size_t chunk) : read_(std::move(read)), buf_(chunk < 16 ? 16 : chunk) {}

// Moves the unread bytes to the front and reads more behind them. This ends the life of pointers
// and views into buf_, including the line last handed out by next().
bool LineReader::refill() {
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Without the growth the source would be asked for 0 bytes, and its answer of 0 would pass for
  // the end of the stream.
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);  // one line longer than the buffer
  std::size_t got = read_(buf_.data() + end_, buf_.size() - end_);
  if (got == 0) eof_ = true;
  end_ += got;
  return got > 0;
}

bool LineReader::next(std::string_view& line) {
  // Kept as an offset, not a pointer, because refill() may move or reallocate the buffer.
  std::size_t scanned = 0;  // bytes after begin_ already known to hold no line end
  for (;;) {
    const char* p = buf_.data() + begin_;
    const char* e = buf_.data() + end_;
    const char* q = p + scanned;
    while (q < e && *q != '\n' && *q != '\r') ++q;
    if (q < e) {
      // A CR at the end of the buffer may be the first half of CR LF.
      if (*q == '\r' && q + 1 == e && !eof_) {
        // Stops at the CR, not after it, so the next turn looks at it again with its successor
        // present or eof_ set.
        scanned = static_cast<std::size_t>(q - p);
        refill();
        continue;
      }
      line = std::string_view(p, static_cast<std::size_t>(q - p));
      std::size_t step = line.size() + 1;
      // For "a\r\nb" the line is "a" and the step 3, so CR LF does not yield an extra empty line.
      if (*q == '\r' && q + 1 < e && q[1] == '\n') ++step;
      begin_ += step;
      return true;
    }
    if (!eof_) {
      scanned = static_cast<std::size_t>(e - p);
      refill();
      continue;
    }
    // A last line without a terminator still counts; a stream ending in a terminator gives no
    // empty line after it.
    if (begin_ < end_) {
      line = std::string_view(p, end_ - begin_);
      begin_ = end_;
      return true;
    }
    return false;
  }
}

LineReader::Source memorySource(std::string_view bytes) {
  // Shared, because std::function may copy the lambda and the copies must go on from one position.
  auto offset = std::make_shared<std::size_t>(0);
  return [bytes, offset](char* out, std::size_t n) {
    std::size_t k = std::min(n, bytes.size() - *offset);
    std::memcpy(out, bytes.data() + *offset, k);
    *offset += k;
    return k;
  };
}

// ---- Numbers -----------------------------------------------------------------

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }  // a tab counts as a space

std::string_view trimLeft(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && isBlank(t[i])) ++i;
  return t.substr(i);
}

// Narrows to single precision: 1e39 throws, while 1e-50 quietly becomes 0.
float toSingle(double v) {
  float f = static_cast<float>(v);
  if (!std::isfinite(f)) throw StlError{stl_error::kOverflow};
  return f;
}

}  // namespace

// Scans the text once, gathering digits and exponent, then converts by one exact operation or
// through from_chars. For "-12.50e1" digits is 1250, fractionDigits 2 and power 1 - 2 = -1, which
// gives -125. Text after the number is ignored.
double stlNumber(std::string_view t) {
  std::size_t n = t.size(), i = 0;
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::size_t mantissaBegin = i;
  std::size_t intDigits = 0, fracZerosBeforeDigit = 0;
  bool nonZeroSeen = false, any = false;
  // The digits as an integer mantissa while it has at most 19 significant digits.
  std::uint64_t digits = 0;
  int significant = 0;
  long long fractionDigits = 0;
  auto takeDigit = [&](char c) {
    if (c != '0') nonZeroSeen = true;
    // Leading zeros do not count. Nineteen digits fit 64 bits; from the twentieth on only the
    // count grows, which rules out the short conversion below.
    if (nonZeroSeen && ++significant <= 19) digits = digits * 10 + static_cast<unsigned>(c - '0');
  };
  while (i < n && isDigit(t[i])) {
    takeDigit(t[i]);
    if (nonZeroSeen) ++intDigits;
    any = true;
    ++i;
  }
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && isDigit(t[i])) {
      if (!nonZeroSeen && t[i] == '0') ++fracZerosBeforeDigit;
      takeDigit(t[i]);
      ++fractionDigits;
      any = true;
      ++i;
    }
  }
  if (!any) return 0;
  std::size_t mantissaEnd = i;
  long long exponent = 0;
  bool exponentNegative = false, hasExponent = false;
  if (i < n && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    std::size_t j = i + 1;
    bool neg = false;
    if (j < n && (t[j] == '+' || t[j] == '-')) neg = t[j++] == '-';
    // An exponent letter without digits, as in "1e+", is trailing text and the number is 1.
    if (j < n && isDigit(t[j])) {
      hasExponent = true;
      exponentNegative = neg;
      while (j < n && isDigit(t[j])) {
        // Stops growing at nine digits, so a long exponent cannot overflow the integer.
        if (exponent < 100000000) exponent = exponent * 10 + (t[j] - '0');
        ++j;
      }
    }
  }
  // Zero is settled here whatever its exponent, so "0e999" cannot be taken for an overflow.
  if (!nonZeroSeen) return negative ? -0.0 : 0.0;
  // Most numbers in a file are exact integers times a power of ten that a double
  // holds exactly: one multiplication or division then rounds correctly, to the
  // same value the general conversion gives.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const long long power = (exponentNegative ? -exponent : exponent) - fractionDigits;
  // Up to 2^53 the integer converts to a double without rounding. "0.1" becomes 1 / 10 here.
  if (significant <= 19 && digits <= (std::uint64_t{1} << 53) && power >= -22 && power <= 22) {
    const double m = static_cast<double>(digits);
    const double v = power < 0 ? m / kPowers[-power] : m * kPowers[power];
    return negative ? -v : v;
  }
  // from_chars knows neither a leading sign nor the D exponent: give it the
  // mantissa and a normalised exponent.
  std::string_view mantissa = t.substr(mantissaBegin, mantissaEnd - mantissaBegin);
  char small[96];
  std::string large;
  char* text = small;
  // The 24 spare bytes hold the 'e', a minus sign and the 20 characters offered to to_chars.
  if (mantissa.size() + 24 > sizeof small) {
    large.resize(mantissa.size() + 24);
    text = large.data();
  }
  std::memcpy(text, mantissa.data(), mantissa.size());
  char* end = text + mantissa.size();
  if (hasExponent) {
    *end++ = 'e';
    if (exponentNegative) *end++ = '-';
    end = std::to_chars(end, end + 20, exponent).ptr;
  }
  double v = 0;
  auto r = std::from_chars(text, end, v);
  // The error is the same for too large and too small, so the decimal place of the first non-zero
  // digit decides: "123e400" gives 3 - 1 + 400 = 402 and throws, "0.001e-400" gives -2 - 1 - 400 =
  // -403 and becomes zero.
  if (r.ec == std::errc::result_out_of_range) {
    long long signedExp = exponentNegative ? -exponent : exponent;
    long long magnitude = intDigits > 0 ? static_cast<long long>(intDigits) - 1 + signedExp
                                        : -static_cast<long long>(fracZerosBeforeDigit) - 1 + signedExp;
    if (magnitude >= 0) throw StlError{stl_error::kOverflow};
    v = 0;  // too small for a double: zero, as a single would hold it anyway
  }
  return negative ? -v : v;
}

namespace {

// The number of the text before the first blank; a text without a blank has an
// empty first part (number 0).
double firstNumber(std::string_view t, std::string_view& rest) {
  std::size_t i = 0;
  while (i < t.size() && !isBlank(t[i])) ++i;
  if (i == t.size()) {
    rest = {};
    return 0;
  }
  // The caller may pass one variable as both arguments: t is a copy of the view, so writing rest
  // leaves it intact.
  rest = trimLeft(t.substr(i + 1));
  return stlNumber(t.substr(0, i));
}

// Takes two numbers up to a blank and the remainder as the third: "1 2 3" gives (1, 2, 3), but "1
// 2" gives (1, 0, 0), since "2" has no blank after it. A throw leaves v unchanged.
void parseThree(std::string_view t, Vector3f& v) {
  t = trimLeft(t);
  std::string_view rest;
  double x = firstNumber(t, rest);
  double y = firstNumber(rest, rest);
  double z = stlNumber(rest);
  v = {toSingle(x), toSingle(y), toSingle(z)};
}

bool contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

}  // namespace

void parseStlLine(std::string_view line, Vector3f& v) {
  // The numbers start after the last 'l' of the line, and for a vertex after the last 'x', so
  // indentation and words in front do not matter.
  if (contains(line, "normal")) parseThree(line.substr(line.rfind('l') + 1), v);
  if (contains(line, "vertex")) parseThree(line.substr(line.rfind('x') + 1), v);
}

// ---- Readers -----------------------------------------------------------------

namespace {

void addVertex(StlContent& c, Vector3f& target, Vector3f v) {
  target = v;
  updateBounds(c.boundsMin, c.boundsMax, v);
}

}  // namespace

StlContent parseAsciiStl(LineReader& lines) {
  StlContent c;
  std::vector<Facet>& facets = c.model.facets;
  Vector3f parsed{};  // the line parser keeps its last value across lines
  std::size_t current = 0;
  std::string_view line;
  if (!lines.next(line)) throw StlError{stl_error::kInputPastEnd};
  // The first line names the solid; a file without one starts with its first facet.
  bool haveLine = contains(line, "facet normal");
  for (;;) {
    if (!haveLine && !lines.next(line)) break;
    haveLine = false;
    if (contains(line, "facet normal")) {
      if (facets.size() >= static_cast<std::size_t>(INT_MAX)) throw StlError{stl_error::kOverflow};
      // An index rather than a pointer, since appending can move the facets.
      current = facets.size();
      arrays::appendOne(facets);
      parseStlLine(line, parsed);
      facets[current].normal = unitVector(parsed);
      if (!lines.next(line)) throw StlError{stl_error::kInputPastEnd};
    }
    if (contains(line, "outer loop")) {
      // Catches an "outer loop" that comes before the first facet.
      if (current >= facets.size()) throw StlError{stl_error::kIndexOutOfRange};
      Facet& f = facets[current];
      // The three lines after "outer loop" are taken as the vertices whatever they say; one
      // without a keyword repeats the previous vector.
      for (Vector3f* v : {&f.v1, &f.v2, &f.v3}) {
        if (!lines.next(line)) throw StlError{stl_error::kInputPastEnd};
        parseStlLine(line, parsed);
        addVertex(c, *v, parsed);
      }
    }
  }
  completeFacets(c.model);
  return c;
}

int checkBinaryStlLength(std::string_view first84, long long fileLength) {
  if (first84.size() < 84 || fileLength < 84) throw StlError{stl_error::kInputPastEnd};
  std::int32_t n;
  std::memcpy(&n, first84.data() + 80, 4);
  // 80 header bytes, 4 for the count and 50 per facet: two facets make 184. The long long factor
  // keeps the product from overflowing an int.
  long long expected = 84 + 50LL * n;
  if (expected > INT32_MAX || expected < INT32_MIN) throw StlError{stl_error::kOverflow};
  // A negative count expects fewer than 84 bytes and so fails here; the size casts in
  // parseBinaryStl rely on a result of zero or more.
  if (fileLength != expected) throw StlError{stl_error::kFormat};
  return n;
}

StlContent parseBinaryStl(std::string_view first84, long long fileLength, const ReadBytes& readRecords) {
  const int n = checkBinaryStlLength(first84, fileLength);
  StlContent c;
  FacetModel& m = c.model;
  arrays::growExactly(m.facets, static_cast<std::size_t>(n));
  // The records arrive in blocks, so the file never needs a buffer of its own size.
  constexpr int kBlock = 16384;
  std::vector<char> block(50 * static_cast<std::size_t>(std::min(n, kBlock)));
  // 20000 facets arrive as blocks of 16384 and 3616; with none, readRecords is not called.
  for (int first = 0; first < n; first += kBlock) {
    const int count = std::min(kBlock, n - first);
    readRecords(block.data(), 50 * static_cast<std::size_t>(count));
    const char* record = block.data();
    for (int i = first; i < first + count; ++i, record += 50) {
      float v[12];
      // Takes 48 of the record's 50 bytes: normal and three vertices. The last two are skipped.
      std::memcpy(v, record, sizeof v);
      for (float x : v)
        if (!std::isfinite(x)) throw StlError{stl_error::kOverflow};
      Facet& f = m.facets[static_cast<std::size_t>(i)];
      f.normal = unitVector({v[0], v[1], v[2]});
      addVertex(c, f.v1, {v[3], v[4], v[5]});
      addVertex(c, f.v2, {v[6], v[7], v[8]});
      addVertex(c, f.v3, {v[9], v[10], v[11]});
    }
  }
  completeFacets(m);
  std::string_view header = first84.substr(0, 80);
  if (contains(header, "Ventaris \xAE STL File")) {
    // Three characters such as "9e9" can still overflow an integer.
    auto field = [&](std::size_t from) {
      // Positions count from 1, as in binaryStlHeader: 64 means the characters at offsets 63 to
      // 65.
      double v = std::trunc(stlNumber(header.substr(from - 1, 3)));
      if (!(v >= INT_MIN && v <= INT_MAX)) throw StlError{stl_error::kOverflow};
      return static_cast<int>(v);
    };
    m.red = field(64);
    m.green = field(68);
    m.blue = field(72);
    c.opacity = static_cast<float>(field(76) / 255.0);
    c.headerRecognised = true;
  }
  return c;
}

StlContent parseBinaryStl(std::string_view bytes) {
  std::size_t offset = 84;
  // substr stops at the end of a short input, which the length check then rejects before this
  // lambda runs.
  return parseBinaryStl(bytes.substr(0, 84), static_cast<long long>(bytes.size()), [&](char* out, std::size_t n) {
    std::memcpy(out, bytes.data() + offset, n);  // the length check has made sure the bytes are there
    offset += n;
  });
}

// ---- Writers -----------------------------------------------------------------

std::string binaryStlHeader(int red, int green, int blue, float opacity) {
  std::string h = "Ventaris \xAE STL File Header - Color & Transparency Value RGBA = 000.000.000.000  ";
  // Cutting to three characters keeps a longer value from shifting the fields behind it.
  auto put = [&h](std::size_t from, long value) { h.replace(from - 1, 3, fmt::zeroPad3(value).substr(0, 3)); };
  put(64, red);
  put(68, green);
  put(72, blue);
  put(76, std::lrint(static_cast<double>(opacity) * 255));  // to nearest, halves to even
  return h;
}

std::string encodeBinaryStl(const FacetModel& m, float k, float opacity) {
  std::int32_t n = m.facetCount();
  std::string out = binaryStlHeader(m.red, m.green, m.blue, opacity);
  out.resize(84 + 50 * static_cast<std::size_t>(n));
  std::memcpy(out.data() + 80, &n, 4);
  char* record = out.data() + 84;
  for (const Facet& f : m.facets) {
    // Only the vertices are scaled; the normal is a direction.
    float v[12] = {f.normal.x, f.normal.y, f.normal.z, f.v1.x * k, f.v1.y * k, f.v1.z * k,
                   f.v2.x * k, f.v2.y * k, f.v2.z * k, f.v3.x * k, f.v3.y * k, f.v3.z * k};
    std::memcpy(record, v, sizeof v);
    std::memset(record + 48, 0, 2);
    record += 50;
  }
  return out;
}

// Writes the keywords that parseAsciiStl looks for. The lines around the whole solid are left to
// the caller.
void appendAsciiFacet(std::string& out, const Facet& f, float k) {
  auto three = [&out](float x, float y, float z) {
    for (float c : {x, y, z}) {
      out += ' ';
      out += fmt::sci6(c);
    }
    out += "\r\n";
  };
  out += "   facet normal ";
  three(f.normal.x, f.normal.y, f.normal.z);
  out += "      outer loop\r\n";
  for (const Vector3f* v : {&f.v1, &f.v2, &f.v3}) {
    out += "         vertex ";
    three(v->x * k, v->y * k, v->z * k);
  }
  out += "      endloop\r\n   endfacet\r\n";
}

void checkNormalisedModel(const FacetModel& m, float modelDiameter) {
  if (m.facetCount() == 0) return;
  // A NaN diameter is not equal to 0 and falls through to the finite check.
  if (modelDiameter == 0) throw StlError{stl_error::kFormat, true};
  if (!std::isfinite(modelDiameter)) throw StlError{stl_error::kOverflow};
  auto finite = [](Vector3f v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    const Facet& f = m.facets[i];
    // Needs centroids and areas to be at least as long as facets.
    if (!finite(f.v1) || !finite(f.v2) || !finite(f.v3) || !finite(m.centroids[i]) || !std::isfinite(m.areas[i]))
      throw StlError{stl_error::kOverflow};
  }
}

}  // namespace zpr
