// Batch runs in the window, with a scripted Ui and an injected solver entry:
// test files and table rows, the states the window shows, Stop Test; and one
// batch on the real CPU library whose test files load again. (The retries and
// skipped setups of an item are tested on the engine alone, tests/engine/files.)
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/batch.h"
#include "app/files.h"
#include "app/run_commands.h"
#include "core/format.h"
#include "support/run_fixture.h"
#include "support/batch_fixtures.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;
using testing::FakeCpu;
using testing::FakeUi;
using testing::TableRows;

std::vector<std::string> LinesStartingWith(const Session& s, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : testing::logLines(s))
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// A scripted window that also records the state each application of the state
// table showed.
struct StateUi : FakeUi {
  const Session* session = nullptr;
  std::vector<UiState> shown;
  void notify(Notice what) override {
    if (what == Notice::UiState) shown.push_back(ShownUiState(*session));
    FakeUi::notify(what);
  }
};

// A folder with STP and DAT, a session with full-size arrays, and setup files
// of a small sphere whose runs take a handful of solver steps.
struct BatchFixture : ::testing::Test {
  testing::TempFolder folder{"zpr-batch"};
  std::unique_ptr<Session> owner = testing::NewSession();
  Session& s = *owner;
  StateUi ui;

  const FacetModel body = testing::RefinedSphere(15);

  void SetUp() override {
    ui.session = &s;
    FakeCpu::reset();
    s.folders.programFolder = folder.path;
    s.folders.stp = folder.path / "STP";
    s.folders.dat = folder.path / "DAT";
    fs::create_directories(s.folders.stp);
    fs::create_directories(s.folders.dat);
    s.settings.processor = Processor::MultiCore;
  }
  void TearDown() override { FakeCpu::reset(); }

  void WriteSetup(const std::string& name, testing::SetupValues values) {
    testing::WriteSetup(s.folders.stp / name, body, values);
  }
  void Run(std::vector<std::string> names, const SolverBinding& solvers = FakeCpu::binding()) {
    RunBatch(s, ui, BatchPlan{s.folders.stp, std::move(names)}, solvers);
  }
  bool TestFileWritten(const std::string& name) const {
    std::error_code ec;
    return fs::file_size(s.folders.dat / name, ec) == TestFileBytes(body.facetCount());
  }
  // Every box shown so far, for failure messages.
  static std::string Shown(const FakeUi& u) {
    std::string all;
    for (const auto& m : u.messages) all += m.title + ": " + m.text + "\n";
    return all;
  }
};

TEST_F(BatchFixture, ThreeSetupsGiveThreeTestFilesAndATableOfThreeRows) {
  WriteSetup("mach-0.8.stp", {.mach = 0.8f});
  WriteSetup("mach-1.5.stp", {.mach = 1.5f, .grounded = true});
  WriteSetup("mach-2.0.stp", {.mach = 2.0f});
  Run({"mach-0.8.stp", "mach-1.5.stp", "mach-2.0.stp"});

  for (const char* name : {"mach-0.8.tst", "mach-1.5.tst", "mach-2.0.tst"}) EXPECT_TRUE(TestFileWritten(name)) << name;
  const auto rows = TableRows(s.folders.dat / kBatchTableFile);
  ASSERT_EQ(rows.size(), 5u);
  for (int c = 0; c < kBatchColumnCount; ++c) {
    EXPECT_EQ(rows[0][c], kBatchColumns[c].name);
    EXPECT_EQ(rows[1][c], kBatchColumns[c].unit);
  }
  const std::array<std::array<const char*, 3>, 3> expected{{
      {"mach-0.8", "0.800", "N/A"}, {"mach-1.5", "1.500", "-52.083"}, {"mach-2.0", "2.000", "N/A"}}};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(expected[r][0]);
    EXPECT_EQ(rows[2 + r][0], expected[r][0]);
    EXPECT_EQ(rows[2 + r][1], expected[r][1]);
    EXPECT_EQ(rows[2 + r][2], "1.013e5");
    EXPECT_EQ(rows[2 + r][13], expected[r][2]);
    for (int c = 14; c < 20; ++c) EXPECT_TRUE(std::regex_match(rows[2 + r][c], std::regex(R"(-?\d\.\d{3}e-?\d+)")));
  }
  EXPECT_EQ(rows[3][12], "-33.333");  // the grounded sphere's centre, 80 gu below the tunnel centre

  // The log was emptied for the batch; the window ends reset, with the completion message only.
  EXPECT_EQ(s.logText.rfind(std::string(1, kCR) + "Batch started on ", 0), 0u);
  EXPECT_EQ(LinesStartingWith(s, "Batch completed on ").size(), 1u);
  EXPECT_EQ(LinesStartingWith(s, "Reading Setup file : ").size(), 3u);
  EXPECT_EQ(s.uiState, UiState::Empty);
  // Between its runs the window offered only what a running test offers; the
  // final reset shows the empty window again.
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_EQ(ui.shown.back(), UiState::Empty);
  for (std::size_t i = 0; i + 1 < ui.shown.size(); ++i) EXPECT_EQ(ui.shown[i], UiState::Running) << i;
  ASSERT_EQ(ui.messages.size(), 1u) << Shown(ui);
  EXPECT_TRUE(std::regex_match(ui.messages[0].text, std::regex(R"(Batch completed in \d\d:\d\d:\d\d hours\.   )")));
  EXPECT_EQ(ui.messages[0].title, kTitleInfo);
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
}

