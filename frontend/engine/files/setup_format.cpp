// The byte layout of setup and test files. Numbers are little-endian and
// unpadded; the arrays are written from and read into memory as they are.
#include "files/setup_format.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>
#include <algorithm>
#include <string_view>

// On a big-endian machine the raw copies below would swap every number's bytes, so the build stops
// there.
static_assert(std::endian::native == std::endian::little, "the file layout is written from memory as it is");

namespace zpr {

namespace {

constexpr std::int16_t kTextItem = 8;
constexpr std::int16_t kTagLength = 3;
// The 93 head bytes, three further array headers of 10 and a tail of 24 make 147. Per facet, 48
// bytes of facet, 12 of centroid, 12 of colour and 4 of area make 76.
constexpr std::uint64_t kSetupFixedBytes = 147;  // a setup file is 147 + 76 n bytes
constexpr std::uint64_t kBytesPerFacet = 76;
// Includes the facet array's own 10-byte header at offset 83, which is why the reader asks for no
// header before the facets.
constexpr std::size_t kFixedHeadBytes = 93;  // up to the facet array

// Small fields are gathered in a buffer; large arrays go straight to the file.
class FieldWriter {
 public:
  explicit FieldWriter(const std::string& target) : file_(target) { buffer_.reserve(kBufferBytes); }

  template <typename T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&value, sizeof(T));
  }
  void bytes(const void* data, std::size_t count) {
    const char* p = static_cast<const char*>(data);
    // A block of 1 MiB or more skips the buffer, which is flushed first to keep the bytes in
    // order. So 21845 facets (1048560 bytes) are still buffered, while 21846 go straight to the
    // file.
    if (count >= kBufferBytes) {
      flush();
      file_.write(std::string_view(p, count));
      return;
    }
    // Flushing before the append keeps the buffer within its reserved size.
    if (buffer_.size() + count > kBufferBytes) flush();
    buffer_.append(p, count);
  }
  // Ten bytes: a 16-bit 1, the element count and a 32-bit 0. arrayHeaderMatches tests the same
  // three values, so the two must change together.
  void arrayHeader(std::int32_t count) {
    put(std::int16_t(1));
    put(count);
    put(std::int32_t(0));
  }
  // Replaces the target with everything written so far.
  void commit() {
    // Without this flush, the fields still in the buffer would be absent from the committed file.
    flush();
    file_.commit();
  }

 private:
  static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;
  void flush() {
    file_.write(buffer_);
    buffer_.clear();
  }
  AtomicFile file_;
  std::string buffer_;
};

// Everything from the tag item to modelOffset, in table order.
void writeSetupPart(FieldWriter& w, const Session& s, const char* tag) {
  const FacetModel& m = s.model;
  const std::size_t n = m.facets.size();
  if (m.centroids.size() != n || m.facetColors.size() != n || m.areas.size() != n ||
      n > std::size_t(INT32_MAX))
    throw FileError{kErrInvalidArgument};
  const auto count = std::int32_t(n);
  const TunnelSettings& t = s.settings;
  const ModelValues& mv = s.modelValues;

  w.put(kTextItem);
  w.put(kTagLength);
  w.bytes(tag, 3);
  w.put(std::int32_t(kFileVersion));
  w.put(std::int32_t(grid::kInteriorCells));
  w.put(std::int32_t(t.stability));
  w.put(std::int32_t(mv.groundedFlag));
  w.put(ReservedFieldOf(t.scheme, s.reservedValue));
  for (float v : {t.machNumber, t.staticPressure, t.staticTemperature, t.gasConstant, t.specificHeatRatio,
                  mv.modelDiameter, t.timeStep, t.runTime, t.stopTime})
    w.put(v);
  for (int a : mv.attitudeAngles) w.put(std::int32_t(a));
  w.put(count);
  w.put(count);
  w.arrayHeader(count);
  w.bytes(m.facets.data(), n * sizeof(Facet));
  w.arrayHeader(count);
  w.bytes(m.centroids.data(), n * sizeof(Vector3f));
  w.arrayHeader(count);
  w.bytes(m.facetColors.data(), n * sizeof(Vector3f));
  w.arrayHeader(count);
  w.bytes(m.areas.data(), n * sizeof(float));
  for (int c : {m.red, m.green, m.blue}) w.put(std::int32_t(c));
  w.put(mv.modelOffset);
}

static_assert(sizeof(Vector3f) == 12 && sizeof(Facet) == 48);

