// Setup and test files: the byte layout, round trips, safe replacement, the
// header checks and damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/session.h"
#include "app/files.h"
#include "app/run_commands.h"
#include "files/loaded_file.h"
#include "support/facet_models.h"
#include "mesh/mesh.h"
#include "model/bodies.h"
#include "run/run.h"
#include "support/fake_ui.h"
#include "support/run_fixture.h"
#include "support/temp_folder.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ helpers

std::string readAll(const fs::path& p) {
  // A file that cannot be opened reads as an empty string rather than as an error, so two missing
  // files would compare equal. The tests therefore assert that the write succeeded before they
  // compare contents.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Little-endian bytes assembled field by field, independently of the writer.
struct Bytes {
  // Grows at the end by each call, so the order of the calls is the order of the fields in the
  // file; nothing is padded or aligned.
  std::string b;
  void i16(int v) {
    // The value goes through unsigned before the shift, which keeps a negative one well defined.
    // The low byte comes first: 250 becomes fa 00.
    for (int k = 0; k < 2; ++k) b.push_back(char((unsigned(v) >> (8 * k)) & 0xff));
  }
  void i32(std::int32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(char((std::uint32_t(v) >> (8 * k)) & 0xff));
  }
  // Stores the float's bit pattern, not its converted value, so the comparison with the written
  // file is exact to the last bit.
  void f32(float v) { i32(std::bit_cast<std::int32_t>(v)); }
  void vec(Vector3f v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  // Ten bytes in front of each array: a 16-bit number of dimensions, the element count and the
  // lowest index. The damaged-file test reaches the three fields at offsets 0, 2 and 6 from the
  // header's start.
  void header(std::int32_t n) {
    i16(1);
    i32(n);
    i32(0);
  }
};

// The setup part as the layout table gives it.
std::string expectedSetupBytes(const Session& s, const char* tag) {
  const FacetModel& m = s.model;
  const TunnelSettings& t = s.settings;
  const ModelValues& mv = s.modelValues;
  const int n = m.facetCount();
  // The fields before the first array header take 83 bytes. The text item ends at 7, so the
  // version lies at 7, the resolution at 11, the stability at 15, the grounded flag at 19, the
  // reserved value at 23, the nine floats from 27, the angles from 63 and the two facet counts at
  // 75 and 79. Other tests patch files by these offsets, so a change of order here must be carried
  // over to them.
  Bytes o;
  o.i16(8);
  o.i16(3);
  o.b += std::string(tag, 3);
  o.i32(12);
  o.i32(250);
  o.i32(t.stability);
  o.i32(mv.groundedFlag);
  o.i32(s.reservedValue);
  for (float v : {t.machNumber, t.staticPressure, t.staticTemperature, t.gasConstant, t.specificHeatRatio,
                  mv.modelDiameter, t.timeStep, t.runTime, t.stopTime})
    o.f32(v);
  for (int a : mv.attitudeAngles) o.i32(a);
  o.i32(n);
  o.i32(n);
  o.header(n);
  // Each facet takes 12 floats, 48 bytes. With the centroid (12), the colour (12) and the area (4)
  // that makes the 76 bytes a facet adds to the file.
  for (const Facet& f : m.facets) {
    o.vec(f.normal);
    o.vec(f.v1);
    o.vec(f.v2);
    o.vec(f.v3);
  }
  o.header(n);
  for (Vector3f c : m.centroids) o.vec(c);
  o.header(n);
  for (Vector3f c : m.facetColors) o.vec(c);
  o.header(n);
  for (float a : m.areas) o.f32(a);
  o.i32(m.red);
  o.i32(m.green);
  o.i32(m.blue);
  o.vec(mv.modelOffset);
  return o.b;
}

// A session whose every stored field differs from the defaults.
void fillSession(Session& s, const FacetModel& model) {
  s.model = model;
  // The red and blue parts repeat with different periods, 7 and 3, so facet colours written in the
  // wrong order or with swapped channels change the bytes.
  for (std::size_t i = 0; i < s.model.facetColors.size(); ++i)
    s.model.facetColors[i] = {float(i % 7) / 7.0f, 0.25f, float(i % 3) / 3.0f};
  s.model.red = 12;
  s.model.green = 34;
  s.model.blue = 56;
  TunnelSettings& t = s.settings;
  t.machNumber = 2.5f;
  t.staticPressure = 850.5f;
  t.staticTemperature = 250.25f;
  t.gasConstant = 300.5f;
  t.specificHeatRatio = 1.31f;
  t.timeStep = 1.25f;
  t.runTime = 0.0125f;
  t.stopTime = 0.5f;
  t.stability = 3;
  ModelValues& mv = s.modelValues;
  mv.modelDiameter = 2.4f;
  mv.groundedFlag = 1;
  // Three different angles of mixed sign, so that a swapped axis or a lost sign shows up in the
  // round trip.
  mv.attitudeAngles = {10, -20, 30};
  mv.modelOffset = {0, 0, -4.5f};
  // Callers that need another reserved value, offset or grounded flag must set it after this call,
  // which overwrites them all. The scheme is left alone.
  s.reservedValue = 4242;
}

// The log as lines (WriteLog frames every message with carriage returns).
std::vector<std::string> logLines(const testing::FakeUi& ui) {
  // Strips carriage returns at both ends of a message and keeps those inside, so "Writing Setup
  // file : " and the path on its second row count as one entry.
  std::vector<std::string> out;
  for (const auto& chunk : ui.logChunks) {
    std::string t = chunk;
    while (!t.empty() && t.front() == kCR) t.erase(t.begin());
    while (!t.empty() && t.back() == kCR) t.pop_back();
    out.push_back(t);
  }
  return out;
}

// Matches a whole log entry, not a part of one: spacing and number format must agree exactly.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The words as they stand in the log; the message box shows the same text with three spaces after
// it, which the tests append themselves.
std::string readError(const char* kind) { return std::string(kind) + " file invalid. Unable to read!"; }

// Gives each test a folder carrying its own name. path() turns a bare file name into a full path
// there, and strayFiles() lists what else a save has left beside the expected file.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::make_unique<testing::TempFolder>(std::string("zpr-files-") + info->name());
    dir_ = folder_->path;
  }
  void TearDown() override { folder_.reset(); }
  std::unique_ptr<testing::TempFolder> folder_;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Names in the folder other than `keep`: left-over temporary files.
  std::vector<std::string> strayFiles(const std::string& keep) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != keep) out.push_back(e.path().filename().string());
    return out;
  }
  fs::path dir_;
};

