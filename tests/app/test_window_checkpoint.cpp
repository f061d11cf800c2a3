// The window's checkpoints: a test on the real CPU library writes them into
// TST as it runs; one taken as a crash would leave it, loaded with Load Test
// and finished with Start Test, ends where the test that went through ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/files.h"
#include "app/run_commands.h"
#include "files/setup_format.h"
#include "mesh/mesh.h"
#include "support/run_fixture.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

TEST(WindowCheckpoint, ACheckpointLoadedAndContinuedEndsWithTheForcesAndFileOfTheWholeTest) {
  ASSERT_TRUE(fs::exists(fs::path(ZPR_BIN_DIR) / "libzpr-cpu.so"));
  testing::TempFolder folder("zpr-window-checkpoint");
  const fs::path crashed = folder.path / "crashed.tst";

  // The whole test, 7 steps and 4 refreshes, a checkpoint at each refresh it
  // goes on from; the first one is kept as a crash would have left it.
  auto whole = testing::NewSession();
  Session& a = *whole;
  testing::PrepareSphereRun(a, folder.path / "a", 0.02f);
  buildMesh(a);  // as Load Test meshes the loaded model
  fs::create_directories(a.folders.tst);
  a.checkpoints.every = 1e-6;
  testing::FakeUi ui;
  ui.onProcessEvents = [&] {
    std::error_code ec;
    if (!fs::exists(crashed)) fs::copy_file(CheckpointFile(a), crashed, ec);
  };
  StartTest(a, ui, DefaultSolverBinding());
  ASSERT_EQ(a.uiState, UiState::Results) << (ui.messages.empty() ? "" : ui.messages.back().text);
  ASSERT_TRUE(fs::exists(crashed));
  EXPECT_NE(a.logText.find("Checkpoint at run time "), std::string::npos);
  EXPECT_FALSE(fs::exists(CheckpointFile(a))) << "the finished test is AutoSave.tst";

  // File > Load Test of the checkpoint, then Start Test.
  auto loaded = testing::NewSession();
  Session& b = *loaded;
  b.folders.tst = folder.path / "b";
  b.folders.autoSave = b.folders.tst / "AutoSave.tst";
  fs::create_directories(b.folders.tst);
  b.settings.processor = Processor::MultiCore;
  testing::FakeUi loadUi;
  loadUi.openFiles.push_back(crashed.string());
  CmdLoadTest(b, loadUi);
  ASSERT_EQ(b.uiState, UiState::Results);
  EXPECT_LT(b.settings.runTime, a.settings.runTime);
  EXPECT_EQ(b.history.size(), 1u) << "the checkpoint's own history";
  StartTest(b, loadUi, DefaultSolverBinding());
  ASSERT_EQ(b.uiState, UiState::Results) << (loadUi.messages.empty() ? "" : loadUi.messages.back().text);

  EXPECT_EQ(b.settings.runTime, a.settings.runTime);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(b.results.forces[k]), std::bit_cast<std::uint64_t>(a.results.forces[k]));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(b.results.moments[k]), std::bit_cast<std::uint64_t>(a.results.moments[k]));
  }
  EXPECT_EQ(b.history, a.history);
  std::ifstream saved(a.folders.autoSave, std::ios::binary), continued(b.folders.autoSave, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(saved), {}, std::istreambuf_iterator<char>(continued), {}));
}

}  // namespace
}  // namespace zpr
