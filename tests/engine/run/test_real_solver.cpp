// A test on the real CPU library: full-size arrays, a meshed sphere, a few
// refresh intervals of a multi-core run.
#include <filesystem>

#include "core/format.h"
#include "core/tunnel.h"
#include "run/convergence.h"
#include "run/run.h"
#include "support/run_fixture.h"

namespace zpr {
namespace {

using testing::FakeUi;
using testing::NewSession;
using testing::NonPositiveDensities;
using testing::PrepareSphereRun;
using testing::TempFolder;
using testing::EmptyTunnel;

TEST(RealSolver, MultiCoreRunAroundASphereCompletesWithDragAndItsHistory) {
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(ZPR_BIN_DIR) / "libzpr-cpu.so"));
  auto owner = NewSession();
  Session& s = *owner;
  TempFolder folder("zpr-real-solver");
  // A stop at 20 ms: the run takes 7 steps and refreshes 4 times.
  PrepareSphereRun(s, folder.path, 0.02f);
  FakeUi ui;
  StartTest(s, ui, DefaultSolverBinding());

  for (const auto& m : ui.messages) EXPECT_NE(m.icon, MsgIcon::Critical) << m.text;
  ASSERT_EQ(s.uiState, UiState::Results) << (ui.messages.empty() ? "" : ui.messages.back().text);
  EXPECT_GE(s.settings.runTime, 0.02f);

  // Four history lines; the free stream pushes the sphere towards -x.
  int history = 0;
  for (std::size_t p = 0; (p = s.logText.find(" s  :  ", p)) != std::string::npos; ++p) ++history;
  EXPECT_EQ(history, 4);
  EXPECT_LT(s.results.forces[0], 0.0);
  EXPECT_GT(fmt::leadingNumber(s.panels.stats[2]), 0.0);
  // Symmetric body: side force and lift stay small beside the drag.
  EXPECT_LT(std::abs(s.results.forces[1]), 0.05 * std::abs(s.results.forces[0]));
  EXPECT_LT(std::abs(s.results.forces[2]), 0.05 * std::abs(s.results.forces[0]));

  // The flow is physical everywhere: positive densities, Mach levels in range.
  EXPECT_EQ(NonPositiveDensities(s), 0u);
  EXPECT_GT(s.results.propertyMax[0], 0.5f);  // the flow speeds up around the sphere
  EXPECT_LT(s.results.propertyMin[0], 0.5f);  // and slows down in front of it

  std::error_code ec;
  EXPECT_GT(std::filesystem::file_size(s.folders.autoSave, ec), 640120467u);
}

TEST(RealSolver, StopWhenSettledEndsASmallSphereBeforeItsStopTimeAsACompletedTest) {
  auto owner = NewSession();
  Session& s = *owner;
  TempFolder folder("zpr-settled");
  // A sphere of radius 4 gu in a 1 km tunnel at Mach 2: two flow passes of its
  // 33 m take about 80 steps of 1.2 ms; a refresh every 2.5 ms.
  PrepareSphereRun(s, folder.path, 0.4f);
  s.model = testing::Sphere({0, 0, 0}, 4, 3);
  EmptyTunnel(s);
  testing::MarkSphereCells(s, {0, 0, 0}, 4);
  s.settings.machNumber = 2;
  s.settings.timeStep = 2.5f;
  s.settle = {true, 1e-2, 5};
  FakeUi ui;
  StartTest(s, ui, DefaultSolverBinding());

  ASSERT_EQ(s.uiState, UiState::Results) << (ui.messages.empty() ? "" : ui.messages.back().text);
  EXPECT_LT(s.settings.runTime, 0.4f);
  EXPECT_GE(double(s.settings.runTime), 2 * FlowPassTime(s));
  const std::size_t settled = s.logText.find("Forces settled at " + fmt::fixed(s.settings.runTime, 4) +
                                             " s (change below 1.000e-2 over 5 refreshes).");
  EXPECT_NE(settled, std::string::npos) << s.logText;
  // Start Test named the tolerance and the two rules before the history.
  const std::size_t rule = s.logText.find("Stop when settled at tolerance 1.000e-2: drag and lift within it over the "
                                          "last 5 refreshes, or the means of the last two windows of 5 refreshes "
                                          "within it and no drift, after two flow passes.");
  EXPECT_LT(rule, s.logText.find("Lift-to-Drag History :")) << s.logText;
  // A completed test: saved with its history, the change on every line but the first.
  EXPECT_TRUE(std::filesystem::exists(s.folders.autoSave));
  EXPECT_NE(s.logText.find(" s  :  " + fmt::fixed(s.history[1].liftToDrag, 4) + "  :  "), std::string::npos);
  EXPECT_LT(*s.history.back().change, 1e-2);
  // The panel shows a positive drag coefficient of the order of a sphere's.
  const double cd = fmt::leadingNumber(s.panels.coefficients[0]);
  EXPECT_GT(cd, 0.3);
  EXPECT_LT(cd, 3.0);
}

}  // namespace
}  // namespace zpr