FacetModel smallModel() { return bodies::icosphere(40, 1); }  // 80 facets

// ------------------------------------------------------------------ setup files

TEST_F(FilesTest, SetupFileIsTheLayoutTableByteForByte) {
  Session s;
  fillSession(s, smallModel());
  testing::FakeUi ui;
  ASSERT_TRUE(WriteSetupFile(s, ui, path("a.stp")));
  const std::string bytes = readAll(path("a.stp"));
  // The fixed 147 bytes are 83 before the first array header, four headers of 10 and 24 for the
  // three colour values and the model offset. With 80 facets the file has 147 + 6080 = 6227 bytes.
  EXPECT_EQ(bytes.size(), 147u + 76u * 80u);
  EXPECT_EQ(bytes.size(), SetupFileBytes(80));
  // Compared inside EXPECT_TRUE, so a mismatch reports a failure without printing thousands of
  // binary bytes.
  EXPECT_TRUE(bytes == expectedSetupBytes(s, "stp"));
  EXPECT_EQ(logLines(ui), std::vector<std::string>{std::string("Writing Setup file : ") + kCR + path("a.stp")});
  EXPECT_TRUE(ui.messages.empty());

  // An empty model is the bare 147 bytes.
  Session empty;
  ASSERT_TRUE(WriteSetupFile(empty, ui, path("empty.stp")));
  EXPECT_TRUE(readAll(path("empty.stp")) == expectedSetupBytes(empty, "stp"));
  EXPECT_EQ(fs::file_size(path("empty.stp")), 147u);
}

TEST_F(FilesTest, SetupRoundTripRestoresEveryFieldAndWritesTheSameBytes) {
  Session a;
  fillSession(a, smallModel());
  testing::FakeUi ui;
  ASSERT_TRUE(WriteSetupFile(a, ui, path("a.stp")));

  Session b;
  // A second UI keeps the messages of the write out of the log, which is compared below as a
  // whole, order included.
  testing::FakeUi readUi;
  ASSERT_TRUE(ReadSetupFile(b, readUi, path("a.stp")));
  EXPECT_TRUE(b.model == a.model);
  EXPECT_EQ(b.settings.machNumber, 2.5f);
  EXPECT_EQ(b.settings.staticPressure, 850.5f);
  EXPECT_EQ(b.settings.staticTemperature, 250.25f);
  EXPECT_EQ(b.settings.gasConstant, 300.5f);
  EXPECT_EQ(b.settings.specificHeatRatio, 1.31f);
  EXPECT_EQ(b.settings.timeStep, 1.25f);
  EXPECT_EQ(b.settings.runTime, 0.0125f);
  EXPECT_EQ(b.settings.stopTime, 0.5f);
  EXPECT_EQ(b.settings.stability, 3);
  EXPECT_EQ(b.modelValues.modelDiameter, 2.4f);
  EXPECT_EQ(b.modelValues.groundedFlag, 1);
  EXPECT_EQ(b.modelValues.attitudeAngles, (std::array<int, 3>{10, -20, 30}));
  EXPECT_EQ(b.modelValues.modelOffset, (Vector3f{0, 0, -4.5f}));
  EXPECT_EQ(b.reservedValue, 4242);
  EXPECT_TRUE(b.modelValues.groundPlaneShown);
  EXPECT_EQ(b.modelValues.gridSpacing, 0.25f);
  EXPECT_EQ(b.uiState, UiState::Meshed);
  // A setup carries no flow, so nothing waits to be restored; reading a test file sets this flag
  // instead.
  EXPECT_FALSE(b.run.restorePending);

  // Lengths are logged in metres: the stored offset of -4.5 grid units at 10 mm each gives -0.045.
  EXPECT_EQ(logLines(readUi), (std::vector<std::string>{
                                  std::string("Reading Setup file : ") + kCR + path("a.stp"),
                                  "Model of 80 facets.",
                                  "Roll, Pitch, Yaw Angles (deg) : 10, -20, 30",
                                  "Model Center (m) : 0.000, 0.000, -0.045",
                                  "Grid spacing (m) : 0.250",
                                  "Grid unit = gu (mm) : 10.000",
                              }));

  // Written again, the read session gives the same bytes, the reserved field included.
  ASSERT_TRUE(WriteSetupFile(b, ui, path("b.stp")));
  EXPECT_TRUE(readAll(path("b.stp")) == readAll(path("a.stp")));
}

