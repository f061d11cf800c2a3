// The run loop as the engine offers it: a fake stepper and a recording observer,
// with no Ui port at all (this program links the engine library alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/grid.h"
#include "core/session.h"
#include "run/run.h"
#include "run/run_loop.h"
#include "support/batch_fixtures.h"

namespace zpr {
namespace {

// Everything the loop tells and asks, in order.
struct RecordingObserver : RunObserver {
  std::vector<std::string> events;
  std::vector<int> failures;
  int stopAtAsk = 0;  // answer Yes to the n-th question (0: never)
  int asks = 0;

  void started() override { events.push_back("started"); }
  void beforeCall() override { events.push_back("call"); }
  void refreshStarting() override { events.push_back("refresh"); }
  void refreshed(bool complete, bool final) override {
    events.push_back(std::string("refreshed") + (complete ? "" : " incomplete") + (final ? " final" : ""));
  }
  void historyLine(const std::string& line) override { events.push_back("history " + line); }
  bool stopRequested() override {
    events.push_back("ask");
    return ++asks == stopAtAsk;
  }
  void callsEnded() override { events.push_back("calls ended"); }
  void finished(RunOutcome o) override {
    events.push_back(o == RunOutcome::Completed ? "completed" : "stopped");
  }
  void failed(const Failure& f) override {
    events.push_back("failed");
    failures.push_back(f.number);
  }
};

// A meshed empty tunnel (every fine cell a flow cell) at free stream.
struct EngineRun : ::testing::Test {
  std::unique_ptr<Session> owner = std::make_unique<Session>();
  Session& s = *owner;
  std::vector<int> steps;

  void SetUp() override {
    s.arrays.allocate();
    float* g = s.arrays.cellGeometry.get();
    for (std::size_t i = 0; i < grid::kCellCount; ++i) {
      g[i * 4] = grid::kFlowFlag;
      g[i * 4 + 1] = g[i * 4 + 2] = g[i * 4 + 3] = 0;
    }
    InitFlow(s);
  }

  // Records each call's step count and moves one density, so that every refresh
  // finds a range for each property.
  Stepper stepper(bool nanAtProbe = false) {
    return [this, nanAtProbe](FlowArrays& a, float, float, int n, int) {
      steps.push_back(n);
      a.fineState[grid::stateIndex(100, 100, 100)] = 1.0f + 0.01f * float(steps.size());
      if (nanAtProbe && steps.size() == 2) a.fineState[grid::stateIndex(1, 125, 125)] = NAN;
    };
  }

  // Times in powers of two, so the run-time sums are exact.
  static RunPlan plan(Pace pace) {
    RunPlan p;
    p.pace = pace;
    p.dt = 0.25f;
    p.solverTimeStep = 1.0f / 1024;
    p.displayInterval = 2.0f / 1024;
    p.nextRefresh = 2.0f / 1024;
    p.stopTime = 5.0f / 1024;
    return p;
  }
};

TEST_F(EngineRun, SingleStepsRefreshOnScheduleAndOnceMoreAtTheEnd) {
  RecordingObserver observer;
  EXPECT_EQ(runTest(s, plan(Pace::OneStep), stepper(), observer), RunOutcome::Completed);
  const std::vector<std::string> expected = {
      "started",   "call",        "ask",       "call",
      "refresh",   "refreshed",   "history 0.0020 s  :  0.0000", "ask",
      "call",      "ask",         "call",      "refresh",
      "refreshed", "history 0.0039 s  :  0.0000", "ask",  "call",
      "ask",       "calls ended", "refresh",   "refreshed final",
      "completed"};
  EXPECT_EQ(observer.events, expected);
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(s.settings.runTime, 5.0f / 1024);
  EXPECT_EQ(s.run.solverTimeStep, 1.0f / 1024);
  EXPECT_TRUE(observer.failures.empty());
}

TEST_F(EngineRun, CallsToTheNextRefreshRefreshAfterEachAndStopWithoutAnotherRefresh) {
  RecordingObserver observer;
  observer.stopAtAsk = 2;
  EXPECT_EQ(runTest(s, plan(Pace::ToRefresh), stepper(), observer), RunOutcome::Stopped);
  const std::vector<std::string> expected = {
      "started", "call", "refresh", "refreshed", "history 0.0029 s  :  0.0000", "ask",
      "call",    "refresh", "refreshed", "history 0.0049 s  :  0.0000", "ask", "stopped"};
  EXPECT_EQ(observer.events, expected);
  // floor((next refresh - run time) / step) + 1 steps per call: 3 to pass 2/1024, then 2 more.
  EXPECT_EQ(steps, (std::vector<int>{3, 2}));
  EXPECT_EQ(s.settings.runTime, 5.0f / 1024);
}

TEST_F(EngineRun, NanAtTheProbeEndsTheRunAsUnstable) {
  RecordingObserver observer;
  EXPECT_EQ(runTest(s, plan(Pace::OneStep), stepper(true), observer), RunOutcome::Failed);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"started", "call", "ask", "call", "failed"}));
  EXPECT_EQ(observer.failures, std::vector<int>{err::kUnstable});
}

