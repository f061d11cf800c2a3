// The test run: Start Test and Stop Test, the CPU and GPU run loops, how a run
// ends (completion, stop, unstable computation, other errors) and Clear.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <new>
#include <string>

#include "core/app.h"
#include "core/format.h"
#include "core/settings.h"
#include "files/files.h"
#include "model/model.h"
#include "run/run.h"
#include "run/solver_thread.h"

namespace zpr {
namespace {

using Clock = std::chrono::system_clock;

constexpr int kUnstable = 5;
constexpr int kOutOfMemory = 7;
constexpr int kInternalError = 51;
constexpr int kFileAccessError = 75;

struct Failure {
  int number;
  std::string description;
};

Failure FailureOf(const std::exception& e) {
  if (const auto* r = dynamic_cast<const RunError*>(&e)) return {r->number, r->what()};
  if (dynamic_cast<const std::bad_alloc*>(&e)) return {kOutOfMemory, "Out of memory"};
  return {kInternalError, e.what()};
}

// What a loop shares between its steps and its endings.
struct LoopContext {
  Session& s;
  Ui& ui;
  bool batch;
  bool cpu;
  bool clockOpen = false;

  // One statement of the loop. In batch mode an error other than an unstable
  // computation is reported and the loop goes on with the next statement; every
  // other error leaves through the loop's error path.
  template <class F>
  void step(F&& statement) {
    if (!batch) {
      statement();
      return;
    }
    try {
      statement();
    } catch (const std::exception& e) {
      const Failure f = FailureOf(e);
      if (f.number == kUnstable) throw;
      ui.setBusy(false);
      ShowErrorReport(ui, f.description, f.number);
    }
  }

  // The error path: not batch, message and reset; batch, an unstable item is
  // marked for the driver and any other error is reported.
  void fail(const Failure& f) {
    ui.setBusy(false);
    if (batch) {
      if (f.number == kUnstable)
        s.run.batchUnstable = 1;
      else
        ShowErrorReport(ui, f.description, f.number);
      return;
    }
    if (clockOpen) closeClock();
    if (f.number == kUnstable)
      ShowUnstableMessage(ui);
    else
      ShowErrorReport(ui, f.description, f.number);
    ResetSession(s, ui);
  }

  void closeClock() {
    ui.clockClose();
    clockOpen = false;
  }

  // A refresh inside a running loop and its line of the lift-to-drag history. The
  // window keeps its hourglass afterwards unless Stop Test took it away.
  void refreshAndLog() {
    step([&] {
      RefreshResults(s, ui);
      if (s.uiState == UiState::Running) ui.setBusy(true);
    });
    step([&] {
      WriteLog(s, ui, fmt::fixed(s.settings.runTime, 4) + " s  :  " + fmt::fixed(s.results.liftToDrag, 4));
    });
  }

  // Lets the window process pending events; true when Stop Test ended the loop.
  bool stopAfterEvents() {
    ui.processEvents();
    return s.uiState == UiState::Results && stopRequested();
  }

  // Stop Test was chosen (UiState is Results). Returns true when the loop ends.
  bool stopRequested() {
    ui.beep();
    if (!batch) {
      if (cpu) {
        closeClock();
        RefreshResults(s, ui);
      }
      ApplyUiState(s, ui);
      return true;
    }
    if (ui.message(MsgIcon::Question, MsgButtons::YesNo, kTitleQuery, "Do you want to end this batch run?     ") ==
        MsgAnswer::Yes) {
      WriteLog(s, ui, "Batch stopped.");
      if (cpu) RefreshResults(s, ui);
      ApplyUiState(s, ui);
      return true;
    }
    SetUiState(s, ui, UiState::Running);
    return false;
  }

  // The end of a test that reached its stop time (not batch).
  void complete() {
    s.uiState = UiState::Results;
    if (clockOpen) closeClock();
    autoSave();
    ApplyUiState(s, ui);
    s.run.testElapsed = Clock::now() - s.run.testStart;
    ui.message(MsgIcon::Information, MsgButtons::Ok, kTitle,
               "Test completed in " + fmt::clockTime(s.run.testElapsed) + " hours.   ", true);
  }