// The scheme travels in the reserved int32 at offset 23: a first-order
// time-accurate file keeps the reserved value there as before, a checked choice
// writes its bits (2 second order, 4 steady flow), and what a read brings back is
// saved again as it was read.
TEST_F(FilesTest, TheSchemeTravelsInTheReservedFieldAndFilesOfTheFirstOrderKeepTheirBytes) {
  // Offset 23 follows the 7-byte text item and four int32 fields: version, resolution, stability
  // and grounded flag.
  const auto field23 = [](const std::string& bytes) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + 23, 4);
    return v;
  };
  struct Row {
    const char* name;
    Scheme scheme;
    int reserved;        // in the session written
    std::int32_t field;  // at offset 23
    Scheme read;
    int readReserved;
  };
  // The mark is 2 for second order plus 4 for steady flow, so both together give 6. A field counts
  // as a mark if it holds nothing beside these bits: 5 contains the 4 but also a 1, and 4242
  // contains the 2 among others, so both stay plain reserved values. A first-order session holding
  // 2 or 6 as its reserved value writes 0, since the file would otherwise read back as another
  // scheme.
  const Row rows[] = {
      {"first order, as every file before", {1, 0}, 0, 0, {1, 0}, 0},
      {"first order keeps the reserved value", {1, 0}, 4242, 4242, {1, 0}, 4242},
      {"second order takes the field over", {2, 0}, 4242, 2, {2, 0}, 0},
      {"steady flow takes the field over", {1, 1}, 4242, 4, {1, 1}, 0},
      {"steady second order", {2, 1}, 0, 6, {2, 1}, 0},
      {"first order never writes the second order's mark", {1, 0}, 2, 0, {1, 0}, 0},
      {"nor the steady flow's", {1, 0}, 6, 0, {1, 0}, 0},
      {"a value beside the bits stays reserved", {1, 0}, 5, 5, {1, 0}, 5},
  };
  testing::FakeUi ui;
  for (const Row& r : rows) {
    Session a;
    fillSession(a, smallModel());
    // Set after fillSession, which would replace the reserved value with 4242.
    a.settings.scheme = r.scheme;
    a.reservedValue = r.reserved;
    ASSERT_TRUE(WriteSetupFile(a, ui, path("a.stp"))) << r.name;
    const std::string bytes = readAll(path("a.stp"));
    EXPECT_EQ(field23(bytes), r.field) << r.name;
    // expectedSetupBytes puts the session's reserved value at offset 23 unchanged. That matches
    // the file for a first-order, time-accurate session whose reserved value is not itself a mark;
    // in the other rows the field differs by design.
    if (r.scheme == Scheme{} && !SchemeOfBits(r.reserved)) {
      EXPECT_TRUE(bytes == expectedSetupBytes(a, "stp")) << r.name;
    }

    Session b;
    // Both parts start out opposite to what the file should give, for example {1, 0} where {2, 1}
    // is expected, so a read that left the session's scheme in place would fail.
    b.settings.scheme = {r.read.order == 1 ? 2 : 1, 1 - r.read.steady};  // the file's scheme replaces the session's
    ASSERT_TRUE(ReadSetupFile(b, ui, path("a.stp"))) << r.name;
    EXPECT_EQ(b.settings.scheme, r.read) << r.name;
    // When the field carried a mark it was used up as the scheme and the reserved value becomes 0;
    // otherwise the number comes back as it was.
    EXPECT_EQ(b.reservedValue, r.readReserved) << r.name;
    // Saved again unchanged: the same bytes.
    ASSERT_TRUE(WriteSetupFile(b, ui, path("b.stp"))) << r.name;
    EXPECT_TRUE(readAll(path("b.stp")) == bytes) << r.name;
    // Saved again with every choice cleared, it reads back so.
    b.settings.scheme = {};
    // The read has to take the mark out of the reserved value for this to work: with the scheme
    // back at its default, nothing of the earlier choice may reach the file.
    ASSERT_TRUE(WriteSetupFile(b, ui, path("c.stp"))) << r.name;
    Session c;
    ASSERT_TRUE(ReadSetupFile(c, ui, path("c.stp"))) << r.name;
    EXPECT_EQ(c.settings.scheme, Scheme{}) << r.name;
  }

  // A file of the layout as it was before the scheme existed reads as first order, time-accurate.
  Session before;
  fillSession(before, smallModel());
  before.reservedValue = 0;
  writeAll(path("before.stp"), expectedSetupBytes(before, "stp"));
  Session d;
  // Starts from second order and steady flow, so the default found afterwards must come from the
  // file's 0.
  d.settings.scheme = {2, 1};
  ASSERT_TRUE(ReadSetupFile(d, ui, path("before.stp")));
  EXPECT_EQ(d.settings.scheme, Scheme{});
}

TEST_F(FilesTest, WritingOverALongerFileLeavesNoOldBytesAndNoTemporaryFile) {
  // Far longer than the 6227 bytes of the new file: writing in place without truncating would
  // leave 93773 old bytes behind it.
  writeAll(path("a.stp"), std::string(100000, 'x'));
  Session s;
  fillSession(s, smallModel());
  testing::FakeUi ui;
  ASSERT_TRUE(WriteSetupFile(s, ui, path("a.stp")));
  EXPECT_TRUE(readAll(path("a.stp")) == expectedSetupBytes(s, "stp"));
  EXPECT_TRUE(strayFiles("a.stp").empty());
}

TEST_F(FilesTest, FailedSaveKeepsTheEarlierFileAndReportsTheWriteError) {
  writeAll(path("a.stp"), "the earlier setup");
  Session s;
  // 20 facets split in four, four times over, give 5120; 147 + 76 * 5120 = 389267 bytes, well past
  // the limit set below, so the write fails part way through.
  fillSession(s, bodies::icosphere(40, 4));  // 5120 facets, 389 KB
  testing::FakeUi ui;
  ui.busy = true;

  // The file system refuses to grow any file past 64 KB, as a full disk would.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Lowers the soft limit alone. The hard limit stays, which lets the process raise the soft one
  // again afterwards. With SIGXFSZ ignored, a write past the limit returns an error instead of
  // ending the process.
  small.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const bool written = WriteSetupFile(s, ui, path("a.stp"));
  ::setrlimit(RLIMIT_FSIZE, &old);

  // The checks come after the limit is restored, so it covers the save and nothing else in the
  // test run.
  EXPECT_FALSE(written);
  EXPECT_EQ(readAll(path("a.stp")), "the earlier setup");
  EXPECT_TRUE(strayFiles("a.stp").empty());
  EXPECT_EQ(logLines(ui).back(), "Unable to save Setup file.");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
  EXPECT_EQ(ui.messages[0].text, "Unable to save Setup file.   ");
  // rfind with position 0 tests for a prefix. The number itself is left open here; the title just
  // has to begin with these words.
  EXPECT_EQ(ui.messages[0].title.rfind(" Ventaris Error #", 0), 0u);
  EXPECT_FALSE(ui.busy);
}

