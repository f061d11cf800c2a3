// Model files beyond STL as a person meets them in the window: the Load Model
// items, their log lines and messages, a STEP model opened as a setup and a
// setup opened as a STEP model, and the CAD tessellation setting.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <STEPControl_Writer.hxx>

#include "app/dialogs.h"
#include "app/files.h"
#include "support/bodies.h"
#include "support/fake_ui.h"
#include "support/log.h"
#include "support/model_fixture.h"
#include "support/model_writers.h"

namespace zpr::testing {
namespace {

// Each test scripts a FakeUi with the file names or typed text its dialogs will return, runs a
// load or settings command, and then checks the session, the message boxes and the log. The input
// files are made at run time in the temporary folder: STEP bodies by the Open CASCADE writer, the
// others from bytes in memory. GoogleTest builds the fixture anew for each test, so `s` and `ui`
// start fresh there, but table rows within a test share them unless the loop makes its own.
class ModelFiles : public TempDirTest {
 protected:
  // Radius 50 and height 400 along Z, which the writer stores in millimetres by default. Returns
  // the full path, ready to queue as a dialog answer.
  std::string stepCylinder(const std::string& name) {
    STEPControl_Writer writer;
    writer.Transfer(BRepPrimAPI_MakeCylinder(50, 400).Shape(), STEPControl_AsIs);
    writer.Write(path(name).c_str());
    return path(name);
  }
  Session s;
  FakeUi ui;
};

TEST_F(ModelFiles, ACadBodyLoadsThroughItsMenuItemWithTheLoadEpilogue) {
  s.modelImport.cadDeflection = 0.5;
  const std::string file = stepCylinder("cylinder.stp");
  ui.openFiles.push_back(file);
  // The STEP file is in millimetres: the dialog's unit is set to them.
  ui.dimensionsScript = [](DimensionsDialogState& d) { d.unitIndex = 0; };
  CmdLoadCadModel(s, ui);
  ASSERT_EQ(ui.dialogTitles, std::vector<std::string>{"Load Model - STEP, IGES"});
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(s.uiState, UiState::ModelLoaded);
  EXPECT_TRUE(logHas(s, "Reading STEP format : "));
  EXPECT_TRUE(logHas(s, file));
  EXPECT_TRUE(logHas(s, "Surfaces tessellated to 0.50 gu of the model's size; coordinates in millimetres."));
  EXPECT_TRUE(logHas(s, "Model of " + std::to_string(s.model.facetCount()) + " facets with dimensions (m) :"));
  // The diameter, 2 x 50 mm = 100 mm, is 0.100 m; a wrong unit would shift this by a power of ten.
  EXPECT_TRUE(logHas(s, "Length - X : 0.100"));
  EXPECT_TRUE(logHas(s, "Height - Z : 0.400"));
}

TEST_F(ModelFiles, AMeshFileLoadsByItsExtensionFromTheCommandLineAsFromItsItem) {
  const FacetModel sphere = Sphere({0, 0, 0}, 1, 2);
  const std::string file = writeFile("ball.ply", PlyBytes(sphere, true));
  // This route opens no dialog, so the extension has to select the PLY reader.
  LoadModelFileDetected(s, ui, file);
  EXPECT_EQ(s.uiState, UiState::ModelLoaded);
  EXPECT_EQ(s.model.facetCount(), sphere.facetCount());
  EXPECT_TRUE(logHas(s, "Reading PLY format : "));

  Session again;
  FakeUi person;
  person.openFiles.push_back(file);
  CmdLoadMeshModel(again, person);
  EXPECT_EQ(person.dialogTitles, std::vector<std::string>{"Load Model - OBJ, PLY, OFF, 3MF, glTF"});
  // Comparing whole models, not just counts, shows that both routes read the same geometry.
  EXPECT_EQ(again.model, s.model);
}

TEST_F(ModelFiles, ARefusedFileIsNamedInTheLogAndBoxAndLeavesTheWindowEmpty) {
  struct Row {
    const char* file;
    std::string bytes;
    bool cad;  // chosen through the CAD item, else the mesh item
    const char* title;
    const char* text;
  };
  // The setup row gives its length, 7, because the literal holds zero bytes: built from the
  // pointer alone, the string would end at the first of them.
  const Row rows[] = {
      {"cube.obj", "solid cube\r\nendsolid cube\r\n", false, " Ventaris Error #0",
       "OBJ file invalid. Unable to read!\rIts contents are not in the OBJ format.   "},
      {"empty.glb", "", false, " Ventaris Error #62", "glTF file invalid. Unable to read!\rThe file is empty.   "},
      {"setup.stp", std::string("\x08\x00\x03\x00stp", 7) + std::string(200, '\0'), true, " Ventaris Error #0",
       "STEP file invalid. Unable to read!\rIt is a setup or test file of this program, not a STEP model.\r"
       "Please load it with File > Load Setup.   "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    // A new session and window for each row, so the single message and the Empty state can only
    // come from this file.
    Session fresh;
    FakeUi person;
    person.openFiles.push_back(writeFile(r.file, r.bytes));
    if (r.cad)
      CmdLoadCadModel(fresh, person);
    else
      CmdLoadMeshModel(fresh, person);
    ASSERT_EQ(person.messages.size(), 1u);
    EXPECT_EQ(person.messages[0].title, r.title);
    EXPECT_EQ(person.messages[0].text, r.text);
    EXPECT_EQ(fresh.uiState, UiState::Empty);
    EXPECT_EQ(fresh.model, FacetModel{});
    // The box breaks its lines with \r; the log is searched for the first of them only, such as
    // "OBJ file invalid. Unable to read!".
    const std::string first = std::string(r.text).substr(0, std::string(r.text).find('\r'));
    EXPECT_TRUE(logHas(fresh, first));
    EXPECT_FALSE(person.busy);
  }
}

TEST_F(ModelFiles, AStepModelOpenedWithLoadSetupIsNamedAsOne) {
  // The setup row above also ends in .stp, so the extension cannot tell the two kinds apart.
  ui.openFiles.push_back(stepCylinder("body.stp"));
  CmdLoadSetup(s, ui);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, kTitleError);
  EXPECT_EQ(ui.messages[0].text, "The selected file is a STEP model, not a Setup file!     \r"
                                 "Please load it with File > Load Model > CAD (STEP, IGES). \r");
  EXPECT_TRUE(logHas(s, "The selected file is a STEP model, not a Setup file!"));
  EXPECT_EQ(s.uiState, UiState::Empty);
}

TEST_F(ModelFiles, CadTessellationTakesTheTypedValueAsASettingsBoxDoes) {
  struct Row {
    std::optional<std::string> typed;
    double stored;
    const char* logged;  // nothing for a cancel
  };
  // The order matters, as the rows share one session: 7 is held to 1.0 and 0 is raised to 0.01,
  // and the cancel must then leave that 0.01 in place.
  const Row rows[] = {
      {"0.5 gu", 0.5, "CAD tessellation (gu) : 0.50"},
      {"7", 1.0, "CAD tessellation (gu) : 1.00"},
      {"0", 0.01, "CAD tessellation (gu) : 0.01"},
      {std::nullopt, 0.01, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed.value_or("cancel"));
    ui.texts.push_back(r.typed);
    // Counted before the command, since after a cancel the last line is still the previous row's
    // and would prove nothing.
    const std::size_t lines = logLines(s).size();
    CmdCadTessellation(s, ui);
    EXPECT_DOUBLE_EQ(s.modelImport.cadDeflection, r.stored);
    if (r.logged) {
      EXPECT_EQ(logLines(s).back(), r.logged);
    } else {
      EXPECT_EQ(logLines(s).size(), lines);
    }
  }
}

}  // namespace
}  // namespace zpr::testing