void readInto(InputFile& r, void* data, std::size_t count) { r.readExactly(static_cast<char*>(data), count); }

// Little-endian field access into a byte block read from the file.
template <typename T>
T field(const unsigned char* bytes, std::size_t offset) {
  T v;
  // Most fields lie at odd offsets, such as 15 or 27, so they are copied out instead of being read
  // through a cast pointer.
  std::memcpy(&v, bytes + offset, sizeof(T));
  return v;
}

bool arrayHeaderMatches(const unsigned char* h, std::int32_t n) {
  return field<std::int16_t>(h, 0) == 1 && field<std::int32_t>(h, 2) == n && field<std::int32_t>(h, 6) == 0;
}

void nextArrayHeader(InputFile& r, std::int32_t n) {
  unsigned char header[10];
  readInto(r, header, sizeof header);
  if (!arrayHeaderMatches(header, n)) throw FileError{kErrBadRecord};
}

// Reads `count` elements into an empty vector whose capacity is reserved. The
// vector grows a few megabytes at a time, so that touching its new pages
// overlaps with the kernel's read-ahead of the next ones.
template <typename T>
void readArray(InputFile& r, std::vector<T>& v, std::size_t count) {
  // Whole elements only: a step is 87381 facets of 48 bytes, so 200000 facets arrive as 87381,
  // 87381 and 25238.
  constexpr std::size_t kStep = (std::size_t(4) << 20) / sizeof(T);
  while (v.size() < count) {
    const std::size_t start = v.size();
    const std::size_t step = std::min(kStep, count - start);
    v.resize(start + step);
    readInto(r, v.data() + start, step * sizeof(T));
  }
}

