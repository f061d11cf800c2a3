// One test from an STL file to its forces, as a person would run it: the sample
// sphere loaded and sized, its surface refined, the mesh created, a supersonic
// test run for a few refresh intervals on the multi-core CPU library (the real
// libzpr-cpu.so), the forces in the panel and the automatic save.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/session.h"
#include "app/files.h"
#include "mesh/mesh.h"
#include "model/bodies.h"
#include "app/dialogs.h"
#include "model/model.h"
#include "model/stl_parse.h"
#include "run/run.h"
#include "support/fake_ui.h"
#include "support/log.h"
#include "support/temp_folder.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

using testing::logLines;

TEST(EndToEnd, SupersonicSphereGivesFiniteForcesWithDragAndNoSideForce) {
  ASSERT_TRUE(fs::exists(fs::path(ZPR_BIN_DIR) / "libzpr-cpu.so")) << "build the zpr-cpu target first";
  const testing::TempFolder folder("zpr-e2e");
  const fs::path dir = folder.path;

  // The sample sphere, 1 m across in its file, as the samples tool writes it.
  FacetModel sample = bodies::sphere(0.5f, 24, 48);
  sample.red = 155;
  sample.green = 155;
  sample.blue = 255;
  {
    const std::string bytes = encodeBinaryStl(sample, 1.0f, 1.0f);
    std::ofstream(dir / "sphere.stl", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }

  Session s;
  s.folders.autoSave = dir / "AutoSave.tst";
  testing::FakeUi ui;
  // Dimensions & Units: the body is made 10 m across, so that one solver step
  // spans one refresh interval.
  ui.dimensionsScript = [](DimensionsDialogState& d) { dimensionsValidate(d, 0, "10"); };
  ui.openFiles.push_back((dir / "sphere.stl").string());
  CmdLoadModel(s, ui, true);
  ASSERT_EQ(s.uiState, UiState::ModelLoaded);
  ASSERT_NEAR(s.modelValues.modelDiameter, 10.0f, 1e-4f);

  CmdRefineSurface(s, ui);
  ASSERT_EQ(s.uiState, UiState::Refined);
  CmdCreateMesh(s, ui);
  ASSERT_EQ(s.uiState, UiState::Meshed);
  const auto meshed = logLines(s);
  ASSERT_EQ(std::find(meshed.begin(), meshed.end(), "Solid Volume (m\u00b3) : 0.000"), meshed.end())
      << "the refined sphere must mesh as a closed solid";
  ASSERT_TRUE(ui.messages.empty());

  // A Mach 2 free stream; four refresh intervals of one solver step each.
  s.settings.machNumber = 2.0f;
  s.settings.stability = 1;
  s.settings.processor = Processor::MultiCore;  // CPU - Multi Core: HT3
  s.settings.timeStep = 0.01f;
  const TimeStepQuantities q = ComputeTimeStep(s);
  ASSERT_GT(q.solverTimeStep, q.displayInterval);
  s.settings.stopTime = 3.5f * q.solverTimeStep;
  StartTest(s, ui, DefaultSolverBinding());

  EXPECT_EQ(s.uiState, UiState::Results);
  const auto lines = logLines(s);
  const auto history = std::find(lines.begin(), lines.end(), "Lift-to-Drag History :");
  ASSERT_NE(history, lines.end());
  int historyLines = 0;
  for (auto it = history + 1; it != lines.end() && it->find(" s  :  ") != std::string::npos; ++it) ++historyLines;
  EXPECT_EQ(historyLines, 4);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().text.rfind("Test completed in ", 0), 0u);

  const auto& f = s.results.forces;
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(std::isfinite(f[k]));
    EXPECT_TRUE(std::isfinite(s.results.moments[k]));
  }
  const double drag = -f[0];
  RecordProperty("drag_N", std::to_string(drag));
  RecordProperty("side_N", std::to_string(f[1]));
  RecordProperty("lift_N", std::to_string(f[2]));
  EXPECT_GT(drag, 0);
  EXPECT_LT(std::fabs(f[1]), 0.02 * drag);
  EXPECT_FALSE(s.panels.stats[2].empty());  // the force panel shows the drag

  // The automatic save holds the finished test.
  ASSERT_TRUE(fs::exists(s.folders.autoSave));
  EXPECT_EQ(fs::file_size(s.folders.autoSave), TestFileBytes(s.model.facetCount()));
}

}  // namespace
}  // namespace zpr