// The quiet mode hands the error back in the result and leaves the reporting to the caller, so a
// write nobody asked for interactively opens no box. ShowWriteError then turns that number into
// the same log line and box as an interactive save.
TEST_F(FilesTest, QuietTestWriteReportsNothingAndReturnsTheErrorNumber) {
  Session s;
  fillSession(s, smallModel());
  s.arrays.allocate();
  testing::FakeUi ui;
  // The folder "missing" is not created anywhere in this test, so the file cannot be opened for
  // writing.
  const WriteResult result = WriteTestFile(s, ui, path("missing/AutoSave.tst"), WriteMode::Quiet);
  EXPECT_FALSE(result.written());
  EXPECT_EQ(result.errorNumber, 76);  // path not found
  EXPECT_TRUE(ui.logChunks.empty());
  EXPECT_TRUE(ui.messages.empty());

  // The caller reports it with the interactive save's words.
  ShowWriteError(ui, s, "Test", result.errorNumber);
  EXPECT_EQ(logLines(ui), std::vector<std::string>{"Unable to save Test file."});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, " Ventaris Error #76");
  EXPECT_EQ(ui.messages[0].text, "Unable to save Test file.   ");
}

// ------------------------------------------------------------------ header checks

TEST_F(FilesTest, HeaderChecksRunInOrderKindVersionResolution) {
  Session a;
  fillSession(a, smallModel());
  const std::string good = expectedSetupBytes(a, "stp");
  // Takes the string by value, so each row patches its own copy and the good bytes stay intact for
  // the next one.
  auto withInt = [](std::string b, std::size_t offset, std::int32_t v) {
    std::memcpy(b.data() + offset, &v, 4);
    return b;
  };
  const std::string kindWrong = std::string("The selected file is not a Setup file!     ") + kCR +
                                "Please try again. " + kCR;
  const std::string oldVersion = std::string("The selected Setup file was saved by a previous version") + kCR +
                                 "of Ventaris and does not have the required file format. " + kCR + kCR +
                                 "Please try loading another Setup file. " + kCR;
  const std::string otherEdition = std::string("The selected Setup file was saved by another edition   ") + kCR +
                                   "of Ventaris and has a different tunnel resolution. " + kCR + kCR +
                                   "Please try loading another Setup file. " + kCR;
  std::string tst = good;
  // The three tag letters start at offset 4, behind the two 16-bit numbers of the text item.
  tst.replace(4, 3, "tst");
  std::string otherItem = good;
  // Changes the low byte of the leading 16-bit value from 8 to 9 while the tag still says "stp":
  // the right letters alone do not make a setup file.
  otherItem[0] = 9;
  struct Row {
    const char* name;
    std::string bytes;
    std::string message;  // empty: accepted
  };
  // The rows with two faults settle the order of the checks. Version 10 with resolution 100
  // reports the version, and the test tag with resolution 100 reports the kind, so the first
  // failing check decides the one message shown. Versions 11 to 13 are accepted alike, although
  // the writer puts 12.
  const Row rows[] = {
      {"test tag", tst, kindWrong},
      {"not a text item", otherItem, kindWrong},
      {"version 12", good, ""},
      {"version 11", withInt(good, 7, 11), ""},
      {"version 13", withInt(good, 7, 13), ""},
      {"version 10", withInt(good, 7, 10), oldVersion},
      {"version 10 and resolution 100", withInt(withInt(good, 7, 10), 11, 100), oldVersion},
      {"resolution 100", withInt(good, 11, 100), otherEdition},
      {"tst tag and resolution 100", withInt(tst, 11, 100), kindWrong},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    writeAll(path("h.stp"), r.bytes);
    Session s;
    testing::FakeUi ui;
    ui.busy = true;
    const bool read = ReadSetupFile(s, ui, path("h.stp"));
    if (r.message.empty()) {
      EXPECT_TRUE(read);
      EXPECT_TRUE(ui.messages.empty());
      EXPECT_TRUE(s.model == a.model);
      continue;
    }
    EXPECT_FALSE(read);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, r.message);
    EXPECT_EQ(ui.messages[0].title, " Ventaris  -  Error");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_FALSE(ui.busy);
    // The session is new in each row, so a refused header must leave it empty, without facets and
    // with the default Mach number.
    EXPECT_EQ(s.uiState, UiState::Empty);
    EXPECT_EQ(s.model.facetCount(), 0);
    EXPECT_EQ(s.settings.machNumber, TunnelSettings{}.machNumber);
  }

  // A setup file offered as a test names "Test".
  writeAll(path("h.stp"), good);
  Session s;
  testing::FakeUi ui;
  // The same reader text serves both kinds of file; the name in it is the kind that was asked for,
  // not the one found.
  EXPECT_FALSE(ReadTestFile(s, ui, path("h.stp")));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            std::string("The selected file is not a Test file!     ") + kCR + "Please try again. " + kCR);
}

// ------------------------------------------------------------------ damaged files