// Reads up to `count` bytes; fewer only where the file ends.
std::size_t readUpTo(InputFile& r, void* data, std::size_t count) {
  char* p = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < count) {
    // A read may return less than was asked for, so only a return of 0 counts as the end of the
    // file.
    const std::size_t n = r.read(p + got, count - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace

SetupRead readSetupPart(InputFile& r, const char* tag, bool checkHeader, std::uint64_t extra) {
  SetupRead result;
  unsigned char head[kFixedHeadBytes];
  const std::size_t got = readUpTo(r, head, kHeaderBytes);
  result.verdict = checkFileHeader(head, got, tag);
  if (result.verdict == HeaderVerdict::Truncated || got < kHeaderBytes) throw FileError{kErrPastEnd};
  if (checkHeader && result.verdict != HeaderVerdict::Accepted) return result;

  readInto(r, head + kHeaderBytes, kFixedHeadBytes - kHeaderBytes);
  SetupRecord& rec = result.record;
  rec.stability = field<std::int32_t>(head, 15);
  rec.groundedFlag = field<std::int32_t>(head, 19);
  const std::int32_t reserved = field<std::int32_t>(head, 23);
  const std::optional<Scheme> scheme = SchemeOfBits(reserved);
  rec.scheme = scheme.value_or(Scheme{});
  rec.reserved = scheme ? 0 : reserved;
  float* floats[] = {&rec.mach,     &rec.pressure, &rec.temperature, &rec.gasConstant, &rec.gamma,
                     &rec.diameter, &rec.timeStep, &rec.runTime,     &rec.stopTime};
  for (int i = 0; i < 9; ++i) *floats[i] = field<float>(head, 27 + 4 * std::size_t(i));
  for (int i = 0; i < 3; ++i) rec.angles[i] = field<std::int32_t>(head, 63 + 4 * std::size_t(i));
  const auto n = field<std::int32_t>(head, 75);
  if (n < 0 || field<std::int32_t>(head, 79) != n || !arrayHeaderMatches(head + 83, n))
    throw FileError{kErrBadRecord};
  const std::uint64_t expected = kSetupFixedBytes + kBytesPerFacet * std::uint64_t(n) + extra;
  if (std::uint64_t(r.size()) != expected)
    throw FileError{std::uint64_t(r.size()) < expected ? kErrPastEnd : kErrBadRecord};

  // Values the rest of the program divides by or indexes with.
  bool finite = true;
  for (float* f : floats) finite = finite && std::isfinite(*f);
  if (!finite || rec.diameter <= 0 || !ValidStability(rec.stability) ||
      (rec.groundedFlag != 0 && rec.groundedFlag != 1))
    throw FileError{kErrBadRecord};

  // The length matched, so n is bounded by the bytes really present.
  const std::size_t count = std::size_t(n);
  FacetModel& m = rec.model;
  try {
    m.facets.reserve(count);
    m.centroids.reserve(count);
    m.facetColors.reserve(count);
    m.areas.reserve(count);
  } catch (const std::bad_alloc&) {
    throw FileError{kErrOutOfMemory};
  }
  // The facets' header came with the fixed part; each further array brings its own.
  readArray(r, m.facets, count);
  nextArrayHeader(r, n);
  readArray(r, m.centroids, count);
  nextArrayHeader(r, n);
  readArray(r, m.facetColors, count);
  nextArrayHeader(r, n);
  readArray(r, m.areas, count);
  unsigned char tail[24];
  readInto(r, tail, sizeof tail);
  rec.model.red = field<std::int32_t>(tail, 0);
  rec.model.green = field<std::int32_t>(tail, 4);
  rec.model.blue = field<std::int32_t>(tail, 8);
  rec.offset = {field<float>(tail, 12), field<float>(tail, 16), field<float>(tail, 20)};
  return result;
}

void commitSetupRecord(Session& s, SetupRecord&& rec) {
  TunnelSettings& t = s.settings;
  ModelValues& mv = s.modelValues;
  t.stability = rec.stability;
  mv.groundedFlag = rec.groundedFlag;
  s.reservedValue = rec.reserved;
  t.scheme = rec.scheme;
  t.machNumber = rec.mach;
  t.staticPressure = rec.pressure;
  t.staticTemperature = rec.temperature;
  t.gasConstant = rec.gasConstant;
  t.specificHeatRatio = rec.gamma;
  mv.modelDiameter = rec.diameter;
  t.timeStep = rec.timeStep;
  t.runTime = rec.runTime;
  t.stopTime = rec.stopTime;
  mv.attitudeAngles = rec.angles;
  s.model = std::move(rec.model);
  mv.modelOffset = rec.offset;
}

HeaderVerdict checkFileHeader(const unsigned char* bytes, std::size_t count, const char* tag) {
  const unsigned char item[7] = {kTextItem, 0, kTagLength, 0, static_cast<unsigned char>(tag[0]),
                                 static_cast<unsigned char>(tag[1]), static_cast<unsigned char>(tag[2])};
  // A short file is compared only as far as it goes: a matching start, even an empty file, is
  // Truncated, and anything else is WrongKind. The caller must supply `count` readable bytes.
  const std::size_t compared = std::min<std::size_t>(count, sizeof item);
  const bool itemMatches = std::memcmp(bytes, item, compared) == 0;
  if (count < kHeaderBytes) return itemMatches ? HeaderVerdict::Truncated : HeaderVerdict::WrongKind;
  if (!itemMatches) return HeaderVerdict::WrongKind;
  // The version just before the current one is still accepted. The tests run from kind to version
  // to grid size, and the first that fails gives the verdict.
  if (field<std::int32_t>(bytes, 7) < kFileVersion - 1) return HeaderVerdict::OldVersion;
  if (field<std::int32_t>(bytes, 11) != grid::kInteriorCells) return HeaderVerdict::OtherEdition;
  return HeaderVerdict::Accepted;
}

std::int32_t ReservedFieldOf(const Scheme& scheme, int reservedValue) {
  if (const std::int32_t bits = SchemeBitsOf(scheme)) return bits;
  // A file of the unchecked scheme never holds scheme bits, whatever was put in the session.
  return SchemeOfBits(reservedValue) ? 0 : std::int32_t(reservedValue);
}

std::uint64_t SetupFileBytes(std::int64_t n) { return kSetupFixedBytes + kBytesPerFacet * std::uint64_t(n); }
// Covers the two flow states but not a `tail` passed to writeLayoutFile.
std::uint64_t TestFileBytes(std::int64_t n) { return SetupFileBytes(n) + kTestStateBytes; }

void writeLayoutFile(const Session& s, const std::string& path, bool test, std::string_view tail) {
  // Checked before the writer is created, so a test without flow arrays fails before the target
  // path is touched.
  if (test && !s.arrays.allocated()) throw FileError{kErrInvalidArgument};
  FieldWriter w(path);
  writeSetupPart(w, s, test ? "tst" : "stp");
  if (test) {
    // ReadLayoutFile depends on this order: coarse state, fine state, then the tail, from where it
    // reads a resume part.
    w.bytes(s.arrays.coarseState.get(), grid::kStateBytes);
    w.bytes(s.arrays.fineState.get(), grid::kStateBytes);
  }
  w.bytes(tail.data(), tail.size());
  w.commit();
}

}  // namespace zpr
