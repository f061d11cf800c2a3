// The run loops with a scripted window and injected solver entry points: how a
// test completes, stops, continues, fails and saves itself.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "app/app.h"
#include "app/control_rules.h"
#include "core/format.h"
#include "run/run.h"
#include "support/run_fixture.h"

namespace zpr {
namespace {

using testing::Cube;
using testing::EmptyTunnel;
using testing::FakeUi;
using testing::NewSession;
using testing::TempFolder;

// Solver entries the loops call through plain function pointers, so their
// record lives here.
struct FakeSolver {
  static inline std::atomic<int> calls = 0;  // counted once a call has done its work
  static inline std::vector<int> steps;
  static inline std::vector<std::thread::id> threads;
  static inline std::function<void(int call, float* fine)> action;
  static inline int gpuResult = 0;  // what GP3 returns: 0 or a CUDA error code

  static void reset() {
    calls = 0;
    gpuResult = 0;
    steps.clear();
    threads.clear();
    action = nullptr;
  }
  static void record(int n, float* fine) {
    steps.push_back(n);
    threads.push_back(std::this_thread::get_id());
    if (action) action(calls + 1, fine);
    ++calls;
  }
  // Changes one density, so that every refresh finds property ranges.
  static void disturb(int call, float* fine) { fine[grid::stateIndex(100, 100, 100)] = 1.0f + 0.01f * call; }
  static int Cpu(float*, float* fine, float*, float*, float*, float*, float, float, int n, int) {
    record(n, fine);
    return 0;
  }
  static int Gpu(float*, float* fine, float*, float, float, int n, int) {
    record(n, fine);
    return gpuResult;
  }
};

struct Binding {
  std::vector<std::string> requested;
  SolverBinding solvers() {
    SolverBinding b;
    b.cpu = [this](const std::string& name) {
      requested.push_back(name);
      return &FakeSolver::Cpu;
    };
    b.gpu = [this](const std::string& name) {
      requested.push_back(name);
      return &FakeSolver::Gpu;
    };
    return b;
  }
};

int HistoryLines(const Session& s) {
  static const std::regex history(R"(\d+\.\d{4} s  :  -?\d+\.\d{4})");
  int n = 0;
  for (const auto& l : testing::logLines(s))
    if (std::regex_match(l, history)) ++n;
  return n;
}

const FakeUi::Message* FindMessage(const FakeUi& ui, const std::string& prefix) {
  for (const auto& m : ui.messages)
    if (m.text.rfind(prefix, 0) == 0) return &m;
  return nullptr;
}

// A meshed empty tunnel with a body in the model, ready for Start Test. With a
// 100 m body one solver step is 0.42 ms of simulated time, so a refresh interval
// of 5 ms takes 12 steps.
struct RunFixture : ::testing::Test {
  std::unique_ptr<Session> owner = NewSession();
  Session& s = *owner;
  FakeUi ui;
  Binding binding;
  TempFolder folder{"zpr-run-loop"};

  void SetUp() override {
    FakeSolver::reset();
    FakeSolver::action = FakeSolver::disturb;
    EmptyTunnel(s);
    s.model = Cube({0, 0, 0}, 20);
    s.modelValues.modelDiameter = 100;
    s.settings.processor = Processor::MultiCore;
    s.settings.timeStep = 5;
    s.settings.stopTime = 0.012f;
    s.folders.tst = folder.path / "TST";
    std::filesystem::create_directories(s.folders.tst);
    s.folders.autoSave = s.folders.tst / "AutoSave.tst";
    s.uiState = UiState::Meshed;
    ui.answers.clear();
  }