// A stepper failure: the default observer ends the run; one that goes on sees
// the failure reported and the loop carries on to the stop time.
TEST_F(EngineRun, AFailingCallEndsTheRunUnlessTheObserverGoesOn) {
  const Stepper failing = [](FlowArrays&, float, float, int, int) { throw RunError(err::kDeviceIo, "device"); };
  RecordingObserver ends;
  EXPECT_EQ(runTest(s, plan(Pace::OneStep), failing, ends), RunOutcome::Failed);
  EXPECT_EQ(ends.failures, std::vector<int>{err::kDeviceIo});

  struct GoesOn : RecordingObserver {
    std::vector<int> reported;
    bool continueAfter(const Failure& f) override {
      reported.push_back(f.number);
      return true;
    }
  } goesOn;
  s.settings.runTime = 0;
  EXPECT_EQ(runTest(s, plan(Pace::ToRefresh), failing, goesOn), RunOutcome::Completed);
  EXPECT_EQ(goesOn.reported, (std::vector<int>{err::kDeviceIo, err::kDeviceIo}));
  EXPECT_TRUE(goesOn.failures.empty());
}

// GP3 returns a CUDA error code. Whatever the observer's policy, the run ends
// there with the library's number, before any refresh; a code that equals the
// unstable number is not taken for instability.
TEST_F(EngineRun, AGpuCallThatReturnsAnErrorEndsTheRunWithItsCode) {
  struct GoesOn : RecordingObserver {
    bool continueAfter(const Failure&) override {
      events.push_back("went on");
      return true;
    }
    std::vector<Failure> seen;
    void failed(const Failure& f) override {
      RecordingObserver::failed(f);
      seen.push_back(f);
    }
  };
  for (int code : {2, err::kUnstable}) {
    SCOPED_TRACE(code);
    testing::FakeGpu::reset();
    testing::FakeGpu::result = [code] { return code; };
    s.settings.runTime = 0;
    GoesOn observer;
    EXPECT_EQ(runTest(s, plan(Pace::ToRefresh), gpuStepper(&testing::FakeGpu::Entry), observer), RunOutcome::Failed);
    EXPECT_EQ(testing::FakeGpu::calls, 1);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"started", "call", "failed"}));
    ASSERT_EQ(observer.seen.size(), 1u);
    EXPECT_EQ(observer.seen[0].number, code);
    EXPECT_TRUE(observer.seen[0].solverFault);
    EXPECT_FALSE(observer.seen[0].unstable());
    EXPECT_NE(observer.seen[0].description.find("GPU solver"), std::string::npos);
    EXPECT_EQ(s.settings.runTime, 0.0f);
  }
  testing::FakeGpu::reset();
}

// Every processor binds the entry of the session's order, and a binding that
// cannot give it fails the run before any call.
TEST_F(EngineRun, EachProcessorBindsTheEntryOfTheOrderChosen) {
  struct Row {
    Processor processor;
    int order;
    const char* entry;
  };
  const Row rows[] = {{Processor::SingleCore, 1, "ST3"}, {Processor::MultiCore, 1, "HT3"}, {Processor::Gpu, 1, "GP3"},
                      {Processor::SingleCore, 2, "ST3O2"}, {Processor::MultiCore, 2, "HT3O2"},
                      {Processor::Gpu, 2, "GP3O2"}};
  for (const Row& r : rows) {
    std::vector<std::string> asked;
    SolverBinding binding;
    binding.cpu = [&asked](const std::string& name) -> CpuEntry {
      asked.push_back(name);
      throw RunError(err::kEntryPointNotFound, name);
    };
    binding.gpu = [&asked](const std::string& name) -> GpuEntry {
      asked.push_back(name);
      throw RunError(err::kEntryPointNotFound, name);
    };
    s.settings.processor = r.processor;
    s.settings.scheme.order = r.order;
    RecordingObserver observer;
    EXPECT_EQ(runOnProcessor(s, binding, observer), RunOutcome::Failed) << r.entry;
    EXPECT_EQ(asked, std::vector<std::string>{r.entry});
    EXPECT_EQ(observer.events, std::vector<std::string>{"failed"}) << r.entry;
    EXPECT_EQ(observer.failures, std::vector<int>{err::kEntryPointNotFound}) << r.entry;
  }
  // The order's step factor is the one rule of the solver step for every runner.
  s.settings.scheme.order = 1;
  const TimeStepQuantities first = ComputeTimeStep(s);
  s.settings.scheme.order = 2;
  EXPECT_EQ(ComputeTimeStep(s).dt, first.dt * kSecondOrderStepFactor);
}

}  // namespace
}  // namespace zpr

