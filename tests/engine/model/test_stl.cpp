// STL reading and writing: formats, parsing rules, the load epilogue and the
// refusal of every malformed file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "core/format.h"
#include "model/stl_parse.h"
#include "support/model_fixture.h"

namespace zpr::testing {
namespace {

using Record = std::array<float, 12>;

// Runs the parser alone, without session or dialog, so the vertices come back in the file's own
// units and not scaled to grid units.
StlContent parseAscii(const std::string& text) {
  LineReader lines(memorySource(text), 16);  // a tiny chunk also exercises lines across refills
  return parseAsciiStl(lines);
}

// The vectors are passed as text, so that a test can put in odd spacing, foreign exponents or
// words that are no numbers. The line end is a parameter for the cases with LF or CR alone.
std::string asciiFacet(const std::string& normal, const std::string& a, const std::string& b, const std::string& c,
                       const std::string& eol = "\r\n") {
  return " facet normal " + normal + eol + "  outer loop" + eol + "   vertex " + a + eol + "   vertex " + b + eol +
         "   vertex " + c + eol + "  endloop" + eol + " endfacet" + eol;
}

// ---- Formats and round trips ---------------------------------------------------

class StlFiles : public TempDirTest {
 protected:
  Session s;
  FakeUi ui;

  // A 2 x 1 x 0.5 box loaded from a foreign binary file (file units: metres).
  void loadBox() {
    // Goes through the real load command, so the session ends up as after a user's load: facets in
    // grid units, sizes in metres. The path must be queued before the command asks for it.
    FacetModel box = boxModel(2, 1, 0.5f);
    std::vector<Record> records;
    for (const Facet& f : box.facets)
      records.push_back({f.normal.x, f.normal.y, f.normal.z, f.v1.x, f.v1.y, f.v1.z, f.v2.x, f.v2.y, f.v2.z,
                         f.v3.x, f.v3.y, f.v3.z});
    ui.openFiles.push_back(writeFile("box.stl", binaryBytes(records)));
    CmdLoadModel(s, ui, true);
    // An ASSERT in a helper leaves only the helper; the test that called it goes on and reports
    // its own failures too.
    ASSERT_EQ(s.model.facetCount(), 12);
  }
};

TEST(BinaryHeader, CarriesColourAndOpacityAsThreeDigitFieldsIn80SingleByteCharacters) {
  // Opacity is stored as a whole number out of 255: 0.5 gives 127.5, which is written as 128.
  std::string h = binaryStlHeader(10, 20, 30, 0.5f);
  ASSERT_EQ(h.size(), 80u);
  // The sign must stay a single byte. As UTF-8 it would take two, and the colour fields after it
  // would move away from the place where they are read.
  EXPECT_EQ(static_cast<unsigned char>(h[9]), 0xAE);
  EXPECT_EQ(h, "Ventaris \xAE STL File Header - Color & Transparency Value RGBA = 010.020.030.128  ");
  // The fields start at character 63: four numbers of three digits and three dots make 15
  // characters, and two blanks fill the header up to 80.
  EXPECT_EQ(binaryStlHeader(155, 155, 255, 1.0f).substr(63, 15), "155.155.255.255");
}

TEST_F(StlFiles, BinaryRoundTripKeepsGeometryColourAndOpacity) {
  loadBox();
  s.model.red = 10;
  s.model.green = 20;
  s.model.blue = 30;
  s.modelValues.opacity = 0.5f;
  // A copy, because the session's model is cleared before the file is read back.
  const FacetModel written = s.model;
  std::string file = path("saved.stl");
  ASSERT_TRUE(writeBinaryStl(s, ui, file));
  std::string bytes = readFile(file);
  // 80 bytes of header, 4 of facet count and 50 for each of the 12 facets: 684 bytes.
  ASSERT_EQ(bytes.size(), 84u + 50u * 12u);
  EXPECT_EQ(bytes.substr(63, 15), "010.020.030.128");

  clearModel(s, ui);
  ASSERT_TRUE(readBinaryStl(s, ui, file));
  EXPECT_EQ(s.model.red, 10);
  EXPECT_EQ(s.model.green, 20);
  EXPECT_EQ(s.model.blue, 30);
  // The header holds whole steps of 1/255, so 0.5 comes back as 128/255, about 0.502. The reader
  // by itself doesn't round it to a percentage.
  EXPECT_FLOAT_EQ(s.modelValues.opacity, 128.0f / 255);
  for (int i = 0; i < 12; ++i) {
    // Normals are compared exactly, since they are written without scaling. The vertices go to
    // metres and back to grid units and get a tolerance for the rounding.
    EXPECT_EQ(s.model.facets[i].normal, written.facets[i].normal);
    for (auto v : {&Facet::v1, &Facet::v2, &Facet::v3}) {
      EXPECT_NEAR((s.model.facets[i].*v).x, (written.facets[i].*v).x, 1e-4f);
      EXPECT_NEAR((s.model.facets[i].*v).z, (written.facets[i].*v).z, 1e-4f);
    }
  }
  EXPECT_NEAR(s.modelValues.modelLength, 2.0f, 1e-6f);
}

TEST_F(StlFiles, LoadingABinaryFileSetsTheTransparencySliderToWholePercent) {
  s.model = boxModel(1, 1, 1);
  s.modelValues.opacity = 0.5f;
  ASSERT_TRUE(writeBinaryStl(s, ui, path("half.stl")));
  clearModel(s, ui);
  ui.openFiles.push_back(path("half.stl"));
  // The whole command is needed here and not just readBinaryStl, because the slider takes part
  // only when the load is finished off.
  CmdLoadModel(s, ui, true);
  // 128/255 shows as 50 % on the slider, whose handler sets the opacity back.
  EXPECT_FLOAT_EQ(s.modelValues.opacity, 0.5f);
  EXPECT_TRUE(ui.noticed(Notice::DisplayControls));
}

TEST_F(StlFiles, AForeignBinaryFileLoadsWithTheDefaultColourAndOpacity) {
  // The box file is written with a header that names no colour, so the values checked below are
  // the defaults and not something read.
  loadBox();
  EXPECT_EQ(s.model.red, 155);
  EXPECT_EQ(s.model.green, 155);
  EXPECT_EQ(s.model.blue, 255);
  EXPECT_EQ(s.modelValues.opacity, 1.0f);
}

TEST_F(StlFiles, WritersScaleGridUnitsToMetres) {
  s.model = modelOf({makeFacet({100, 0, 0}, {0, 50, 0}, {0, 0, -25})});
  // Gives a scale of 2.4 / 240 = 0.01 m for each grid unit: 100 units are written as 1 m and -25
  // as -0.25 m.
  s.modelValues.modelDiameter = 2.4f;
  ASSERT_TRUE(writeBinaryStl(s, ui, path("b.stl")));
  // Read back with the bare parser, because loading would scale the values to grid units again and
  // hide what the file holds.
  StlContent c = parseBinaryStl(readFile(path("b.stl")));
  const float k = 2.4f / 240;
  EXPECT_EQ(c.model.facets[0].v1, (Vector3f{100 * k, 0, 0}));
  EXPECT_EQ(c.model.facets[0].v3, (Vector3f{0, 0, -25 * k}));
  EXPECT_EQ(c.model.facets[0].normal, unitVector(s.model.facets[0].normal));  // normals are not scaled
}

TEST_F(StlFiles, AsciiWriterUsesTheFixedLayoutAndNumberFormat) {
  // The braces fill the normal first and then the three vertices.
  s.model = modelOf({Facet{{0, 0, -1}, {-0.5f, 0, 0}, {120, 0.25f, 0}, {0, 1, 0}}});
  s.modelValues.modelDiameter = 240;  // one grid unit is one metre
  ASSERT_TRUE(writeAsciiStl(s, ui, path("a.stl")));
  // Compared byte for byte: six decimals, CR LF line ends and exponents of three digits, where
  // printf's %e would write two for numbers of this size. So 120 must appear as 1.200000e+002.
  EXPECT_EQ(readFile(path("a.stl")),
            "solid ascii\r\n"
            "   facet normal  0.000000e+000 0.000000e+000 -1.000000e+000\r\n"
            "      outer loop\r\n"
            "         vertex  -5.000000e-001 0.000000e+000 0.000000e+000\r\n"
            "         vertex  1.200000e+002 2.500000e-001 0.000000e+000\r\n"
            "         vertex  0.000000e+000 1.000000e+000 0.000000e+000\r\n"
            "      endloop\r\n"
            "   endfacet\r\n"
            "endsolid ascii\r\n");
  EXPECT_TRUE(logHas(s, "Writing Ascii format : "));
  EXPECT_TRUE(logHas(s, path("a.stl")));
}

TEST_F(StlFiles, AsciiRoundTripGivesBackTheModel) {
  loadBox();
  const FacetModel before = s.model;
  // The file doesn't store the diameter; the reader works it out again from the vertices, so it
  // has to agree with the one before saving.
  const float diameter = s.modelValues.modelDiameter;
  ASSERT_TRUE(writeAsciiStl(s, ui, path("box_ascii.stl")));
  clearModel(s, ui);
  ASSERT_TRUE(readAsciiStl(s, ui, path("box_ascii.stl")));
  ASSERT_EQ(s.model.facetCount(), 12);
  EXPECT_NEAR(s.modelValues.modelDiameter, diameter, 1e-6f);
  for (int i = 0; i < 12; ++i)
    for (auto v : {&Facet::normal, &Facet::v1, &Facet::v2, &Facet::v3}) {
      // The text keeps seven significant digits, hence a tolerance instead of equality.
      EXPECT_NEAR((s.model.facets[i].*v).x, (before.facets[i].*v).x, 1e-4f) << i;
      EXPECT_NEAR((s.model.facets[i].*v).y, (before.facets[i].*v).y, 1e-4f) << i;
      EXPECT_NEAR((s.model.facets[i].*v).z, (before.facets[i].*v).z, 1e-4f) << i;
    }
  expectModelConsistent(s.model);
}

// ---- The ASCII parsing rules ---------------------------------------------------

struct ParseCase {
  const char* name;
  std::string text;
  // With 0 facets expected, the normal and the vertex below aren't looked at.
  int facets;
  Vector3f normal;  // facet 0, after unitVector
  Vector3f v1;      // facet 0
};

TEST(AsciiParsing, FollowsTheLineRulesOfTheFormat) {
  const std::string tri = asciiFacet("0 0 1", "1 2 3", "4 5 6", "7 8 10");
  // Only a few lines matter to the parser: the solid line may be missing, and several solid blocks
  // run together into one model. For numbers, what precedes the last x of the line is dropped:
  // "vertex x1 2 3" gives 1, 2, 3, whereas the q in "vertex q1 2 3" stays and turns the first
  // number into 0. Keywords in capitals match nothing, so their facets don't appear at all.
  const ParseCase cases[] = {
      {"CR LF lines", "solid x\r\n" + tri + "endsolid x\r\n", 1, {0, 0, 1}, {1, 2, 3}},
      {"LF-only lines", "solid x\n" + asciiFacet("0 0 1", "1 2 3", "4 5 6", "7 8 10", "\n") + "endsolid x\n", 1,
       {0, 0, 1}, {1, 2, 3}},
      {"CR-only lines", "solid x\r" + asciiFacet("0 0 1", "1 2 3", "4 5 6", "7 8 10", "\r") + "endsolid x\r", 1,
       {0, 0, 1}, {1, 2, 3}},
      {"no solid line", tri, 1, {0, 0, 1}, {1, 2, 3}},
      {"no final line end", "solid x\r\n" + tri + "endsolid x", 1, {0, 0, 1}, {1, 2, 3}},
      {"exponents E and d", "solid\r\n" + asciiFacet("1.5E+00 -2d0 3", "1.5e1 -2D-1 +3", "0 0 0", "0 0 0"), 1,
       unitVector({1.5f, -2, 3}), {15, -0.2f, 3}},
      {"tabs count as spaces", "solid\r\n" + asciiFacet("0\t1\t0", "\t1\t2\t3", "0 0 0", "0 0 0"), 1, {0, 1, 0},
       {1, 2, 3}},
      {"several spaces", "solid\r\n" + asciiFacet("0    0   -1", "1     2  3   ", "0 0 0", "0 0 0"), 1, {0, 0, -1},
       {1, 2, 3}},
      {"zero normal stays zero", "solid\r\n" + asciiFacet("0 0 0", "1 2 3", "0 0 0", "0 0 0"), 1, {0, 0, 0}, {1, 2, 3}},
      {"length-2 normal is made unit", "solid\r\n" + asciiFacet("0 2 0", "1 2 3", "0 0 0", "0 0 0"), 1, {0, 1, 0},
       {1, 2, 3}},
      {"text that is no number reads 0", "solid\r\n" + asciiFacet("abc 0 1", "q1 2 3", "0 0 0", "0 0 0"), 1,
       {0, 0, 1}, {0, 2, 3}},
      {"numbers start after the last x", "solid\r\n" + asciiFacet("0 0 1", "x1 2 3", "0 0 0", "0 0 0"), 1,
       {0, 0, 1}, {1, 2, 3}},
      {"capital keywords are not recognised",
       "solid X\r\n FACET NORMAL 0 0 1\r\n OUTER LOOP\r\n VERTEX 1 2 3\r\n VERTEX 4 5 6\r\n VERTEX 7 8 9\r\n"
       " ENDLOOP\r\n ENDFACET\r\nendsolid X\r\n",
       0, {}, {}},
      {"several solid blocks make one model",
       "solid a\r\n" + tri + "endsolid a\r\nsolid b\r\n" + tri + tri + "endsolid b\r\n", 3, {0, 0, 1}, {1, 2, 3}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    StlContent content = parseAscii(c.text);
    // Fatal, since facet 0 is read below.
    ASSERT_EQ(content.model.facetCount(), c.facets);
    if (c.facets == 0) continue;
    const Facet& f = content.model.facets[0];
    // The normal has been made unit length and may be off by rounding. The vertex is taken as read
    // and must match exactly.
    EXPECT_NEAR(f.normal.x, c.normal.x, 1e-6f);
    EXPECT_NEAR(f.normal.y, c.normal.y, 1e-6f);
    EXPECT_NEAR(f.normal.z, c.normal.z, 1e-6f);
    EXPECT_EQ(f.v1, c.v1);
    expectModelConsistent(content.model);
  }
}

TEST(AsciiParsing, NumbersEndWhereTheDecimalGrammarEnds) {
  // The longest start of the text that forms a number counts, and the rest is ignored; where
  // nothing fits, the result is 0 and not an error.
  EXPECT_EQ(stlNumber("1.5E+00"), 1.5);
  EXPECT_EQ(stlNumber("-2d0"), -2.0);
  EXPECT_EQ(stlNumber("3"), 3.0);
  EXPECT_EQ(stlNumber(".5x"), 0.5);
  EXPECT_EQ(stlNumber("7e"), 7.0);      // an exponent needs digits
  EXPECT_EQ(stlNumber("7e+"), 7.0);
  EXPECT_EQ(stlNumber("3 4"), 3.0);     // a blank ends the number
  EXPECT_EQ(stlNumber("1,5"), 1.0);     // the point is the only decimal separator
  EXPECT_EQ(stlNumber("-"), 0.0);
  EXPECT_EQ(stlNumber(""), 0.0);
  EXPECT_EQ(stlNumber("1e-400"), 0.0);  // too small: zero
  EXPECT_THROW(stlNumber("1e400"), StlError);
}

TEST(AsciiParsing, NumbersRoundExactlyAsTheGeneralConversionDoes) {
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int k = 0; k < 200000; ++k) {
    // Up to 12 digits before the point and 14 after it, more than the 17 that a double can tell
    // apart, so that the rounding of long numbers is tested as well.
    std::string mantissa;
    for (int d = pick(0, 12); d > 0; --d) mantissa += static_cast<char>('0' + pick(0, 9));
    mantissa += '.';
    // If no digit stands before the point, at least one must follow, because a point alone is no
    // number.
    for (int d = pick(mantissa.size() == 1 ? 1 : 0, 14); d > 0; --d) mantissa += static_cast<char>('0' + pick(0, 9));
    // Keeps the values well inside the range of a double, so neither overflow nor rounding to zero
    // gets in the way.
    const int exponent = pick(-45, 45);
    std::string text = (pick(0, 1) ? "-" : "") + mantissa + "eEdD"[pick(0, 3)] + std::to_string(exponent);
    // The reference is spelled with a plain e, as from_chars knows no d or D exponent. The sign is
    // left out here and applied to the result below.
    std::string reference = mantissa + "e" + std::to_string(exponent);
    double expected = 0;
    std::from_chars(reference.data(), reference.data() + reference.size(), expected);
    if (text[0] == '-') expected = -expected;
    // Equality to the last bit is meant, without a tolerance. The first mismatch ends the test and
    // shows its text.
    ASSERT_EQ(stlNumber(text), expected) << text;
  }
}

TEST(AsciiParsing, AVertexLineWithTooFewNumbersReadsZerosForTheMissingOnes) {
  // Starts with nines so that the zeros below are known to have been written and not left over.
  Vector3f v{9, 9, 9};
  parseStlLine("vertex 1 2", v);  // "2" has no blank after it: y is 0, and nothing is left for z
  EXPECT_EQ(v, (Vector3f{1, 0, 0}));
  parseStlLine("endloop", v);  // neither keyword: the value stays
  EXPECT_EQ(v, (Vector3f{1, 0, 0}));
}

TEST_F(StlFiles, CapitalKeywordsLoadAModelOfZeroFacetsAndTheDialogClosesByItself) {
  bool dialogShown = false;
  // Would be called if the dialog opened, so the flag proves that the user is never asked for the
  // dimensions of an empty model.
  ui.dimensionsScript = [&](DimensionsDialogState&) { dialogShown = true; };
  ui.openFiles.push_back(writeFile("caps.stl", "solid X\r\n FACET NORMAL 0 0 1\r\n OUTER LOOP\r\n VERTEX 1 2 3\r\n"
                                               " VERTEX 4 5 6\r\n VERTEX 7 8 9\r\n ENDLOOP\r\n ENDFACET\r\n"));
  // Lines that match no keyword are skipped, not refused. The load therefore counts as a success,
  // and the state becomes ModelLoaded even with no facets.
  CmdLoadModel(s, ui, false);
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(s.model.facetCount(), 0);
  EXPECT_TRUE(logHas(s, "Model of 0 facets with dimensions (m) :"));
  EXPECT_TRUE(logHas(s, "Length - X : 0.000"));
  EXPECT_EQ(s.uiState, UiState::ModelLoaded);
}

// ---- The load command and its epilogue ------------------------------------------

TEST_F(StlFiles, LoadCommandLogsTheModelInMetresAndEntersModelLoaded) {
  // A value the box doesn't have, so the check on the diameter below can only pass if the load has
  // set it.
  s.modelValues.modelDiameter = 1;
  loadBox();
  EXPECT_EQ(ui.dialogTitles.back(), "Load Model - Binary STL");
  std::vector<std::string> log = logLines(s);
  // For the box of 2 x 1 x 0.5 the surface is 2 · (2 + 1 + 0.5) = 7 m² and the volume 1 m³. The
  // diameter is the diagonal sqrt(5.25) = 2.291 m, and a 240th of it is the grid unit of 9.547 mm.
  const std::vector<std::string> expected = {
      "Reading binary format : ", path("box.stl"), "Model of 12 facets with dimensions (m) :", "Length - X : 2.000",
      " Width - Y : 1.000", "Height - Z : 0.500", "Surface Area (m²) : 7.000", "Grid spacing (m) : 0.239",
      "Grid unit = gu (mm) : 9.547",
      "Model check : closed and oriented outward, 1 shell, enclosed volume (m³) : 1.000000, 0 self-intersections"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(s.uiState, UiState::ModelLoaded);
  EXPECT_NEAR(s.modelValues.modelDiameter, std::sqrt(5.25f), 1e-6f);
  EXPECT_FALSE(ui.busy);
  EXPECT_TRUE(ui.noticed(Notice::GridList));
  EXPECT_TRUE(ui.noticed(Notice::ModelList));
  EXPECT_TRUE(ui.noticed(Notice::Redraw));
  expectModelConsistent(s.model);
}

TEST_F(StlFiles, CancelledLoadOrSaveDoesNothing) {
  // No path is queued, so the dialog returns without a choice; its title shows that it was opened.
  CmdLoadModel(s, ui, false);
  EXPECT_EQ(ui.dialogTitles, std::vector<std::string>{"Load Model - ASCII STL"});
  EXPECT_TRUE(s.logText.empty());
  EXPECT_EQ(s.uiState, UiState::Empty);
  loadBox();
  // The log after loading is kept, so that the cancelled save can be shown to add nothing to it.
  std::string log = s.logText;
  CmdSaveModel(s, ui, false);
  EXPECT_EQ(ui.dialogTitles.back(), "Save Model - ASCII STL");
  EXPECT_EQ(s.logText, log);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // only box.stl
}

TEST_F(StlFiles, SavingWithoutAModelOnlyLogs) {
  // The check for a model comes before the dialog: no title is recorded, and the user isn't asked
  // for a file name in vain.
  CmdSaveModel(s, ui, true);
  EXPECT_EQ(logLines(s), std::vector<std::string>{"No model loaded!"});
  EXPECT_TRUE(ui.dialogTitles.empty());
}

TEST_F(StlFiles, SaveReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  loadBox();
  std::string target = writeFile("out.stl", "old contents");
  ui.saveFiles.push_back(target);
  CmdSaveModel(s, ui, true);
  EXPECT_EQ(ui.dialogTitles.back(), "Save Model - Binary STL");
  EXPECT_EQ(readFile(target).size(), 84u + 50u * 12u);
  // Counting the entries of the folder would reveal a temporary file under whatever name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);  // box.stl and out.stl
}

TEST_F(StlFiles, AFailedSaveKeepsTheExistingFileAndReportsTheError) {
  loadBox();
  std::string target = writeFile("keep.stl", "the user's model");
  // A file size limit makes the write itself fail, whoever runs the test.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error that the code under test can handle.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // The file needs 684 bytes, so 100 stops it partway. Only the soft limit is lowered, which is
  // why it can be raised again afterwards.
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  bool ok = writeBinaryStl(s, ui, target);
  // Limit and handler are put back before the first check, since the test program may have to
  // write files of its own.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  // The old contents survive because the target is replaced only after the new file has been
  // written in full.
  EXPECT_EQ(readFile(target), "the user's model");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);  // no temporary file left
  ASSERT_EQ(ui.messages.size(), 1u);
  // The message box gets three blanks after the text, while the log line checked below has none.
  EXPECT_EQ(ui.messages[0].text, "Unable to save binary STL file.   ");
  EXPECT_EQ(ui.messages[0].title, " Ventaris Error #57");
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
  EXPECT_EQ(logLines(s).back(), "Unable to save binary STL file.");
}

TEST_F(StlFiles, SavingOntoAFolderOrIntoAMissingFolderFails) {
  loadBox();
  std::filesystem::create_directory(path("folder.stl"));
  EXPECT_FALSE(writeAsciiStl(s, ui, path("folder.stl")));
  // The failed save must not have replaced or removed the folder.
  EXPECT_TRUE(std::filesystem::is_directory(path("folder.stl")));
  EXPECT_FALSE(writeAsciiStl(s, ui, path("missing/out.stl")));
  ASSERT_EQ(ui.messages.size(), 2u);
  // The two failures are told apart by number: 75 for a folder in place of the file, 76 when the
  // folder that should hold the file doesn't exist.
  EXPECT_EQ(ui.messages[0].title, " Ventaris Error #75");
  EXPECT_EQ(ui.messages[0].text, "Unable to save Ascii STL file.   ");
  EXPECT_EQ(ui.messages[1].title, " Ventaris Error #76");
}

// ---- Malformed files -------------------------------------------------------------

struct BadFile {
  const char* name;
  bool binary;
  std::string bytes;  // written as the file unless `kind` says otherwise
  // The number expected in the title of the message box.
  int number;
  // Chooses the message about coinciding vertices instead of the one about an invalid file.
  bool coincident = false;
  // Says what is put at the path. The default is an ordinary file, so only rows that need
  // something else name a kind.
  enum Kind { Bytes, Folder, Missing, MissingFolder, Unreadable, Fifo } kind = Bytes;
};

std::string nanRecord() {
  Record r{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  // A record holds the normal in 0 to 2 and the first vertex in 3 to 5, so index 4 is the y of
  // that vertex.
  r[4] = std::numeric_limits<float>::quiet_NaN();
  return binaryBytes({r});
}

// A file of zeros apart from the facet count, which follows the 80 bytes of header. The size is
// free, so the count can promise more than the file holds. It must be at least 84, or the copy
// would run past the end.
std::string countBytes(std::int32_t n, std::size_t size) {
  std::string b(size, '\0');
  std::memcpy(b.data() + 80, &n, 4);
  return b;
}

TEST_F(StlFiles, EveryMalformedFileIsRefusedWithItsMessageAndLeavesNoModel) {
  // One sound facet, 134 bytes as a file. The rows below spoil it in one respect each, so that the
  // refusal has a single cause.
  const Record good{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  Record infNormal = good;
  infNormal[0] = std::numeric_limits<float>::infinity();
  // All three corners lie at (5, 5, 5), which leaves a body without any size to scale by.
  const Record point{0, 0, 1, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  const std::string tri = asciiFacet("0 0 1", "0 0 0", "1 0 0", "0 1 0");
  // A binary file must have exactly the length its count asks for, so one byte more or less is
  // refused. 50,000,000 facets would need 2,500,000,084 bytes, beyond a signed 32-bit integer, and
  // give the overflow number 6. 9e9 in the colour field is too large in the same way. Coordinates
  // of 1e30 still fit single precision, but their squares, 1e60, don't. A file without vertices
  // counts as coincident.
  const BadFile cases[] = {
      {"binary with one byte of padding", true, binaryBytes({good}) + '\0', 0},
      {"binary missing its last byte", true, binaryBytes({good}).substr(0, 133), 0},
      {"binary shorter than its header", true, std::string(50, 'x'), 62},
      {"binary empty file", true, "", 62},
      {"binary count whose length overflows", true, countBytes(50'000'000, 84), 6},
      {"binary negative count", true, countBytes(-1, 84), 0},
      {"binary NaN coordinate", true, nanRecord(), 6},
      {"binary infinite normal", true, binaryBytes({infNormal}), 6},
      {"binary header colour beyond an integer", true,
       binaryBytes({good}, "Ventaris \xAE STL File Header - Color & Transparency Value RGBA = 9e9.000.000.255  "), 6},
      {"binary vertices all coincide", true, binaryBytes({point, point}), 0, true},
      {"binary folder chosen as file", true, "", 75, false, BadFile::Folder},
      {"binary missing file", true, "", 53, false, BadFile::Missing},
      {"binary in a missing folder", true, "", 76, false, BadFile::MissingFolder},
      {"ascii empty file", false, "", 62},
      {"ascii outer loop before any facet", false, "solid\r\n outer loop\r\n vertex 1 2 3\r\n", 9},
      {"ascii file ends inside a loop", false, "solid\r\n facet normal 0 0 1\r\n outer loop\r\n vertex 1 2 3\r\n", 62},
      {"ascii file ends after a facet line", false, "solid\r\n facet normal 0 0 1", 62},
      {"ascii coordinate beyond single precision", false,
       "solid\r\n" + asciiFacet("0 0 1", "1e39 0 0", "0 0 0", "0 1 0"), 6},
      {"ascii coordinate beyond double precision", false,
       "solid\r\n" + asciiFacet("0 0 1", "1e400 0 0", "0 0 0", "0 1 0"), 6},
      {"ascii coordinates too large to measure", false,
       "solid\r\n" + asciiFacet("0 0 1", "1e30 0 0", "-1e30 0 0", "0 1e30 0"), 6},
      {"ascii vertices all coincide", false, "solid\r\n" + asciiFacet("0 0 1", "2 2 2", "2 2 2", "2 2 2"), 0, true},
      {"ascii facets without vertices", false, "solid\r\n facet normal 0 0 1\r\n endfacet\r\n", 0, true},
      {"ascii folder chosen as file", false, "", 75, false, BadFile::Folder},
      {"ascii named pipe chosen as file", false, "", 75, false, BadFile::Fifo},
      {"ascii unreadable file", false, "solid\r\n" + tri, 75, false, BadFile::Unreadable},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind == BadFile::Unreadable && ::geteuid() == 0) continue;  // root reads anything
    // A new session and interface for each row keep messages and state from one refusal out of the
    // next.
    Session session;
    session.modelValues.modelDiameter = 1;
    FakeUi fake;
    std::string file = path("bad.stl");
    // Clears the path first, since the rows put files, folders and a pipe at the same place.
    std::filesystem::remove_all(file);
    switch (c.kind) {
      case BadFile::Bytes: writeFile("bad.stl", c.bytes); break;
      case BadFile::Folder: std::filesystem::create_directory(file); break;
      case BadFile::Missing: break;
      case BadFile::MissingFolder: file = path("no/such/folder.stl"); break;
      // Nobody writes to this pipe, so an ordinary open for reading would wait forever. The
      // refusal has to come without such a wait.
      case BadFile::Fifo: ::mkfifo(file.c_str(), 0600); break;
      case BadFile::Unreadable:
        writeFile("bad.stl", c.bytes);
        ::chmod(file.c_str(), 0);
        break;
    }
    fake.openFiles.push_back(file);
    CmdLoadModel(session, fake, c.binary);

    std::string message = c.coincident ? "All vertices of the STL model coincide. Unable to read!"
                          : c.binary   ? "Binary STL file invalid. Unable to read!"
                                       : "Ascii STL file invalid. Unable to read!";
    // Exactly one message for each failure. It is an ASSERT because the lines below read the first
    // entry.
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].title, " Ventaris Error #" + std::to_string(c.number));
    EXPECT_EQ(fake.messages[0].text, message + "   ");
    EXPECT_EQ(fake.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(logLines(session).back(), message);
    EXPECT_EQ(session.model, FacetModel{});
    EXPECT_EQ(session.uiState, UiState::Empty);
    // The value set before the load is still there: the refused file has left no trace in the
    // dimensions.
    EXPECT_EQ(session.modelValues.modelDiameter, 1.0f);
    EXPECT_EQ(session.modelValues.boundsMin.x, 3.0e33f);
    // The busy sign must be taken back on the way out through an error, too.
    EXPECT_FALSE(fake.busy);
    for (const std::string& line : logLines(session))  // the epilogue did not run
      EXPECT_NE(line.rfind("Model of ", 0), 0u) << line;
    // Works for the unreadable file as well, since removing it needs rights on the folder and not
    // on the file.
    std::filesystem::remove_all(file);
  }
}

TEST_F(StlFiles, AfterAFailedLoadTheNextLoadSucceeds) {
  // A loop before any facet line, which the reader refuses once it has already begun.
  ui.openFiles.push_back(writeFile("bad.stl", "solid\r\n outer loop\r\n"));
  CmdLoadModel(s, ui, false);
  ASSERT_EQ(s.model.facetCount(), 0);
  // Uses the same session and interface as the failed load, so anything left over from it would
  // show in the facet count or in the consistency check.
  loadBox();
  EXPECT_EQ(s.uiState, UiState::ModelLoaded);
  expectModelConsistent(s.model);
}

}  // namespace
}  // namespace zpr::testing