  void start() { StartTest(s, ui, binding.solvers()); }
};

TEST_F(RunFixture, CompletedTestIsSavedAutomaticallyAndReported) {
  start();

  EXPECT_EQ(binding.requested, std::vector<std::string>{"HT3"});
  EXPECT_EQ(s.uiState, UiState::Results);
  // One solver step per call until the stop time is reached.
  const float stepTime = ComputeTimeStep(s).solverTimeStep;
  EXPECT_EQ(FakeSolver::calls, 29);
  EXPECT_GE(s.settings.runTime, s.settings.stopTime);
  EXPECT_NEAR(s.settings.runTime, 29 * stepTime, 1e-6);
  for (int n : FakeSolver::steps) EXPECT_EQ(n, 1);

  // The log: history header, one line per refresh interval, the closing lines.
  const auto lines = testing::logLines(s);
  EXPECT_TRUE(testing::logHas(s, "Lift-to-Drag History :"));
  EXPECT_EQ(HistoryLines(s), 2);
  EXPECT_TRUE(testing::logHas(s, "Dynamic Pressure (Pa) : 2837"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Top & Front Area include any hidden surface.");

  // The clock window counted from zero and closed.
  ASSERT_GE(ui.clockEvents.size(), 3u);
  EXPECT_EQ(ui.clockEvents.front(), "open");
  EXPECT_EQ(ui.clockEvents[1], "update 0-00:00:00 0.000000");
  EXPECT_EQ(ui.clockEvents.back(), "close");

  // Saved and reported.
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(s.folders.autoSave, ec), 640120467u + 76u * s.model.facets.size());
  const FakeUi::Message* done = FindMessage(ui, "Test completed in ");
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(std::regex_match(done->text, std::regex(R"(Test completed in \d\d:\d\d:\d\d hours\.   )")));
  EXPECT_EQ(done->title, kTitle);
  EXPECT_EQ(done->icon, MsgIcon::Information);
  EXPECT_TRUE(done->beep);
  EXPECT_FALSE(ui.busy);
  EXPECT_TRUE(s.panels.legendVisible);
}

// The log names the order before the history; the second order runs its own entry.
TEST_F(RunFixture, StartTestLogsTheOrderAndRunsTheEntryOfIt) {
  s.settings.scheme.order = 2;
  start();
  EXPECT_EQ(binding.requested, std::vector<std::string>{"HT3O2"});
  EXPECT_EQ(s.uiState, UiState::Results);
  const auto lines = testing::logLines(s);
  const auto order = std::find(lines.begin(), lines.end(), "Order of Accuracy : Second, solver step x 0.800");
  ASSERT_NE(order, lines.end());
  ASSERT_NE(order + 1, lines.end());
  EXPECT_EQ(*(order + 1), "Lift-to-Drag History :");
}

// Stop Test shows the results at once while the last solver call still writes
// the arrays: display controls moved then ask for no list that reads the flow
// until the call has returned.
TEST_F(RunFixture, DisplayControlsMovedDuringTheLastCallAfterStopRebuildOnlyAfterItReturns) {
  std::atomic<bool> blocked = false, released = false;
  FakeSolver::action = [&](int call, float* fine) {
    FakeSolver::disturb(call, fine);
    if (call != 3) return;
    blocked = true;
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const auto readsFlow = [](Notice n) {
    return n == Notice::ModelList || n == Notice::CutPlaneList || n == Notice::ParticleList || n == Notice::Legend;
  };
  std::size_t atRelease = 0;
  const std::vector<float> facetColours = [&] {
    std::vector<float> v;
    for (const Vector3f& c : s.model.facetColors) v.insert(v.end(), {c.x, c.y, c.z});
    return v;
  }();
  bool coloursKept = false;
  ui.onProcessEvents = [&] {
    if (!blocked || released) return;  // call 3 is in flight
    StopTest(s, ui);
    const std::size_t before = ui.notices.size();
    view::TransparencyChanged(s, ui, 40);
    view::StreamClicked(s, ui, true);
    view::PropertyChosen(s, ui, 2);  // the legend colours the facets from the arrays
    view::BackClicked(s, ui, true);
    view::CutBarChanged(s, ui, 60);
    for (std::size_t i = before; i < ui.notices.size(); ++i)
      EXPECT_FALSE(readsFlow(ui.notices[i])) << "notice " << int(ui.notices[i]) << " while the call runs";
    std::vector<float> now;
    for (const Vector3f& c : s.model.facetColors) now.insert(now.end(), {c.x, c.y, c.z});
    coloursKept = now == facetColours;
    atRelease = ui.notices.size();
    released = true;
  };
  start();

  ASSERT_TRUE(released);
  EXPECT_TRUE(coloursKept);
  EXPECT_EQ(FakeSolver::calls, 3);
  EXPECT_EQ(s.uiState, UiState::Results);
  EXPECT_FALSE(s.run.flowRebuildDeferred);
  EXPECT_FALSE(s.run.solverCallInFlight);
  // After the return the lists follow the moved controls.
  const std::vector<Notice> after(ui.notices.begin() + std::ptrdiff_t(atRelease), ui.notices.end());
  for (Notice n : {Notice::ModelList, Notice::CutPlaneList, Notice::ParticleList})
    EXPECT_NE(std::find(after.begin(), after.end(), n), after.end()) << int(n);
  EXPECT_EQ(s.display.shownProperty, 2);
  EXPECT_TRUE(s.display.showParticles);
}

TEST_F(RunFixture, StoppedTestContinuesFromItsRunTime) {
  bool stopClicked = false;
  ui.onProcessEvents = [&] {
    if (FakeSolver::calls == 7 && !stopClicked) {
      stopClicked = true;
      StopTest(s, ui);
    }
  };
  start();

  EXPECT_EQ(s.uiState, UiState::Results);
  EXPECT_EQ(FakeSolver::calls, 7);
  const float stopped = s.settings.runTime;
  EXPECT_NEAR(stopped, 7 * ComputeTimeStep(s).solverTimeStep, 1e-7);
  EXPECT_EQ(ui.clockEvents.back(), "close");
  EXPECT_GE(ui.beeps, 1);
  EXPECT_TRUE(s.panels.legendVisible);  // the stop refreshed the results
  EXPECT_EQ(FindMessage(ui, "Test completed"), nullptr);
  EXPECT_EQ(HistoryLines(s), 0);

  // Start Test again: the flow is not initialised again and the run goes on.
  ui.onProcessEvents = nullptr;
  ui.clockEvents.clear();
  s.arrays.fineState[grid::stateIndex(200, 200, 200)] = 1.5f;
  start();
  EXPECT_EQ(s.arrays.fineState[grid::stateIndex(200, 200, 200)], 1.5f);
  ASSERT_GE(ui.clockEvents.size(), 2u);
  EXPECT_EQ(ui.clockEvents[1], "update 0-00:00:00 " + fmt::fixed(stopped, 6));
  EXPECT_EQ(FakeSolver::calls, 29);  // as many steps as an uninterrupted run
  EXPECT_EQ(s.uiState, UiState::Results);
  EXPECT_NE(FindMessage(ui, "Test completed in "), nullptr);
}

TEST_F(RunFixture, AStopRequestNoRunTookDoesNotStopTheNextTest) {
  s.run.stopRequested = true;  // a Stop Test chosen after the last check of an earlier run
  start();
  EXPECT_EQ(FakeSolver::calls, 29);
  EXPECT_FALSE(s.run.stopRequested);
  EXPECT_NE(FindMessage(ui, "Test completed in "), nullptr);
}

TEST_F(RunFixture, NaNAtTheProbeShowsTheUnstableMessageAndClearsEverything) {
  const auto testThread = std::this_thread::get_id();
  FakeSolver::action = [](int call, float* fine) {
    if (call == 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (call == 3) fine[grid::stateIndex(1, 125, 125)] = NAN;
  };
  int eventsDuringFirstCall = 0;
  ui.onProcessEvents = [&] {
    if (FakeSolver::calls == 0) ++eventsDuringFirstCall;
  };
  start();

  // The solver ran on a worker while the window kept processing events.
  EXPECT_GE(eventsDuringFirstCall, 3);
  ASSERT_EQ(FakeSolver::threads.size(), 3u);
  for (auto id : FakeSolver::threads) EXPECT_NE(id, testThread);

  const FakeUi::Message* m = FindMessage(ui, "The current computation");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text,
            "The current computation produced unstable results!          \r\r"
            "Reload the setup file, if saved, increase Stability on \r"
            "the Run menu, and then restart the test. If the issue \r"
            "persists, please inspect your STL model for errors. \r\r"
            "The program will now be reset. \r");
  EXPECT_EQ(m->title, kTitleError);
  EXPECT_EQ(m->icon, MsgIcon::Critical);
  EXPECT_TRUE(m->beep);

  EXPECT_EQ(s.uiState, UiState::Empty);
  EXPECT_EQ(s.settings.runTime, 0.0f);
  EXPECT_FALSE(s.run.flowInitialised);
  EXPECT_EQ(s.model.facetCount(), 0);
  EXPECT_EQ(s.modelValues.modelDiameter, 1.0f);
  EXPECT_EQ(s.camera.zoom, 0.01f);
  EXPECT_FALSE(s.panels.legendVisible);
  EXPECT_EQ(ui.clockEvents.back(), "close");
  EXPECT_FALSE(ui.busy);
  EXPECT_EQ(testing::logLines(s).back(), "Top & Front Area include any hidden surface.");
}

TEST_F(RunFixture, FailedAutomaticSaveKeepsTheFinishedTest) {
  // The TST "folder" is a file: the save cannot be written.
  std::filesystem::remove_all(s.folders.tst);
  std::ofstream(s.folders.tst) << "not a folder";
  // A stop time inside the first refresh interval: only the completion refresh runs.
  s.settings.stopTime = 0.004f;
  start();

  const FakeUi::Message* error = FindMessage(ui, "Unable to save Test file.");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->title.rfind(" Ventaris Error #", 0), 0u);
  EXPECT_TRUE(testing::logHas(s, "Unable to save Test file."));
  EXPECT_NE(FindMessage(ui, "Test completed in "), nullptr);

  EXPECT_EQ(s.uiState, UiState::Results);
  EXPECT_TRUE(s.run.flowInitialised);
  EXPECT_GE(s.settings.runTime, 0.004f);
  EXPECT_EQ(s.model.facetCount(), 12);
  EXPECT_EQ(HistoryLines(s), 0);
  EXPECT_TRUE(s.panels.legendVisible);  // the completion refresh still ran
}

TEST_F(RunFixture, GpuWarningIsShownOnceAndCancelLeavesTheTestUnstarted) {
  s.settings.processor = Processor::Gpu;
  s.modelValues.modelDiameter = 1;
  s.settings.timeStep = 30;
  s.settings.stopTime = 0.06f;  // close to the convergence estimate: no stop-time message
  ui.answers = {MsgAnswer::Cancel};
  start();

  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Please verify that you have configured your system for extended \r"
            "GPU computations as outlined in the guide on the Help menu. \r");
  EXPECT_EQ(ui.messages[0].title, kTitleWarning);
  EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
  EXPECT_TRUE(ui.messages[0].beep);
  EXPECT_EQ(s.uiState, UiState::Meshed);
  EXPECT_EQ(s.settings.runTime, 0.0f);
  EXPECT_TRUE(s.run.flowInitialised);
  EXPECT_EQ(FakeSolver::calls, 0);

  // The second start runs without the warning; each call reaches the next refresh.
  ui.messages.clear();
  start();
  EXPECT_EQ(FindMessage(ui, "Please verify"), nullptr);
  const float stepTime = ComputeTimeStep(s).solverTimeStep;
  ASSERT_EQ(FakeSolver::calls, 2);
  EXPECT_EQ(FakeSolver::steps[0], GpuSteps(0.03f, 0.0f, stepTime));
  EXPECT_GE(FakeSolver::steps[0] * stepTime, 0.03f);
  EXPECT_GE(s.settings.runTime, 0.06f);
  EXPECT_EQ(HistoryLines(s), 2);
  EXPECT_TRUE(ui.clockEvents.empty());  // no clock window on the GPU
  EXPECT_EQ(s.uiState, UiState::Results);
  EXPECT_NE(FindMessage(ui, "Test completed in "), nullptr);
}

TEST_F(RunFixture, SolverLibraryThatCannotBeBoundEndsTheTestWithTheErrorReport) {
  SolverBinding failing;
  failing.cpu = [](const std::string&) -> CpuEntry {
    throw RunError(53, "libzpr-cpu.so: cannot open shared object file: No such file or directory");
  };
  StartTest(s, ui, failing);

  const FakeUi::Message* m = FindMessage(ui, "The following error");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text,
            "The following error has occured in your application:          \r\r"
            "libzpr-cpu.so: cannot open shared object file: No such file or directory: Error #53\r\r"
            "If you cannot resolve this problem, zip and email the STL \r"
            "model to support@ventaris.example.org with all the tunnel settings. \r"
            "Also include the error number and message in your email. \r\r"
            "The program will now be reset. \r");
  EXPECT_EQ(m->title, kTitleError);
  EXPECT_TRUE(m->beep);
  EXPECT_EQ(s.uiState, UiState::Empty);
  EXPECT_EQ(s.model.facetCount(), 0);
}

TEST_F(RunFixture, GpuCallReturningAnErrorEndsTheTestWithItsCodeAndSavesNothing) {
  s.settings.processor = Processor::Gpu;
  s.modelValues.modelDiameter = 1;
  s.settings.timeStep = 30;
  s.settings.stopTime = 0.06f;
  s.run.gpuWarningShown = true;
  FakeSolver::gpuResult = 2;  // cudaErrorMemoryAllocation: the card lacks the memory
  start();

  EXPECT_EQ(FakeSolver::calls, 1);
  const std::string line = "The GPU solver could not allocate its memory (Error #2)";
  EXPECT_TRUE(testing::logHas(s, line)) << s.logText;
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("The GPU solver could not allocate its memory: Error #2"), std::string::npos)
      << ui.messages[0].text;
  EXPECT_EQ(ui.messages[0].title, kTitleError);
  EXPECT_FALSE(std::filesystem::exists(s.folders.autoSave));
  EXPECT_EQ(HistoryLines(s), 0);
  EXPECT_EQ(s.uiState, UiState::Empty);
  EXPECT_EQ(s.settings.runTime, 0.0f);
}

