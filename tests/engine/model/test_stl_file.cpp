// STL files read and written without a person: the engine functions behind the
// window's Load Model and Save Model and the Python module's Model.
#include <gtest/gtest.h>

#include "model/stl_file.h"
#include "model/stl_parse.h"
#include "model/units.h"
#include "support/model_fixture.h"

namespace zpr::testing {
namespace {

class StlFile : public TempDirTest {};

TEST_F(StlFile, AFailedReadThrowsItsNumberAndLeavesNoModelAndTheValuesAndCameraAsBefore) {
  // The content flag names the exception type expected: StlError for a file that was read but is
  // bad, FileError for one that could not be opened. Rows with number 0 expect an StlError without
  // an error number.
  struct Row {
    const char* name;
    std::string bytes;  // none: the file is missing
    StlFormat format;
    int number;
    bool content;  // StlError, else FileError
    bool coincident = false;
  };
  // A well-formed facet whose corners all lie at (2, 2, 2). It parses, but the model has no
  // extent, which is reported through the coincident flag.
  const std::string point = " facet normal 0 0 1\n  outer loop\n   vertex 2 2 2\n   vertex 2 2 2\n   vertex 2 2 2\n"
                            "  endloop\n endfacet\n";
  // The third row is 85 bytes long with a count of 0 in bytes 80 to 83. The binary rule wants 84 +
  // 50 * 0 = 84 bytes, so one extra byte is enough to fail.
  const Row rows[] = {
      {"ends inside a facet", "solid x\n facet normal 0 0 1\n", StlFormat::Ascii, 62, true},
      {"vertices coincide", "solid x\n" + point, StlFormat::Ascii, 0, true, true},
      {"length disagrees with the count", std::string(84, '\0') + "x", StlFormat::Binary, 0, true},
      {"missing", "", StlFormat::Binary, 53, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Session s;
    // Marks set before the read. The diameter and the camera angle must survive the failure, while
    // the opacity must go from 0.5 to 1.
    s.modelValues.modelDiameter = 1;
    s.modelValues.opacity = 0.5f;
    s.camera.rotationX = 12;
    std::string file = path("missing.stl");
    if (!r.bytes.empty()) file = writeFile("bad.stl", r.bytes);
    try {
      ReadStlFile(s, file, r.format);
      // Reached when nothing is thrown; without it such a row could pass, as the checks on the
      // error sit in the handlers.
      ADD_FAILURE() << "no error raised";
    } catch (const StlError& e) {
      EXPECT_TRUE(r.content);
      EXPECT_EQ(e.number, r.number);
      EXPECT_EQ(e.coincident, r.coincident);
    } catch (const FileError& e) {
      EXPECT_FALSE(r.content);
      EXPECT_EQ(e.number, r.number);
    }
    EXPECT_EQ(s.model, FacetModel{});
    EXPECT_EQ(s.modelValues.modelDiameter, 1.0f);
    EXPECT_EQ(s.modelValues.opacity, 1.0f);  // no model: the default opacity
    EXPECT_EQ(s.camera.rotationX, 12);
  }
}

TEST_F(StlFile, WrittenFilesReadBackInBothFormatsAndAWriteThatCannotHappenThrows) {
  for (StlFormat format : {StlFormat::Binary, StlFormat::Ascii}) {
    Session s;
    s.model = boxModel(2, 1, 0.5f);
    // With 240 the box's 2 and 0.5 grid units are also 2 m and 0.5 m, so the sizes read back can
    // be compared with the numbers given to boxModel.
    s.modelValues.modelDiameter = 240;  // a grid unit is a metre
    // Both passes use the same name, so the ASCII file has to replace the binary one completely.
    const std::string file = path("box.stl");
    WriteStlFile(s, file, format);
    EXPECT_EQ(detectStlFileFormat(file), format);
    // A fresh session, so the facets and sizes checked can come from the file and not from the
    // model just written.
    Session back;
    ReadStlFile(back, file, format);
    EXPECT_EQ(back.model.facetCount(), 12);
    EXPECT_FLOAT_EQ(back.modelValues.modelLength, 2);
    EXPECT_FLOAT_EQ(back.modelValues.modelHeight, 0.5f);
  }
  // A directory already holds the target name, so the file cannot be opened for writing. The other
  // case fails because the parent folders do not exist.
  std::filesystem::create_directory(path("folder.stl"));
  Session s;
  s.model = boxModel(1, 1, 1);
  EXPECT_THROW(WriteStlFile(s, path("folder.stl"), StlFormat::Binary), FileError);
  EXPECT_THROW(WriteStlFile(s, path("no/such/folder.stl"), StlFormat::Ascii), FileError);
}

TEST(ModelSize, UnitsScaleTheSizeInMetresAndTheGridFollows) {
  EXPECT_EQ(kUnitNames[kMetreUnit], std::string("meter"));
  // Looks up each symbol of the table and expects its own factor back, so two units sharing a
  // symbol with different factors would fail here. The lookup goes by symbol: "inch" gives no
  // value.
  for (const LengthUnit& u : kLengthUnits) EXPECT_EQ(UnitMetres(u.symbol), u.metres) << u.symbol;
  EXPECT_EQ(UnitMetres("inch"), std::nullopt);
  EXPECT_EQ(UnitMetres(""), std::nullopt);

  Session s;
  s.modelValues.modelDiameter = 96;
  s.modelValues.modelLength = 50;
  s.modelValues.modelWidth = 20;
  s.modelValues.modelHeight = 10;
  // The sizes are plain numbers until a unit is chosen. Taken as centimetres they are multiplied
  // by 0.01, so 96 becomes 0.96 m and the grid spacing 0.96 / 9.6 = 0.1 m.
  ScaleModelSize(s, *UnitMetres("cm"));
  EXPECT_FLOAT_EQ(s.modelValues.modelDiameter, 0.96f);
  EXPECT_FLOAT_EQ(s.modelValues.modelLength, 0.5f);
  EXPECT_FLOAT_EQ(s.modelValues.modelWidth, 0.2f);
  EXPECT_FLOAT_EQ(s.modelValues.modelHeight, 0.1f);
  EXPECT_FLOAT_EQ(s.modelValues.gridSpacing, 0.1f);  // the diameter / 9.6
}

}  // namespace
}  // namespace zpr::testing