TEST_F(BatchFixture, StopTestAnsweredNoRunsOnAndAnsweredYesEndsTheBatchInResults) {
  WriteSetup("a.stp", {.mach = 0.8f});
  WriteSetup("b.stp", {.mach = 1.5f});
  WriteSetup("c.stp", {.mach = 2.0f});

  // A flow that changes, so that every refresh has ranges to show.
  FakeCpu::action = [](float* fine) { fine[grid::stateIndex(100, 100, 100)] = 1.0f + 0.01f * FakeCpu::calls; };

  // No: the item runs on and the batch completes.
  bool stopped = false;
  ui.onProcessEvents = [&] {
    if (!stopped && FakeCpu::calls == 2) {
      stopped = true;
      StopTest(s, ui);
    }
  };
  ui.answers = {MsgAnswer::No};
  Run({"a.stp", "b.stp"});
  EXPECT_EQ(ui.messages.front().text, "Do you want to end this batch run?     ");
  EXPECT_EQ(TableRows(s.folders.dat / kBatchTableFile).size(), 4u);
  EXPECT_EQ(s.uiState, UiState::Empty);
  fs::remove(s.folders.dat / "b.tst");

  // Yes, for a Stop Test chosen while the second item is being read (between
  // runs): asked at that item's run, which ends the batch there.
  ui.messages.clear();
  FakeCpu::calls = 0;
  stopped = false;
  int callsAtStop = 0;
  ui.onProcessEvents = [&] {
    if (!stopped && s.logText.find("b.stp") != std::string::npos) {
      stopped = true;
      callsAtStop = FakeCpu::calls;
      StopTest(s, ui);
    }
  };
  ui.answers = {MsgAnswer::Yes};
  Run({"a.stp", "b.stp", "c.stp"});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, kTitleQuery);
  EXPECT_EQ(LinesStartingWith(s, "Batch stopped.").size(), 1u);
  EXPECT_TRUE(LinesStartingWith(s, "Batch completed").empty());
  EXPECT_EQ(s.uiState, UiState::Results);
  EXPECT_EQ(uiStateRow(s.uiState).controls[static_cast<int>(Control::SaveTest)], Switch::Enable);
  EXPECT_TRUE(s.panels.legendVisible);  // the stopped item's results stay on the screen
  EXPECT_EQ(s.settings.machNumber, 1.5f);
  EXPECT_GT(callsAtStop, 0);
  EXPECT_EQ(FakeCpu::calls, callsAtStop + 1);  // a's run, then b's first step
  const auto rows = TableRows(s.folders.dat / kBatchTableFile);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][0], "a");
  EXPECT_FALSE(fs::exists(s.folders.dat / "b.tst"));
}

