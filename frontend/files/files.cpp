// Setup and test files: one little-endian, unpadded layout; a test file appends
// the two flow states.
//
// Readers trust nothing: the whole fixed part is read into locals, the array
// headers and the file length are checked against the facet count, and only a
// file that passed every check is committed to the Session. Writers write a
// temporary file beside the target and rename it over the target at the end.
#include "files/files.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "core/app.h"
#include "core/format.h"
#include "mesh/mesh.h"
#include "model/file_io.h"
#include "model/model.h"
#include "run/run.h"

// Both directions rely on this: FieldWriter copies values straight from memory, and field() copies
// them back without swapping bytes.
static_assert(std::endian::native == std::endian::little, "the file layout is written from memory as it is");

namespace zpr {

namespace {

// These two values and the three tag letters form the first 7 bytes of a file. Both stay below
// 256, so checkFileHeader can compare them as a low byte followed by a zero byte.
constexpr std::int16_t kTextItem = 8;
constexpr std::int16_t kTagLength = 3;
// The 147 bytes are the 93 up to the facet array, three further array headers of 10 bytes, and the
// 24 bytes after the last array: three colour integers and the model offset.
constexpr std::uint64_t kSetupFixedBytes = 147;  // a setup file is 147 + 76 n bytes
// One facet takes 48 bytes in the facet array, 12 for its centroid, 12 for its colour and 4 for
// its area.
constexpr std::uint64_t kBytesPerFacet = 76;
constexpr std::uint64_t kTestStateBytes = 2 * std::uint64_t(grid::kStateBytes);
// Made up of the 15 header bytes, three integers (12), nine floats (36), three angles (12), the
// count twice (8) and the first array header (10). A field added to writeSetupPart changes this
// sum and the offsets in readSetupPart.
constexpr std::size_t kFixedHeadBytes = 93;  // up to the facet array

// ---------------------------------------------------------------- writing

// Small fields are gathered in a buffer; large arrays go straight to the file.
class FieldWriter {
 public:
  explicit FieldWriter(const std::string& target) : file_(target) { buffer_.reserve(kBufferBytes); }