TEST_F(FilesTest, DamagedSetupFilesGiveTheReadErrorAndLeaveTheSessionAsItWas) {
  Session a;
  fillSession(a, smallModel());
  const int n = 80;
  const std::string good = expectedSetupBytes(a, "stp");
  auto withInt = [](std::string b, std::size_t offset, std::int32_t v) {
    std::memcpy(b.data() + offset, &v, 4);
    return b;
  };
  auto withShort = [](std::string b, std::size_t offset, std::int16_t v) {
    std::memcpy(b.data() + offset, &v, 2);
    return b;
  };
  auto withFloat = [](std::string b, std::size_t offset, float v) {
    std::memcpy(b.data() + offset, &v, 4);
    return b;
  };
  // Where the four array headers start, each one 10 bytes plus the previous array further on. For
  // 80 facets they lie at 83, 3933, 4903 and 5873.
  const std::size_t headers[] = {83, 93 + 48 * std::size_t(n), 103 + 60 * std::size_t(n),
                                 113 + 72 * std::size_t(n)};
  struct Row {
    std::string name;
    std::string bytes;
  };
  std::vector<Row> rows;
  // The cuts fall at field borders and inside fields: 0 is an empty file, 3 splits the text item's
  // length, 15 ends after the resolution, 79 lies between the two counts, 92 lacks the last byte
  // of the first header and 93 has the header but no facet. Further on they lose the last facet
  // byte, split the third header, and cut into the colour values and the model offset at the end.
  for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(7), std::size_t(14), std::size_t(15),
                          std::size_t(40), std::size_t(79), std::size_t(92), std::size_t(93), headers[1] - 1,
                          headers[2] + 5, good.size() - 13, good.size() - 1})
    rows.push_back({"truncated to " + std::to_string(cut), good.substr(0, cut)});
  rows.push_back({"one byte appended", good + '\0'});
  // The two counts agree with each other but not with the array header behind them, so comparing
  // just the pair would let this file through.
  rows.push_back({"both counts one more", withInt(withInt(good, 75, n + 1), 79, n + 1)});
  rows.push_back({"second count differs", withInt(good, 79, n - 1)});
  // Patches one field of one header at a time: the count at +2, the dimensions at +0 and the
  // lowest index at +6. The file keeps its length, so the header fields themselves have to be
  // checked.
  for (int h = 0; h < 4; ++h) {
    rows.push_back({"count of header " + std::to_string(h), withInt(good, headers[h] + 2, n - 1)});
    rows.push_back({"dimensions of header " + std::to_string(h), withShort(good, headers[h], 2)});
    rows.push_back({"lowest index of header " + std::to_string(h), withInt(good, headers[h] + 6, 1)});
  }
  const std::int32_t huge = 0x7fffffff;
  // The count is the same in all three places up to the first header (85 is 83 + 2), so they do
  // not contradict each other. At 76 bytes a facet it would need about 163 billion bytes, more
  // than a 32-bit size can hold.
  rows.push_back({"huge count", withInt(withInt(withInt(good, 75, huge), 79, huge), 85, huge)});
  rows.push_back({"negative count", withInt(withInt(withInt(good, 75, -5), 79, -5), 85, -5)});
  // From here on the layout and length are right and a single value is out of range: stability
  // outside 1 to 3, a flag other than 0 or 1, a number that is not finite, a diameter of 0.
  rows.push_back({"stability 0", withInt(good, 15, 0)});
  rows.push_back({"stability 4", withInt(good, 15, 4)});
  rows.push_back({"grounded flag 2", withInt(good, 19, 2)});
  rows.push_back({"Mach number not a number", withFloat(good, 27, NAN)});
  rows.push_back({"stop time infinite", withFloat(good, 59, INFINITY)});
  rows.push_back({"model diameter 0", withFloat(good, 47, 0)});

  // The session holds another model and settings beforehand; they must survive.
  Session before;
  // One session serves all rows, with a model and values unlike those in the files. A refused read
  // that committed even one checked field would show here and in every row after it.
  fillSession(before, fixtures::cube(10, 1));
  before.settings.machNumber = 0.7f;
  before.reservedValue = 9;
  before.uiState = UiState::Empty;
  const FacetModel beforeModel = before.model;

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    writeAll(path("d.stp"), r.bytes);
    testing::FakeUi ui;
    ui.busy = true;
    EXPECT_FALSE(ReadSetupFile(before, ui, path("d.stp")));
    EXPECT_EQ(logLines(ui).back(), readError("Setup"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, readError("Setup") + "   ");
    EXPECT_EQ(ui.messages[0].title.rfind(" Ventaris Error #", 0), 0u);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_FALSE(ui.busy);
    EXPECT_TRUE(before.model == beforeModel);
    EXPECT_EQ(before.settings.machNumber, 0.7f);
    EXPECT_EQ(before.reservedValue, 9);
    EXPECT_EQ(before.uiState, UiState::Empty);
  }

  // A missing file is a read error too, numbered "file not found".
  testing::FakeUi ui;
  EXPECT_FALSE(ReadSetupFile(before, ui, path("none.stp")));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, " Ventaris Error #53");

  // And the session still reads a good file afterwards.
  writeAll(path("good.stp"), good);
  // Shows that the refused reads left nothing behind that would hinder the next one.
  EXPECT_TRUE(ReadSetupFile(before, ui, path("good.stp")));
  EXPECT_TRUE(before.model == a.model);
}

// A batch reads its setups without the kind, version and resolution tests and reports through a
// callback instead of a UI. What remains are the checks that the contents fit the layout.
TEST_F(FilesTest, BatchSetupSkipsTheHeaderTestsButNotTheLayoutChecks) {
  Session a;
  fillSession(a, smallModel());
  std::string old = expectedSetupBytes(a, "stp");
  const std::int32_t ten = 10;
  // Version 10, which the interactive reader refuses as saved by a previous version.
  std::memcpy(old.data() + 7, &ten, 4);
  writeAll(path("old.stp"), old);
  Session s;
  std::vector<std::string> log;
  const auto collect = [&log](const std::string& line) { log.push_back(line); };
  EXPECT_TRUE(ReadBatchSetup(s, path("old.stp"), collect));
  EXPECT_TRUE(s.model == a.model);
  EXPECT_EQ(log.front(), std::string("Reading Setup file : ") + kCR + path("old.stp"));
  EXPECT_TRUE(contains(log, "Model of 80 facets."));

  // A damaged file is refused with a log line (a batch runs unattended: no box)
  // and leaves the session as it was.
  log.clear();
  // Takes away the last float of the model offset; everything before it is complete.
  writeAll(path("short.stp"), old.substr(0, old.size() - 4));
  EXPECT_FALSE(ReadBatchSetup(s, path("short.stp"), collect));
  // Without a box there is no title to carry the error number, so the log line has it.
  EXPECT_EQ(log.back(), readError("Setup") + " (Error #62)");
  EXPECT_TRUE(s.model == a.model);
}