// An unattended batch: a test file that cannot be written (a folder in its
// place) and a GPU call that returns a CUDA error give their items up with log
// lines; no box but the completion message, which counts them.
TEST_F(BatchFixture, ItemsGivenUpAreLoggedAndCountedWithoutABox) {
  WriteSetup("a.stp", {.mach = 0.8f});
  WriteSetup("b.stp", {.mach = 1.2f});
  WriteSetup("c.stp", {.mach = 1.5f});
  WriteSetup("d.stp", {.mach = 2.0f});
  fs::create_directory(s.folders.dat / "b.tst");
  s.settings.processor = Processor::Gpu;
  testing::FakeGpu::reset();
  testing::FakeGpu::result = [this] { return s.settings.machNumber == 1.5f ? 2 : 0; };
  Run({"a.stp", "b.stp", "c.stp", "d.stp"});
  testing::FakeGpu::reset();

  ASSERT_EQ(ui.messages.size(), 1u) << Shown(ui);
  EXPECT_TRUE(std::regex_match(ui.messages[0].text,
                               std::regex("Batch completed in \\d\\d:\\d\\d:\\d\\d hours\\.   \r\r"
                                          "2 setup files were given up; the log says why\\.   ")))
      << ui.messages[0].text;
  EXPECT_EQ(LinesStartingWith(s, "Test file b.tst could not be written: "),
            std::vector<std::string>{"Test file b.tst could not be written: permission denied or not a file"});
  EXPECT_EQ(LinesStartingWith(s, "The GPU solver ").size(), 1u);
  EXPECT_EQ(LinesStartingWith(s, "Setup file given up : "),
            (std::vector<std::string>{"Setup file given up : b.stp", "Setup file given up : c.stp"}));
  const auto rows = TableRows(s.folders.dat / kBatchTableFile);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2][0], "a");
  EXPECT_EQ(rows[3][0], "d");
  EXPECT_TRUE(TestFileWritten("d.tst"));
  EXPECT_FALSE(fs::exists(s.folders.dat / "c.tst"));
}

TEST_F(BatchFixture, RealCpuLibraryRunsTwoSetupsWhoseTestFilesLoadAgain) {
  ASSERT_TRUE(fs::exists(fs::path(ZPR_BIN_DIR) / "libzpr-cpu.so"));
  // 1 km spheres: one solver step is a few ms, so 6 ms take two or three steps.
  const FacetModel sphere = testing::RefinedSphere(20);
  for (const auto& [name, mach] : {std::pair{"slow.stp", 0.5f}, std::pair{"fast.stp", 1.5f}})
    testing::WriteSetup(s.folders.stp / name, sphere,
                        {.mach = mach, .diameter = 1000, .timeStep = 5, .stopTime = 0.006f});
  s.folders.tst = s.folders.dat;
  Run({"fast.stp", "slow.stp"}, DefaultSolverBinding());

  ASSERT_EQ(ui.messages.size(), 1u) << Shown(ui);
  EXPECT_EQ(ui.messages[0].title, kTitleInfo);
  EXPECT_EQ(s.uiState, UiState::Empty);
  const auto rows = TableRows(s.folders.dat / kBatchTableFile);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2][0], "fast");
  EXPECT_EQ(rows[3][0], "slow");
  EXPECT_EQ(rows[2][14].front(), '-');  // drag: the stream pushes the sphere towards -x

  for (const char* name : {"fast.tst", "slow.tst"}) {
    SCOPED_TRACE(name);
    FakeUi loader;
    loader.openFiles = {(s.folders.dat / name).string()};
    CmdLoadTest(s, loader);
    EXPECT_TRUE(loader.messages.empty()) << Shown(loader);
    EXPECT_EQ(s.uiState, UiState::Results);
    EXPECT_GE(s.settings.runTime, 0.006f);
    EXPECT_TRUE(s.panels.statsVisible);
    EXPECT_LT(s.results.forces[0], 0.0);
  }
}

}  // namespace
}  // namespace zpr