  // The number of bytes written follows from T alone, so callers cast to the exact width the
  // layout needs, such as std::int32_t for an int or an enum-like constant.
  template <typename T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&value, sizeof(T));
  }
  void bytes(const void* data, std::size_t count) {
    const char* p = static_cast<const char*>(data);
    // A block of at least 1 MiB bypasses the buffer. The facet array does so from 21846 facets (48
    // bytes each). The flush must come first, or the block would land in the file ahead of smaller
    // fields put before it.
    if (count >= kBufferBytes) {
      flush();
      file_.write(std::string_view(p, count));
      return;
    }
    // Flushing before the append keeps the buffer within its reserved size, so it does not
    // reallocate after construction.
    if (buffer_.size() + count > kBufferBytes) flush();
    buffer_.append(p, count);
  }
  // Ten bytes: the value 1, the element count and a 0. arrayHeaderMatches checks exactly these
  // three values on reading, so the two must change together.
  void arrayHeader(std::int32_t count) {
    put(std::int16_t(1));
    put(count);
    put(std::int32_t(0));
  }
  // Replaces the target with everything written so far.
  void commit() {
    // The tail of the data is usually still in the buffer here; committing without this flush
    // would produce a file that readSetupPart rejects as too short.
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
  // The four arrays run in parallel, one entry per facet, and all are written with the same n
  // below. A shorter array would be read past its end, so a mismatch fails before any field is
  // put. The upper limit keeps the count within its 32-bit field.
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
  w.put(std::int32_t(s.reservedValue));
  // The order must match the pointer list in readSetupPart, which fills the nine floats from
  // offset 27 onward.
  for (float v : {t.machNumber, t.staticPressure, t.staticTemperature, t.gasConstant, t.specificHeatRatio,
                  mv.modelDiameter, t.timeStep, t.runTime, t.stopTime})
    w.put(v);
  for (int a : mv.attitudeAngles) w.put(std::int32_t(a));
  // The count is stored twice before the first array header repeats it; the reader rejects a file
  // where the three differ.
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

// The arrays are written and read as raw memory, so padding or an extra member in either struct
// would change the file format and break the 76 bytes per facet.
static_assert(sizeof(Vector3f) == 12 && sizeof(Facet) == 48);

// ---------------------------------------------------------------- reading

void readInto(InputFile& r, void* data, std::size_t count) { r.readExactly(static_cast<char*>(data), count); }

// Reads up to `count` bytes; fewer only where the file ends.
std::size_t readUpTo(InputFile& r, void* data, std::size_t count) {
  char* p = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < count) {
    const std::size_t n = r.read(p + got, count - got);
    // A read of 0 bytes is taken as the end of the file; a short but non-zero read just continues
    // the loop.
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Little-endian field access into a byte block read from the file.
template <typename T>
T field(const unsigned char* bytes, std::size_t offset) {
  // Copied with memcpy because most offsets, such as 15 or 27, are not aligned for a 4-byte type.
  // The caller guarantees that offset + sizeof(T) lies inside the block.
  T v;
  std::memcpy(&v, bytes + offset, sizeof(T));
  return v;
}

bool arrayHeaderMatches(const unsigned char* h, std::int32_t n) {
  return field<std::int16_t>(h, 0) == 1 && field<std::int32_t>(h, 2) == n && field<std::int32_t>(h, 6) == 0;
}

// The file's fields before they are committed to the Session.
struct SetupRecord {
  int stability = 0, groundedFlag = 0, reserved = 0;
  float mach = 0, pressure = 0, temperature = 0, gasConstant = 0, gamma = 0, diameter = 0, timeStep = 0,
        runTime = 0, stopTime = 0;
  std::array<int, 3> angles{};
  FacetModel model;
  Vector3f offset;
};

// Reads the setup part after the 15 header bytes (already consumed), checking
// the counts and the file length (`extra` bytes of states follow for a test file).
SetupRecord readSetupPart(InputFile& r, std::uint64_t extra) {
  // The block keeps room for the header already consumed, so the offsets below equal file offsets.
  // Those first bytes stay unset and must not be read from here.
  unsigned char head[kFixedHeadBytes];
  readInto(r, head + kHeaderBytes, kFixedHeadBytes - kHeaderBytes);
  SetupRecord rec;
  rec.stability = field<std::int32_t>(head, 15);
  rec.groundedFlag = field<std::int32_t>(head, 19);
  rec.reserved = field<std::int32_t>(head, 23);
  float* floats[] = {&rec.mach,     &rec.pressure, &rec.temperature, &rec.gasConstant, &rec.gamma,
                     &rec.diameter, &rec.timeStep, &rec.runTime,     &rec.stopTime};
  for (int i = 0; i < 9; ++i) *floats[i] = field<float>(head, 27 + 4 * std::size_t(i));
  for (int i = 0; i < 3; ++i) rec.angles[i] = field<std::int32_t>(head, 63 + 4 * std::size_t(i));
  const auto n = field<std::int32_t>(head, 75);
  // A negative count must be refused before the length calculation, where the conversion to
  // unsigned would turn it into a huge number.
  if (n < 0 || field<std::int32_t>(head, 79) != n || !arrayHeaderMatches(head + 83, n))
    throw FileError{kErrBadRecord};
  // Computed in 64 bits, so the largest 32-bit count cannot overflow it. For 12 facets a setup
  // file must have 147 + 912 = 1059 bytes; a test file adds `extra`.
  const std::uint64_t expected = kSetupFixedBytes + kBytesPerFacet * std::uint64_t(n) + extra;
  // Too short counts as reading past the end, too long as a bad record. Checking this before the
  // resize keeps a forged or damaged count from causing a huge allocation.
  if (std::uint64_t(r.size()) != expected) throw FileError{std::uint64_t(r.size()) < expected ? kErrPastEnd : kErrBadRecord};

  // Values the rest of the program divides by or indexes with.
  bool finite = true;
  // Needed besides the range test below, since a NaN diameter would pass `<= 0` as false.
  for (float* f : floats) finite = finite && std::isfinite(*f);
  if (!finite || rec.diameter <= 0 || rec.stability < 1 || rec.stability > 3 ||
      (rec.groundedFlag != 0 && rec.groundedFlag != 1))
    throw FileError{kErrBadRecord};

  // The length matched, so n is bounded by the bytes really present.
  try {
    rec.model.resize(std::size_t(n));
  } catch (const std::bad_alloc&) {
    throw FileError{kErrOutOfMemory};
  }
  const std::size_t count = std::size_t(n);
  unsigned char header[10];
  readInto(r, rec.model.facets.data(), count * sizeof(Facet));
  readInto(r, header, sizeof header);
  // Each later array header must repeat n. A mismatch means the data is out of step with the
  // layout, even though the total length was right.
  if (!arrayHeaderMatches(header, n)) throw FileError{kErrBadRecord};
  readInto(r, rec.model.centroids.data(), count * sizeof(Vector3f));
  readInto(r, header, sizeof header);
  if (!arrayHeaderMatches(header, n)) throw FileError{kErrBadRecord};
  readInto(r, rec.model.facetColors.data(), count * sizeof(Vector3f));
  readInto(r, header, sizeof header);
  if (!arrayHeaderMatches(header, n)) throw FileError{kErrBadRecord};
  readInto(r, rec.model.areas.data(), count * sizeof(float));
  unsigned char tail[24];
  readInto(r, tail, sizeof tail);
  rec.model.red = field<std::int32_t>(tail, 0);
  rec.model.green = field<std::int32_t>(tail, 4);
  rec.model.blue = field<std::int32_t>(tail, 8);
  rec.offset = {field<float>(tail, 12), field<float>(tail, 16), field<float>(tail, 20)};
  return rec;
}

// Copies the checked record into the Session. The facet arrays are moved, so rec.model must not be
// used afterwards.
void commitRecord(Session& s, SetupRecord&& rec) {
  TunnelSettings& t = s.settings;
  ModelValues& mv = s.modelValues;
  t.stability = rec.stability;
  mv.groundedFlag = rec.groundedFlag;
  s.reservedValue = rec.reserved;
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

// What tells the two file types apart: the letters stored in the file, the word used in messages,
// and whether the flow states follow the setup part.
struct FileKind {
  const char* tag;
  const char* word;  // "Setup" or "Test"
  bool test;
};
constexpr FileKind kSetupKind{"stp", "Setup", false};
constexpr FileKind kTestKind{"tst", "Test", true};

// The busy state is ended before the box opens, and the same text goes to the log.
void showReadError(Session& s, Ui& ui, const FileKind& kind, int number) {
  ui.setBusy(false);
  const std::string text = std::string(kind.word) + " file invalid. Unable to read!";
  WriteLog(s, ui, text);
  ui.message(MsgIcon::Critical, MsgButtons::Ok, " Ventaris Error #" + fmt::integer(number), text + "   ");
}

// Steps 1 to 10 of reading; `checkHeader` false for a batch step.
bool readFile(Session& s, Ui& ui, const std::string& path, const FileKind& kind, bool checkHeader) {
  WriteLog(s, ui, std::string("Reading ") + kind.word + " file : " + kCR + path);
  SetupRecord rec;
  try {
    InputFile r(path);
    unsigned char header[kHeaderBytes] = {};
    const std::size_t got = readUpTo(r, header, kHeaderBytes);
    // An empty file gives Truncated, because zero bytes compare as equal, and so ends as a read
    // error rather than a wrong-kind message.
    const HeaderVerdict verdict = checkFileHeader(header, got, kind.tag);
    if (verdict == HeaderVerdict::Truncated) throw FileError{kErrPastEnd};
    if (checkHeader && verdict != HeaderVerdict::Accepted) {
      ShowHeaderMessage(ui, verdict, kind.word);
      return false;
    }
    // Matters when checkHeader is false: a file under 15 bytes whose first bytes do not match is
    // WrongKind, not Truncated, so the test above lets it through.
    if (got < kHeaderBytes) throw FileError{kErrPastEnd};
    rec = readSetupPart(r, kind.test ? kTestStateBytes : 0);
    if (kind.test) {
      // The states wait in the property arrays until InitFlow copies them back.
      if (!s.arrays.allocated()) s.arrays.allocate();
      readInto(r, s.arrays.coarseProperties.get(), grid::kStateBytes);
      readInto(r, s.arrays.fineProperties.get(), grid::kStateBytes);
    }
  } catch (const FileError& e) {
    showReadError(s, ui, kind, e.number);
    return false;
  } catch (const std::bad_alloc&) {
    showReadError(s, ui, kind, kErrOutOfMemory);
    return false;
  }

  // Taken before the record is moved from, as the log line below still needs it.
  const int n = rec.model.facetCount();
  commitRecord(s, std::move(rec));
  // Raised only after the whole file was read, so a failed read adds no restore request.
  if (kind.test) s.run.restorePending = 1;
  ModelValues& mv = s.modelValues;
  // This only turns the flag on; a file with flag 0 leaves it as it was. ShowLoadedGround tests it
  // later.
  if (mv.groundedFlag == 1) mv.groundPlaneShown = true;

  const auto& a = mv.attitudeAngles;
  WriteLog(s, ui, "Model of " + fmt::integer(n) + " facets.");
  WriteLog(s, ui, "Roll, Pitch, Yaw Angles (deg) : " + fmt::integer(a[0]) + ", " + fmt::integer(a[1]) + ", " +
                      fmt::integer(a[2]));
  // Converts the stored offset to metres: an offset z of 24 with a diameter of 10 gives 24 * 10 /
  // 240 = 1.000.
  WriteLog(s, ui, "Model Center (m) : 0.000, 0.000, " +
                      fmt::fixed(double(mv.modelOffset.z) * double(mv.modelDiameter) / 240.0, 3));
  resetViewAndGrid(s);
  WriteLog(s, ui, "Grid spacing (m) : " + fmt::fixed(mv.gridSpacing, 3));
  // A grid unit is 1/25 of the grid spacing, and 1000 / 25 gives the factor 40: a spacing of 0.05
  // m is logged as 2.000 mm.
  WriteLog(s, ui, "Grid unit = gu (mm) : " + fmt::fixed(mv.gridSpacing * 40.0f, 3));
  SetUiState(s, ui, kind.test ? UiState::Results : UiState::Meshed);
  return true;
}

bool writeFile(Session& s, const std::string& path, const FileKind& kind) {
  // Without allocated arrays there are no states to save. The test comes before the writer is
  // created, so the target is not touched.
  if (kind.test && !s.arrays.allocated()) throw FileError{kErrInvalidArgument};
  FieldWriter w(path);
  writeSetupPart(w, s, kind.tag);
  if (kind.test) {
    // Coarse before fine, the order in which readFile takes them. They are saved from the state
    // arrays but read back into the property arrays.
    w.bytes(s.arrays.coarseState.get(), grid::kStateBytes);
    w.bytes(s.arrays.fineState.get(), grid::kStateBytes);
  }
  // Reached only when every field was written; an exception before this leaves an existing target
  // file in place.
  w.commit();
  return true;
}

// Runs a writer and turns its failure into an error number (0 on success).
int tryWrite(Session& s, const std::string& path, const FileKind& kind) {
  // Only these two exception types become numbers. Others pass on to the caller; in a batch,
  // RunBatch catches those derived from std::exception and goes on with the next item.
  try {
    writeFile(s, path, kind);
    return 0;
  } catch (const FileError& e) {
    return e.number;
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
}

const char* const kSetupFilter = "Setup Files (*.stp)|*.stp";
const char* const kTestFilter = "Test Files (*.tst)|*.tst";

// Load Setup and Load Test share everything but the reader and the flow restore.
void loadCommand(Session& s, Ui& ui, const FileKind& kind) {
  const std::string path = kind.test ? ui.askOpenFile("Load Test", kTestFilter, s.folders.tst.string())
                                     : ui.askOpenFile("Load Setup", kSetupFilter, s.folders.stp.string());
  // An empty path means no file was chosen; nothing has been changed up to here.
  if (path.empty()) return;
  ui.setBusy(true);
  // The model is cleared before the file is read, so a failed read does not bring the previous one
  // back.
  clearModel(s, ui);
  ResetDisplayControls(s, ui, kind.test ? 3 : 2);
  if (!(kind.test ? ReadTestFile(s, ui, path) : ReadSetupFile(s, ui, path))) {
    ui.setBusy(false);
    return;
  }
  ShowTunnelSettings(s, ui);
  createMesh(s, ui);
  if (kind.test) {
    // Until InitFlow has run, the loaded states are only in the property arrays, so the results
    // are refreshed after it.
    InitFlow(s);
    RefreshResults(s, ui);
  }
  ShowLoadedGround(s, ui);
  if (kind.test) {
    const TunnelSettings& t = s.settings;
    // Dynamic pressure is half of gamma * p * M * M. The factor 50 is that half times 100,
    // converting a static pressure in hundreds of pascals: M 0.5, gamma 1.4 and p 1000 give 17500
    // Pa.
    const double q = double(t.machNumber) * (double(t.specificHeatRatio) * 50.0 * double(t.staticPressure) *
                                             double(t.machNumber));
    WriteLog(s, ui, "Dynamic Pressure (Pa) : " + fmt::fixed(q, 0));
    WriteLog(s, ui, "Top & Front Area include any hidden surface.");
  }
  ui.notify(Notice::GridList);
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
  ui.setBusy(false);
}

}  // namespace

HeaderVerdict checkFileHeader(const unsigned char* bytes, std::size_t count, const char* tag) {
  const unsigned char item[7] = {kTextItem, 0, kTagLength, 0, static_cast<unsigned char>(tag[0]),
                                 static_cast<unsigned char>(tag[1]), static_cast<unsigned char>(tag[2])};
  // A short read is compared only as far as it goes. With tag "stp", five bytes ending in 's' give
  // Truncated, while the same bytes ending in 't' give WrongKind.
  const std::size_t compared = std::min<std::size_t>(count, sizeof item);
  const bool itemMatches = std::memcmp(bytes, item, compared) == 0;
  if (count < kHeaderBytes) return itemMatches ? HeaderVerdict::Truncated : HeaderVerdict::WrongKind;
  // The kind is settled before version and cell count, since those fields mean nothing in a
  // foreign file.
  if (!itemMatches) return HeaderVerdict::WrongKind;
  // Files of the version just before the current one are still accepted.
  if (field<std::int32_t>(bytes, 7) < kFileVersion - 1) return HeaderVerdict::OldVersion;
  if (field<std::int32_t>(bytes, 11) != grid::kInteriorCells) return HeaderVerdict::OtherEdition;
  return HeaderVerdict::Accepted;
}

void ShowHeaderMessage(Ui& ui, HeaderVerdict verdict, const std::string& kind) {
  std::string text;
  switch (verdict) {
    case HeaderVerdict::WrongKind:
      text = "The selected file is not a " + kind + " file!     " + kCR + "Please try again. " + kCR;
      break;
    case HeaderVerdict::OldVersion:
      text = "The selected " + kind + " file was saved by a previous version" + kCR +
             "of Ventaris and does not have the required file format. " + kCR + kCR + "Please try loading another " +
             kind + " file. " + kCR;
      break;
    case HeaderVerdict::OtherEdition:
      text = "The selected " + kind + " file was saved by another edition   " + kCR +
             "of Ventaris and has a different tunnel resolution. " + kCR + kCR + "Please try loading another " +
             kind + " file. " + kCR;
      break;
    // Accepted and Truncated have no text here; readFile reports a truncated file as a read error.
    // Returning now also leaves the busy state alone.
    default: return;
  }
  ui.setBusy(false);
  ui.message(MsgIcon::Critical, MsgButtons::Ok, kTitleError, text);
}

// Expects n of at least 0, as a negative value would wrap in the conversion. 1000 facets give
// 76147 bytes.
std::uint64_t SetupFileBytes(std::int64_t n) { return kSetupFixedBytes + kBytesPerFacet * std::uint64_t(n); }
std::uint64_t TestFileBytes(std::int64_t n) { return SetupFileBytes(n) + kTestStateBytes; }

bool WriteSetupFile(Session& s, Ui& ui, const std::string& path) {
  WriteLog(s, ui, std::string("Writing Setup file : ") + kCR + path);
  const int number = tryWrite(s, path, kSetupKind);
  if (number != 0) ShowWriteError(ui, s, "Setup", number);
  return number == 0;
}

bool WriteTestFile(Session& s, Ui& ui, const std::string& path, bool quiet, int* errorNumber) {
  if (!quiet) WriteLog(s, ui, std::string("Writing Test file : ") + kCR + path);
  const int number = tryWrite(s, path, kTestKind);
  // Set on success too, then to 0. With `quiet` the function neither logs nor shows a failure, so
  // the caller must report it from this number, as the batch does.
  if (errorNumber) *errorNumber = number;
  if (number != 0 && !quiet) ShowWriteError(ui, s, "Test", number);
  return number == 0;
}

void ShowWriteError(Ui& ui, Session& s, const std::string& kind, int number) {
  // The busy state stays off afterwards. A caller with more work must turn it on again, as the
  // batch does at the start of each run.
  ui.setBusy(false);
  const std::string text = "Unable to save " + kind + " file.";
  WriteLog(s, ui, text);
  ui.message(MsgIcon::Critical, MsgButtons::Ok, " Ventaris Error #" + fmt::integer(number), text + "   ");
}

bool ReadSetupFile(Session& s, Ui& ui, const std::string& path) { return readFile(s, ui, path, kSetupKind, true); }
bool ReadTestFile(Session& s, Ui& ui, const std::string& path) { return readFile(s, ui, path, kTestKind, true); }
bool ReadBatchSetup(Session& s, Ui& ui, const std::string& path) {
  return readFile(s, ui, path, kSetupKind, false);
}

void ShowLoadedGround(Session& s, Ui& ui) {
  ModelValues& mv = s.modelValues;
  if (!mv.groundPlaneShown) return;
  ui.notify(Notice::GroundList);
  mv.groundLayer = 100;
  mv.viewDistanceAddend = 100;
  resetViewAndGrid(s);
  // The plane lies five grid spacings below zero: a spacing of 0.05 m is logged as z = -0.250.
  WriteLog(s, ui, "Ground Plane (m) : z = -" + fmt::fixed(mv.gridSpacing * 5.0f, 3));
}

void CmdLoadSetup(Session& s, Ui& ui) { loadCommand(s, ui, kSetupKind); }
void CmdLoadTest(Session& s, Ui& ui) { loadCommand(s, ui, kTestKind); }

void CmdSaveSetup(Session& s, Ui& ui) {
  const std::string path = ui.askSaveFile("Save Setup", kSetupFilter, s.folders.stp.string());
  if (path.empty()) return;
  ui.setBusy(true);
  // The result can be ignored because WriteSetupFile has already logged and shown any failure.
  WriteSetupFile(s, ui, path);
  ui.setBusy(false);
}

void CmdSaveTest(Session& s, Ui& ui) {
  const std::string path = ui.askSaveFile("Save Test", kTestFilter, s.folders.tst.string());
  if (path.empty()) return;
  ui.setBusy(true);
  // Not quiet, so WriteTestFile reports a failure itself and no error number is asked for.
  WriteTestFile(s, ui, path, false);
  ui.setBusy(false);
}

}  // namespace zpr