  // A failed automatic save keeps the finished test: it is reported and the
  // results stay on screen for "Save Test".
  void autoSave() {
    int number = 0;
    bool saved = false;
    try {
      saved = WriteTestFile(s, ui, s.folders.autoSave.string(), true, &number);
    } catch (const std::exception& e) {
      const auto* r = dynamic_cast<const RunError*>(&e);
      number = r ? r->number : kFileAccessError;
    }
    if (!saved) ShowWriteError(ui, s, "Test", number != 0 ? number : kFileAccessError);
  }
};

// The time-step quantities at the start of a loop, kept in the run record.
TimeStepQuantities BeginLoop(Session& s) {
  const TimeStepQuantities q = ComputeTimeStep(s);
  s.run.displayInterval = q.displayInterval;
  s.run.solverTimeStep = q.solverTimeStep;
  return q;
}

void CheckProbe(const Session& s) {
  // Density of the cell beside the low-x ghost face on the tunnel's centre line.
  const float density = s.arrays.fineState[grid::stateIndex(1, 125, 125, grid::kDensity)];
  if (std::isnan(density)) throw RunError(kUnstable, "Unstable computation");
}

}  // namespace

void StartTest(Session& s, Ui& ui, const SolverBinding& solvers) {
  if (!StopTimeChecks(s, ui)) return;
  ui.setBusy(true);
  SetUiState(s, ui, UiState::Running);
  InitFlow(s);
  WriteLog(s, ui, "Lift-to-Drag History :");
  RunSelectedTest(s, ui, false, solvers);
  const TunnelSettings& t = s.settings;
  const float dynamicPressure = 50.0f * t.specificHeatRatio * t.staticPressure * t.machNumber * t.machNumber;  // Pa
  WriteLog(s, ui, "Dynamic Pressure (Pa) : " + fmt::fixed(dynamicPressure, 0));
  WriteLog(s, ui, "Top & Front Area include any hidden surface.");
}

void RunSelectedTest(Session& s, Ui& ui, bool batch, const SolverBinding& solvers) {
  if (s.settings.processor == 3) {
    RunGpuTest(s, ui, batch, solvers);
    return;
  }
  CpuEntry entry = nullptr;
  try {
    entry = solvers.cpu(s.settings.processor == 1 ? "ST3" : "HT3");
  } catch (const std::exception& e) {
    // Without its entry point the loop cannot run at all, in batch mode either.
    LoopContext{s, ui, batch, true}.fail(FailureOf(e));
    return;
  }
  RunCpuTest(s, ui, batch, entry);
}

void StopTest(Session& s, Ui& ui) {
  ui.setBusy(false);
  s.uiState = UiState::Results;  // the running loop applies it
}

void RunCpuTest(Session& s, Ui& ui, bool batch, CpuEntry entry) {
  TunnelSettings& t = s.settings;
  const TimeStepQuantities q = BeginLoop(s);
  float nextRefresh = q.nextRefresh;
  constexpr int steps = 1;

  LoopContext loop{s, ui, batch, true};
  if (!batch) {
    s.run.testStart = Clock::now();
    ui.clockOpen();
    loop.clockOpen = true;
  }
  try {
    SolverThread solver;
    FlowArrays& a = s.arrays;
    const float dt = q.dt, gamma = t.specificHeatRatio;
    do {
      if (!batch) {
        s.run.testElapsed = Clock::now() - s.run.testStart;
        ui.clockUpdate(fmt::daysClock(s.run.testElapsed), fmt::fixed(t.runTime, 6));
      }
      const int ground = s.modelValues.groundedFlag;
      loop.step([&] {
        solver.run(ui, [&a, entry, dt, gamma, ground] {
          entry(a.coarseState.get(), a.fineState.get(), a.cellGeometry.get(), a.coarseProperties.get(),
                a.fineProperties.get(), a.fluxZ.get(), dt, gamma, steps, ground);
        });
      });
      CheckProbe(s);
      t.runTime += s.run.solverTimeStep;
      if (t.runTime >= nextRefresh) {
        nextRefresh += s.run.displayInterval;
        loop.refreshAndLog();
      }
      if (loop.stopAfterEvents()) return;
    } while (t.runTime < t.stopTime);

    ui.setBusy(false);
    loop.step([&] { RefreshResults(s, ui); });
    if (batch) return;
    loop.complete();
  } catch (const std::exception& e) {
    loop.fail(FailureOf(e));
  }
}

void RunGpuTest(Session& s, Ui& ui, bool batch, const SolverBinding& solvers) {
  if (!batch && !s.run.gpuWarningShown) {
    s.run.gpuWarningShown = true;
    ui.setBusy(false);
    const MsgAnswer answer = ui.message(
        MsgIcon::Exclamation, MsgButtons::OkCancel, kTitleWarning,
        std::string("Please verify that you have configured your system for extended ") + kCR +
            "GPU computations as outlined in the guide on the Help menu. " + kCR,
        true);
    if (answer == MsgAnswer::Cancel) {
      SetUiState(s, ui, UiState::Meshed);
      return;
    }
    ui.setBusy(true);
  }

  TunnelSettings& t = s.settings;
  const TimeStepQuantities q = BeginLoop(s);
  float nextRefresh = q.nextRefresh;
  if (!batch) s.run.testStart = Clock::now();

  LoopContext loop{s, ui, batch, false};
  try {
    const GpuEntry gp3 = solvers.gpu();
    SolverThread solver;
    FlowArrays& a = s.arrays;
    const float dt = q.dt, gamma = t.specificHeatRatio;
    do {
      const int steps = GpuSteps(nextRefresh, t.runTime, s.run.solverTimeStep);
      const int ground = s.modelValues.groundedFlag;
      loop.step([&] {
        solver.run(ui, [&a, gp3, dt, gamma, steps, ground] {
          gp3(a.coarseState.get(), a.fineState.get(), a.cellGeometry.get(), dt, gamma, steps, ground);
        });
      });
      t.runTime = static_cast<float>(double(t.runTime) + double(s.run.solverTimeStep) * steps);
      nextRefresh += s.run.displayInterval;
      loop.refreshAndLog();
      if (loop.stopAfterEvents()) return;
    } while (t.runTime < t.stopTime);

    // The last call ended on a refresh: the results are current.
    ui.setBusy(false);
    if (batch) return;
    loop.complete();
  } catch (const std::exception& e) {
    loop.fail(FailureOf(e));
  }
}

void ResetSession(Session& s, Ui& ui) {
  ui.setBusy(true);
  SetUiState(s, ui, UiState::Empty);

  s.panels.legendVisible = false;
  s.panels.statsVisible = false;
  s.display.shownProperty = 0;
  s.panels.tagger = kPropertyTags[0];
  ui.notify(Notice::Legend);
  ui.notify(Notice::Stats);
  ui.notify(Notice::DisplayControls);
  ui.notify(Notice::Redraw);

  if (!s.folders.programFolder.empty()) {
    std::error_code ec;
    std::filesystem::current_path(s.folders.programFolder, ec);
  }

  ModelValues& mv = s.modelValues;
  mv.attitudeAngles = {0, 0, 0};
  s.run.flowInitialised = 0;
  s.run.restorePending = 0;
  mv.groundedFlag = 0;
  mv.modelDiameter = 1;
  s.settings.runTime = 0;
  mv.groundLayer = 0;

  clearModel(s, ui);
  ResetDisplayControls(s, ui, 0);

  DrawLegend(s, ui);
  ShowTunnelSettings(s, ui);

  // The pictorial start view.
  Camera& c = s.camera;
  c.rotationX = 0;
  c.rotationY = 30;
  c.rotationZ = -45;
  c.panHorizontal = 0;
  c.panVertical = 0;
  mv.viewDistanceAddend = 0;
  c.zoom = 0.01f;
  ui.notify(Notice::Redraw);

  ui.setBusy(false);
}

void ShowUnstableMessage(Ui& ui) {
  const std::string text = std::string("The current computation produced unstable results!") + std::string(10, ' ') +
                           kCR + kCR + "Reload the setup file, if saved, increase Stability on " + kCR +
                           "the Run menu, and then restart the test. If the issue " + kCR +
                           "persists, please inspect your STL model for errors. " + kCR + kCR +
                           "The program will now be reset. " + kCR;
  ui.message(MsgIcon::Critical, MsgButtons::Ok, kTitleError, text, true);
}

void ShowErrorReport(Ui& ui, const std::string& description, int number) {
  const std::string text = std::string("The following error has occured in your application:") +
                           std::string(10, ' ') + kCR + kCR + description + ": Error #" + std::to_string(number) +
                           kCR + kCR + "If you cannot resolve this problem, zip and email the STL " + kCR +
                           "model to " + settings::kSupportEmail + " with all the tunnel settings. " + kCR +
                           "Also include the error number and message in your email. " + kCR + kCR +
                           "The program will now be reset. " + kCR;
  ui.message(MsgIcon::Critical, MsgButtons::Ok, kTitleError, text, true);
}

}  // namespace zpr
