// Load Model with the format read from the file (Ctrl+O, the command line).
#include "model/model.h"
#include "app/model_commands.h"
#include "model/stl_parse.h"
#include "support/model_fixture.h"

namespace zpr::testing {
namespace {

// Both tests build their STL input from one box of 12 facets. Each record holds the normal and
// then the three corners, 12 floats in the order a binary STL facet stores them, so changing the
// order here changes the geometry in the file.
std::vector<std::array<float, 12>> boxRecords() {
  std::vector<std::array<float, 12>> records;
  for (const Facet& f : boxModel(2, 1, 0.5f).facets)
    records.push_back({f.normal.x, f.normal.y, f.normal.z, f.v1.x, f.v1.y, f.v1.z, f.v2.x, f.v2.y, f.v2.z, f.v3.x,
                       f.v3.y, f.v3.z});
  return records;
}

// The text in before goes ahead of the word solid, which lets a case push that word away from the
// first byte.
std::string asciiBox(const std::string& before = "") {
  std::string text = before + "solid box\r\n";
  for (const Facet& f : boxModel(2, 1, 0.5f).facets) appendAsciiFacet(text, f, 1.0f);
  return text + "endsolid box\r\n";
}

TEST(StlDetect, TellsTheFormatFromTheContent) {
  const std::string binary = binaryBytes(boxRecords());
  // The header starts with solid although the rest is binary, so the first word alone cannot
  // decide the format.
  std::string solidHeader = binaryBytes(boxRecords(), "solid box, written by a binary exporter");
  std::string ascii = asciiBox();
  // An ASCII file whose length happens to fit the binary rule for the count its
  // bytes 80..83 would give.
  std::string fitting = asciiBox();
  // Unsigned bytes keep values above 127 from turning negative when the little-endian count is put
  // together. The top byte is widened first because 128 or more shifted by 24 would not fit an
  // int.
  const auto* b = reinterpret_cast<const unsigned char*>(fitting.data()) + 80;
  const long long count = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<long long>(b[3]) << 24);
  struct Case {
    const char* name;
    std::string bytes;
    // The file length is handed over apart from the bytes, so a case can claim a size its bytes do
    // not have. Zero means the real size of bytes.
    long long length;
    StlFormat expected;
  };
  // Twelve facets make a binary file of 84 + 50 * 12 = 684 bytes. The cut case claims 674, which
  // breaks that rule, and is still expected to be binary.
  const Case cases[] = {
      {"binary", binary, static_cast<long long>(binary.size()), StlFormat::Binary},
      {"binary with solid in its header", solidHeader, static_cast<long long>(solidHeader.size()), StlFormat::Binary},
      {"ascii", ascii, static_cast<long long>(ascii.size()), StlFormat::Ascii},
      {"ascii with leading blank lines, upper case", asciiBox("\r\n  ").replace(4, 5, "SOLID"), 0, StlFormat::Ascii},
      {"ascii of binary length", fitting, 84 + 50 * count, StlFormat::Ascii},
      {"short ascii", "solid x\nendsolid x\n", 19, StlFormat::Ascii},
      {"binary cut short", binary.substr(0, 200), static_cast<long long>(binary.size()) - 10, StlFormat::Binary},
      {"neither", "PK\x03\x04 zip file", 14, StlFormat::Binary},
      {"empty", "", 0, StlFormat::Binary},
  };
  for (const Case& c : cases) {
    const long long length = c.length ? c.length : static_cast<long long>(c.bytes.size());
    EXPECT_EQ(detectStlFormat(c.bytes, length), c.expected) << c.name;
  }
}

class StlDetectLoad : public TempDirTest {
 protected:
  Session s;
  FakeUi ui;
};

TEST_F(StlDetectLoad, AnyFormatLoadsBothKindsAsLoadModelDoes) {
  // Each command takes the next file, in this order; the fourth call finds none left, which stands
  // for a cancelled dialog.
  ui.openFiles = {writeFile("binary.stl", binaryBytes(boxRecords(), "solid but binary")),
                  writeFile("ascii.stl", asciiBox()),
                  writeFile("triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")};
  CmdLoadModelAnyFormat(s, ui);
  EXPECT_EQ(ui.dialogTitles.back(), "Load Model");
  // Every format the program reads: all of them first, then each.
  EXPECT_EQ(ui.openFilters.back().rfind("Model Files (*.stl *.obj *.ply *.off *.3mf *.gltf *.glb *.step *.stp "
                                        "*.iges *.igs)|*.stl;*.obj;",
                                        0),
            0u)
      << ui.openFilters.back();
  EXPECT_NE(ui.openFilters.back().find("|STL Files (*.stl)|*.stl|OBJ Files (*.obj)|*.obj|"), std::string::npos);
  EXPECT_EQ(s.model.facetCount(), 12);
  EXPECT_EQ(s.uiState, UiState::ModelLoaded);
  EXPECT_TRUE(logHas(s, "Reading binary format : ")) << s.logText;

  // Reset so that ModelLoaded below must come from the second load. Both boxes have 12 facets, so
  // only the log line tells the two readers apart.
  s.uiState = UiState::Empty;
  CmdLoadModelAnyFormat(s, ui);
  EXPECT_EQ(s.model.facetCount(), 12);
  EXPECT_EQ(s.uiState, UiState::ModelLoaded);
  EXPECT_TRUE(logHas(s, "Reading Ascii format : ")) << s.logText;
  EXPECT_TRUE(ui.messages.empty());

  CmdLoadModelAnyFormat(s, ui);
  // One facet, not 13: a load replaces the model.
  EXPECT_EQ(s.model.facetCount(), 1);
  EXPECT_TRUE(logHas(s, "Reading OBJ format : ")) << s.logText;

  // Cancelling the dialog changes nothing.
  CmdLoadModelAnyFormat(s, ui);
  EXPECT_EQ(s.model.facetCount(), 1);
}

TEST_F(StlDetectLoad, AFileThatIsNoModelEndsInTheReadersMessage) {
  // The text does not start with solid, so it goes to the binary reader, which refuses its 31
  // bytes.
  LoadModelFileDetected(s, ui, writeFile("notes.stl", "these are my notes, not a model"));
  EXPECT_EQ(s.model.facetCount(), 0);
  EXPECT_EQ(s.uiState, UiState::Empty);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Binary STL file invalid. Unable to read!   ");

  // Cleared so that the count of one below belongs to the missing file alone.
  ui.messages.clear();
  LoadModelFileDetected(s, ui, path("missing.stl"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, " Ventaris Error #53");
}

}  // namespace
}  // namespace zpr::testing
