// The window's model check: its warnings in the log after the load lines, the
// faulty edges marked, Create Mesh's solid-volume warning, and Edit > Repair Model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "core/tunnel.h"
#include "model/stl_file.h"
#include "support/fake_ui.h"
#include "support/faulty_bodies.h"
#include "support/log.h"
#include "support/temp_folder.h"

namespace zpr::testing {
namespace {

bool logHasLineStarting(const Session& s, const std::string& start) {
  const std::vector<std::string> lines = logLines(s);
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The open cup loaded as Load Model loads it, from a file in `folder`.
void loadCup(Session& s, FakeUi& ui, const TempFolder& folder) {
  const std::string file = (folder.path / "cup.stl").string();
  Session writer;
  writer.model = openCup();
  writer.modelValues.modelDiameter = 240;  // written in grid units
  WriteStlFile(writer, file, StlFormat::Binary);
  LoadModelFile(s, ui, file, true);
}

TEST(ModelCheckCommands, TheOpenCupIsWarnedOfMarkedMeshedWithAWarningAndRepaired) {
  TempFolder folder("zpr-app-model-check");
  Session s;
  FakeUi ui;
  loadCup(s, ui, folder);
  const std::vector<std::string> lines = logLines(s);
  ASSERT_GE(lines.size(), 2u);
  // The check follows the load lines: its counts, then the warning.
  EXPECT_EQ(lines[lines.size() - 3].rfind("Grid unit = gu (mm) : ", 0), 0u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("Model check : 48 open edges, ", 0), 0u);
  EXPECT_EQ(lines.back().rfind("Warning: The model is not closed: 48 open edges.", 0), 0u);
  EXPECT_EQ(s.faultyEdges.open.size(), 2u * 48);
  EXPECT_TRUE(s.faultyEdges.multiple.empty());

  // Meshed unrefined, the rays get in through the rim and between the facets:
  // nothing is left solid, which the open-surface box says (the solid-volume
  // warning of a refined cup is the mesh tests').
  CmdCreateMesh(s, ui);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, kTitleWarning);
  EXPECT_EQ(ui.messages[0].text.rfind("The model is an open surface", 0), 0u);
  EXPECT_EQ(s.uiState, UiState::Meshed);

  // The repair closes it, refines the lid and goes back to Refined for a new mesh.
  CmdRepairModel(s, ui);
  EXPECT_TRUE(logHasLineStarting(s, "Repair Model : "));
  EXPECT_TRUE(logHasLineStarting(s, "Filled : 1 hole with "));
  EXPECT_EQ(logLines(s).back().rfind("Model check : closed and oriented outward, 1 shell", 0), 0u);
  EXPECT_TRUE(s.faultyEdges.empty());
  EXPECT_EQ(s.uiState, UiState::Refined);
  CmdCreateMesh(s, ui);
  EXPECT_EQ(ui.messages.size(), 1u);  // no new warning
  // The lid reached past the cup's bounding sphere, out of the tunnel: the
  // model was centred and sized again, so that the mesh leaves none of it out.
  EXPECT_FALSE(logHasLineStarting(s, "Facets outside the tunnel"));
  EXPECT_FALSE(ui.busy);
}

TEST(ModelCheckCommands, ACupRepairedAsLoadedIsCentredAndSizedAgainInTheSameMetres) {
  TempFolder folder("zpr-app-model-check-recentre");
  Session s;
  FakeUi ui;
  loadCup(s, ui, folder);
  const float width = s.modelValues.modelWidth, height = s.modelValues.modelHeight;
  CmdRepairModel(s, ui);
  EXPECT_EQ(s.uiState, UiState::ModelLoaded);
  float farthest = 0;
  for (const Facet& f : s.model.facets)
    for (Vector3f v : {f.v1, f.v2, f.v3}) farthest = std::max(farthest, length(v));
  EXPECT_NEAR(farthest, 120, 1e-3);  // the lid reached past the cup's bounding sphere
  EXPECT_NEAR(s.modelValues.modelWidth, width, 1e-5 * width);
  EXPECT_GT(s.modelValues.modelHeight, height * 1.1f);  // the lid on the cup
  EXPECT_NEAR(s.modelValues.gridSpacing, s.modelValues.modelDiameter / 9.6f, 1e-6f);
  EXPECT_EQ(logLines(s).back().rfind("Model check : closed and oriented outward", 0), 0u);
}

TEST(ModelCheckCommands, TheMarksFollowTheRefinedRim) {
  Session s;
  FakeUi ui;
  s.model = openCup();
  s.uiState = UiState::ModelLoaded;
  CheckModelInLog(s, ui);
  ASSERT_EQ(s.faultyEdges.open.size(), 2u * 48);
  CmdRefineSurface(s, ui);
  // Every rim edge is split into pieces of at most a grid unit, each marked.
  const std::size_t pieces = s.faultyEdges.open.size() / 2;
  EXPECT_GT(pieces, 48u * 8);
  double length = 0;
  for (std::size_t i = 0; i < s.faultyEdges.open.size(); i += 2)
    length += zpr::length(subtract(s.faultyEdges.open[i + 1], s.faultyEdges.open[i]));
  const double rim = 2 * M_PI * kFaultyRadius * std::sin(M_PI * 8 / kFaultyStacks);
  EXPECT_NEAR(length, rim, 0.01 * rim);
}

TEST(ModelCheckCommands, ASoundModelGetsOneLineAndNoMarks) {
  TempFolder folder("zpr-app-model-check-sound");
  const std::string file = (folder.path / "sphere.stl").string();
  {
    Session writer;
    writer.model = closedSphere();
    WriteStlFile(writer, file, StlFormat::Ascii);
  }
  Session s;
  FakeUi ui;
  LoadModelFile(s, ui, file, false);
  EXPECT_EQ(logLines(s).back().rfind("Model check : closed and oriented outward, 1 shell, enclosed volume", 0), 0u);
  EXPECT_TRUE(s.faultyEdges.empty());
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace zpr::testing