// ------------------------------------------------------------------ commands

TEST_F(FilesTest, LoadingAGroundedSetupShowsTheGroundPlaneAndMeshesTheModel) {
  Session a;
  // A refined sphere resting on the floor: lowest point at z = -125.
  fillSession(a, fixtures::translated(bodies::icosphere(40, 6), {0, 0, -85}));
  // fixtures::translated has moved the facets, while fillSession stored an offset of -4.5. The
  // offset is set by hand to agree with the geometry.
  a.modelValues.modelOffset = {0, 0, -85};
  testing::FakeUi writeUi;
  ASSERT_TRUE(WriteSetupFile(a, writeUi, path("g.stp")));

  Session s;
  testing::FakeUi ui;
  // The fake UI answers file dialogs from this queue; an empty queue acts as a cancelled dialog.
  ui.openFiles.push_back(path("g.stp"));
  CmdLoadSetup(s, ui);
  EXPECT_EQ(ui.dialogTitles, std::vector<std::string>{"Load Setup"});
  EXPECT_EQ(s.uiState, UiState::Meshed);
  EXPECT_TRUE(s.modelValues.groundPlaneShown);
  EXPECT_EQ(s.modelValues.groundLayer, 100);
  EXPECT_EQ(s.modelValues.viewDistanceAddend, 100.0f);
  EXPECT_FLOAT_EQ(s.camera.zoom, 1.0f / 200.0f);
  EXPECT_FALSE(ui.busy);
  EXPECT_TRUE(ui.noticed(Notice::GroundList));
  EXPECT_TRUE(ui.noticed(Notice::GridList));
  EXPECT_TRUE(ui.noticed(Notice::Redraw));
  // The mesh was rebuilt from the stored model.
  EXPECT_EQ(s.arrays.cellGeometry[grid::geometryIndex(125, 125, 40, grid::kFlag)], grid::kSolidFlag);
  // The tunnel's centre is cell 125, so the sphere's centre at z = -85 falls in cell 40, checked
  // above as solid. With a radius of 40 the sphere ends near cell 80, which leaves cell 200 in the
  // flow.
  EXPECT_EQ(s.arrays.cellGeometry[grid::geometryIndex(125, 125, 200, grid::kFlag)], grid::kFlowFlag);

  const auto lines = logLines(ui);
  // Returns the position of a line, or the number of lines if it is absent. The contains checks
  // come first because a missing line would otherwise still pass as a late one.
  const auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  ASSERT_TRUE(contains(lines, "Ground Plane (m) : z = -1.250"));
  ASSERT_TRUE(contains(lines, "Model Center (m) : 0.000, 0.000, -0.850"));
  EXPECT_LT(at("Model Center (m) : 0.000, 0.000, -0.850"), at("Ground Plane (m) : z = -1.250"));
  EXPECT_EQ(lines.back(), "Ground Plane (m) : z = -1.250");
}

// The name ends in .stp but the tag inside says "tst": the kind is decided by the contents, not by
// the extension.
TEST_F(FilesTest, LoadSetupOfATestFileStaysEmptyAndCancelDoesNothing) {
  Session a;
  fillSession(a, smallModel());
  std::string bytes = expectedSetupBytes(a, "tst");
  writeAll(path("t.stp"), bytes);

  Session s;
  testing::FakeUi ui;
  CmdLoadSetup(s, ui);  // cancelled
  EXPECT_TRUE(ui.logChunks.empty());
  EXPECT_EQ(ui.dialogTitles.size(), 1u);

  ui.openFiles.push_back(path("t.stp"));
  CmdLoadSetup(s, ui);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text.rfind("The selected file is not a Setup file!", 0), 0u);
  EXPECT_EQ(s.uiState, UiState::Empty);
  EXPECT_EQ(s.model.facetCount(), 0);
  EXPECT_FALSE(ui.busy);
  // A refused load sends no list notice, unlike the successful load of the grounded setup above.
  EXPECT_FALSE(ui.noticed(Notice::GridList));
}

TEST_F(FilesTest, SaveSetupAsksForANameAndWritesIt) {
  Session s;
  fillSession(s, smallModel());
  testing::FakeUi ui;
  CmdSaveSetup(s, ui);  // cancelled
  // A cancelled dialog must not create a file, not even an empty or temporary one.
  EXPECT_TRUE(fs::is_empty(dir_));
  ui.saveFiles.push_back(path("saved.stp"));
  CmdSaveSetup(s, ui);
  EXPECT_EQ(ui.dialogTitles, (std::vector<std::string>{"Save Setup", "Save Setup"}));
  EXPECT_TRUE(readAll(path("saved.stp")) == expectedSetupBytes(s, "stp"));
  EXPECT_FALSE(ui.busy);
}

// ------------------------------------------------------------------ test files