namespace zpr {
namespace {

// A steady entry that records its calls and reports residuals halving every cycle.
struct FakeSteady {
  static inline std::vector<std::array<int, 3>> calls;  // cycles, ground, order
  static inline int result = 0;
  static inline int cycle = 0;
  static int entry(float*, float*, float*, float*, float*, float*, float, int cycles, int ground, int order, float,
                   float* residuals) {
    calls.push_back({cycles, ground, order});
    if (result != 0) return result;
    for (int c = 0; c < cycles; ++c, ++cycle)
      for (int k = 0; k < kResidualFigures; ++k) residuals[c * kResidualFigures + k] = float(k + 1) * std::ldexp(1.0f, -cycle);
    return 0;
  }
};

// A steady test binds the steady entry of its processor, runs the cycles to each
// refresh in one call at its order, and keeps each refresh's residuals relative
// to its first cycle's; a library that does not run the order fails the run.
TEST_F(EngineRun, ASteadyTestRunsItsCyclesToEachRefreshAndKeepsTheResiduals) {
  s.modelValues.modelDiameter = 1.0f;
  s.settings.machNumber = 2.0f;
  s.settings.scheme = {2, 1};
  const float cycle = ComputeTimeStep(s).solverTimeStep;
  s.settings.stopTime = 15 * cycle;
  std::vector<std::string> asked;
  SolverBinding binding;
  binding.steady = [&asked](const std::string& name) -> SteadyEntry {
    asked.push_back(name);
    return &FakeSteady::entry;
  };
  FakeSteady::calls.clear();
  FakeSteady::cycle = 0;
  RecordingObserver observer;
  EXPECT_EQ(runOnProcessor(s, binding, observer), RunOutcome::Completed);
  EXPECT_EQ(asked, std::vector<std::string>{"HS3"});
  constexpr int kRefresh = kSteadyRefreshCycles;
  static_assert(10 % kRefresh == 0 && 15 % kRefresh == 0);
  constexpr std::size_t kRefreshes = 15 / kRefresh;
  EXPECT_EQ(FakeSteady::calls, (std::vector<std::array<int, 3>>(kRefreshes, {kRefresh, 0, 2})));
  ASSERT_EQ(s.history.size(), kRefreshes);
  for (std::size_t k = 0; k < kRefreshes; ++k) {
    ASSERT_TRUE(s.history[k].residual) << k;
    // The last cycle of call k is cycle K (k + 1) - 1: 2^-(K (k + 1) - 1) of the first's, each figure.
    for (int f = 0; f < kResidualFigures; ++f)
      EXPECT_EQ((*s.history[k].residual)[f], std::ldexp(1.0f, -int(kRefresh * (k + 1) - 1)));
  }
  EXPECT_EQ(SteadyCycles(s), 15);
  const auto line = std::find_if(observer.events.begin(), observer.events.end(),
                                 [](const std::string& e) { return e.rfind("history 10 cycles  :  ", 0) == 0; });
  ASSERT_NE(line, observer.events.end());
  EXPECT_NE(line->find("residual 1.953e-3 1.953e-3 | 1.953e-3 1.953e-3"), std::string::npos) << *line;
  EXPECT_EQ(SchemeLines(s), (std::vector<std::string>{"Order of Accuracy : Second, solver step x 0.800",
                                                      "Flow : Steady, a refresh every cycle, at most 15 cycles (to Stop Time)"}));

  // -2: the library does not run this order in the steady mode.
  FakeSteady::result = -2;
  s.settings.runTime = 0;
  RecordingObserver refused;
  EXPECT_EQ(runOnProcessor(s, binding, refused), RunOutcome::Failed);
  EXPECT_EQ(refused.failures, std::vector<int>{err::kEntryPointNotFound});
  FakeSteady::result = 0;
}

}  // namespace
}  // namespace zpr