TEST_F(RunFixture, BatchModeMarksInstabilityAndAsksBeforeStopping) {
  // Unstable: marked for the driver, no message, no reset, no clock.
  s.uiState = UiState::Running;
  InitFlow(s);
  FakeSolver::action = [](int call, float* fine) {
    if (call == 2) fine[grid::stateIndex(1, 125, 125)] = NAN;
  };
  RunBatchTest(s, ui, binding.solvers());
  EXPECT_TRUE(s.run.batchUnstable);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.clockEvents.empty());
  EXPECT_EQ(s.uiState, UiState::Running);
  EXPECT_EQ(s.model.facetCount(), 12);

  // Stop Test asks; No runs on, Yes ends the batch in Results.
  FakeSolver::reset();
  FakeSolver::action = FakeSolver::disturb;
  s.run.batchUnstable = false;
  s.run.flowInitialised = false;
  s.settings.runTime = 0;
  InitFlow(s);
  std::set<int> stopAfter = {3, 5};
  ui.onProcessEvents = [&] {
    if (stopAfter.erase(FakeSolver::calls) == 1) StopTest(s, ui);
  };
  ui.answers = {MsgAnswer::No, MsgAnswer::Yes};
  RunBatchTest(s, ui, binding.solvers());
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text, "Do you want to end this batch run?     ");
  EXPECT_EQ(ui.messages[0].title, kTitleQuery);
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::Question);
  EXPECT_EQ(FakeSolver::calls, 5);
  EXPECT_TRUE(testing::logHas(s, "Batch stopped."));
  EXPECT_EQ(s.uiState, UiState::Results);
  EXPECT_TRUE(s.panels.legendVisible);
  EXPECT_TRUE(ui.clockEvents.empty());
}

TEST(SolverBinding, LoadsTheCpuLibraryBesideTheProgramAndNamesWhatIsMissing) {
  const SolverBinding b = DefaultSolverBinding();
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(ZPR_BIN_DIR) / "libzpr-cpu.so"));
  EXPECT_NE(b.cpu("ST3"), nullptr);
  EXPECT_NE(b.cpu("HT3"), nullptr);
  try {
    b.cpu("NoSuchEntry");
    ADD_FAILURE() << "no error raised";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number, 453);
    EXPECT_EQ(std::string(e.what()).rfind("libzpr-cpu.so: NoSuchEntry: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace zpr