// Free stream with a recognisable interior: density and energy vary from cell to cell.
void fillFlow(Session& s) {
  const std::array<float, 5> q = FreeStream(s.settings);
  for (int level = 0; level < 2; ++level) {
    float* a = level == 0 ? s.arrays.coarseState.get() : s.arrays.fineState.get();
    for (int x = 0; x < grid::kCells; ++x)
      for (int y = 0; y < grid::kCells; ++y)
        for (int z = 0; z < grid::kCells; ++z) {
          float* c = a + grid::stateIndex(x, y, z);
          // The factor runs from 1.0000 to 1.0100. Cell (10, 10, 10) gives 110 % 101 = 9, so
          // 1.0009 on the coarse level and 1.0010 on the fine one. The level is part of the sum so
          // that states read back in swapped arrays differ, and the three uneven weights do the
          // same for swapped axes.
          const float bump = 1.0f + 1e-4f * float((x * 7 + y * 3 + z + level) % 101);
          // Values 0, 1 and 4 share one factor, which keeps their ratios at those of the free
          // stream while the cells still differ from one another.
          c[0] = q[0] * bump;
          c[1] = q[1] * bump;
          c[2] = q[2];
          c[3] = q[3];
          c[4] = q[4] * bump;
        }
  }
}

// One large file is written once and then used throughout: read directly, resized, offered as a
// setup, loaded by the command and finally spoilt with a bad density. The order of the steps
// matters, since the later ones change the file on disk.
TEST_F(FilesTest, TestFileRoundTripRestoresBothStatesBitForBitAndLoadTestShowsTheResults) {
  Session a;
  fillSession(a, bodies::icosphere(40, 6));
  // Undoes the grounded flag and the offset that fillSession set, because this sphere sits at the
  // tunnel's centre.
  a.modelValues.groundedFlag = 0;
  a.modelValues.modelOffset = {};
  a.settings.machNumber = 0.5f;
  a.arrays.allocate();
  fillFlow(a);
  const int n = a.model.facetCount();
  a.history = {{0.25, {-40, 1, 2}, {3, 4, 5}, 0.05, std::nullopt, std::nullopt},
               {0.5, {-38, 1, 3}, {3, 4, 6}, 0.078125, 0.1, std::nullopt}};

  testing::FakeUi saveUi;
  saveUi.saveFiles.push_back(path("t.tst"));
  CmdSaveTest(a, saveUi);
  EXPECT_TRUE(fs::exists(path("t_history.csv")));  // the history plot comes back with the test
  EXPECT_EQ(saveUi.dialogTitles, std::vector<std::string>{"Save Test"});
  EXPECT_EQ(logLines(saveUi), std::vector<std::string>{std::string("Writing Test file : ") + kCR + path("t.tst")});
  // Beyond the setup part come 640120320 bytes, which is what two states of 252 * 252 * 252 cells
  // with five 4-byte floats take, with no array headers between them.
  ASSERT_EQ(fs::file_size(path("t.tst")), 640120467u + 76u * std::uint64_t(n));
  ASSERT_EQ(fs::file_size(path("t.tst")), TestFileBytes(n));
  {
    // The setup part is the setup layout with the test tag.
    std::ifstream in(path("t.tst"), std::ios::binary);
    // Reads just the setup part, so the comparison does not need the 640 MB behind it in memory.
    std::string head(SetupFileBytes(n), '\0');
    in.read(head.data(), std::streamsize(head.size()));
    EXPECT_TRUE(head == expectedSetupBytes(a, "tst"));
  }

  Session b;
  testing::FakeUi readUi;
  ASSERT_TRUE(ReadTestFile(b, readUi, path("t.tst")));
  EXPECT_EQ(b.uiState, UiState::Results);
  // ReadTestFile puts the stored states into the property arrays and marks the restore as pending.
  // The states the solver works on are filled later, in the step CmdLoadTest adds, which is why
  // the two memcmp below compare properties with the saved states.
  EXPECT_TRUE(b.run.restorePending);
  EXPECT_TRUE(b.model == a.model);
  EXPECT_EQ(std::memcmp(b.arrays.coarseProperties.get(), a.arrays.coarseState.get(), grid::kStateBytes), 0);
  EXPECT_EQ(std::memcmp(b.arrays.fineProperties.get(), a.arrays.fineState.get(), grid::kStateBytes), 0);

  // Damaged test files: one byte short, one byte long; a test file is no setup.
  const auto size = fs::file_size(path("t.tst"));
  for (auto damaged : {size - 1, size + 1}) {
    fs::resize_file(path("t.tst"), damaged);
    testing::FakeUi ui;
    EXPECT_FALSE(ReadTestFile(b, ui, path("t.tst")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, readError("Test") + "   ");
    EXPECT_EQ(logLines(ui).back(), readError("Test"));
  }
  // The length is right again, but the final byte is now zero, since growing a file fills it with
  // zeros. The checks further down compare chosen cells away from the end of the arrays.
  fs::resize_file(path("t.tst"), size);
  {
    testing::FakeUi ui;
    EXPECT_FALSE(ReadSetupFile(b, ui, path("t.tst")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("The selected file is not a Setup file!", 0), 0u);
  }

  // Load Test from a cleared session: the flow is restored and the results shown at once.
  Session c;
  testing::FakeUi loadUi;
  loadUi.openFiles.push_back(path("t.tst"));
  CmdLoadTest(c, loadUi);
  EXPECT_EQ(loadUi.dialogTitles, std::vector<std::string>{"Load Test"});
  EXPECT_EQ(c.uiState, UiState::Results);
  EXPECT_TRUE(c.run.flowInitialised);
  EXPECT_EQ(c.history, a.history);
  EXPECT_FALSE(loadUi.busy);
  EXPECT_TRUE(loadUi.noticed(Notice::ModelList));
  EXPECT_TRUE(loadUi.noticed(Notice::Redraw));
  // Three cells well outside the sphere, whose radius is 40 cells around cell 125: the last one
  // lies 105 cells above the centre. All five values of each must equal the saved ones bit for
  // bit.
  for (auto [x, y, z] : {std::array<int, 3>{10, 10, 10}, {240, 200, 30}, {125, 125, 230}}) {
    const std::size_t i = grid::stateIndex(x, y, z);
    EXPECT_EQ(std::memcmp(c.arrays.fineState.get() + i, a.arrays.fineState.get() + i, 5 * sizeof(float)), 0);
  }
  const std::size_t far = grid::stateIndex(20, 30, 40);
  EXPECT_EQ(std::memcmp(c.arrays.coarseState.get() + far, a.arrays.coarseState.get() + far, 5 * sizeof(float)), 0);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(c.results.forces[k]));

  // q = M * (gamma * 50 * p * M) = 0.5 * (1.31 * 50 * 850.5 * 0.5) = 13926.9
  const auto lines = logLines(loadUi);
  const auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  ASSERT_TRUE(contains(lines, "Dynamic Pressure (Pa) : 13927"));
  ASSERT_TRUE(contains(lines, "Top & Front Area include any hidden surface."));
  // The note on the areas must follow the dynamic pressure directly, with no line in between.
  EXPECT_EQ(at("Top & Front Area include any hidden surface."), at("Dynamic Pressure (Pa) : 13927") + 1);
  EXPECT_FALSE(contains(lines, "Solid Volume (m\u00b3) : 0.000"));  // the sphere is meshed as a solid

  // A stored flow with a density that is not a number, next to the fine level's
  // low-x ghost face: the restore reports the unstable computation and resets.
  {
    // Opened for reading and writing without truncation, so the four bytes written below replace
    // one float and the rest of the file stays.
    std::fstream f(path("t.tst"), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(SetupFileBytes(n) + grid::stateIndex(100, 125, 125) * sizeof(float)));
    const float nan = NAN;
    f.write(reinterpret_cast<const char*>(&nan), sizeof nan);
  }
  Session d;
  testing::FakeUi nanUi;
  nanUi.openFiles.push_back(path("t.tst"));
  CmdLoadTest(d, nanUi);
  // The file has the right length and a valid setup part, so the read itself accepts it. The bad
  // density is noticed when the flow is restored, and the session is then cleared instead of
  // keeping the loaded model.
  ASSERT_FALSE(nanUi.messages.empty());
  EXPECT_EQ(nanUi.messages.back().text.rfind("The current computation produced unstable results!", 0), 0u);
  EXPECT_EQ(d.uiState, UiState::Empty);
  EXPECT_EQ(d.model.facetCount(), 0);
  EXPECT_FALSE(nanUi.busy);
}

// A short real run of a grounded sphere whose lowest wall cells mirror into the
// ground ghost layer and whose wall cells mirror into one another: the refresh
// after Load Test shows, bit for bit, what the run's last refresh showed.
TEST_F(FilesTest, SavedRealRunLoadsWithTheForcesAndColourLevelsItWasSavedWith) {
  // The run below needs the solver library; checking for it first gives a clear failure instead of
  // a run that ends without results.
  ASSERT_TRUE(fs::exists(fs::path(ZPR_BIN_DIR) / "libzpr-cpu.so"));
  struct Shown {
    std::array<double, 3> forces, moments;
    std::array<float, kPropertyCount> min, max;
    std::vector<std::string> stats;
  };
  const auto shown = [](const Session& s) {
    const TestResults& r = s.results;
    // Copies the values out of the session, so what was shown before the save stays available
    // whatever happens to the session later.
    return Shown{r.forces, r.moments, r.propertyMin, r.propertyMax,
                 std::vector<std::string>(s.panels.stats.begin(), s.panels.stats.end())};
  };

  auto run = testing::NewSession();
  Session& a = *run;
  testing::PrepareSphereRun(a, dir_, 0.01f);
  // With a radius of 20 the lowest point is at z = -124, and 125 - 124 = 1 gives the cell layer
  // just above the ground ghost layer.
  const Vector3f centre{3.25f, -2.5f, -104.0f};  // the sphere's lowest cells lie at z = 1
  a.model = testing::Sphere(centre, 20, 4);
  a.modelValues.groundedFlag = 1;
  // PrepareSphereRun set the session up before this model was put in, so the mesh must be built
  // again from the new model before the run starts.
  buildMesh(a);  // as Load Test meshes the loaded model
  testing::FakeUi runUi;
  StartTest(a, runUi, DefaultSolverBinding());
  ASSERT_EQ(a.uiState, UiState::Results) << (runUi.messages.empty() ? "" : runUi.messages.back().text);
  const Shown before = shown(a);
  // Guards the comparison below: if the run had produced no force at all, zeros would equal zeros
  // and prove nothing.
  ASSERT_NE(before.forces[2], 0.0);

  testing::FakeUi saveUi;
  saveUi.saveFiles.push_back(path("run.tst"));
  CmdSaveTest(a, saveUi);

  auto loaded = testing::NewSession();
  Session& c = *loaded;
  testing::FakeUi loadUi;
  loadUi.openFiles.push_back(path("run.tst"));
  CmdLoadTest(c, loadUi);
  ASSERT_EQ(c.uiState, UiState::Results);
  const Shown after = shown(c);
  for (int k = 0; k < 3; ++k) {
    // Comparing bit patterns is stricter than comparing values: 0.0 and -0.0 would count as
    // different, and no rounding is tolerated.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(after.forces[k]), std::bit_cast<std::uint64_t>(before.forces[k])) << k;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(after.moments[k]), std::bit_cast<std::uint64_t>(before.moments[k])) << k;
  }
  EXPECT_EQ(after.min, before.min);
  EXPECT_EQ(after.max, before.max);
  EXPECT_EQ(after.stats, before.stats);
  // Covers the whole arrays, ghost layers included, so a difference that happens not to reach the
  // forces or the extremes is found as well.
  EXPECT_EQ(std::memcmp(c.arrays.fineProperties.get(), a.arrays.fineProperties.get(), grid::kStateBytes), 0);
  EXPECT_EQ(std::memcmp(c.arrays.coarseProperties.get(), a.arrays.coarseProperties.get(), grid::kStateBytes), 0);
}

}  // namespace
}  // namespace zpr
