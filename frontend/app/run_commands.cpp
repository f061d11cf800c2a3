// Start Test and Stop Test, the window's and a batch item's observers of the run
// loop, the window's part of a refresh, and the reset after a failed run.
#include "app/run_commands.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "app/app.h"
#include "app/error_box.h"
#include "app/export_commands.h"
#include "app/files.h"
#include "app/model_commands.h"
#include "app/result_panels.h"
#include "core/format.h"
#include "core/tunnel.h"
#include "run/convergence.h"
#include "run/time_step.h"

namespace zpr {
namespace {

using Clock = std::chrono::system_clock;

// Restores the normal pointer however the refresh ends.
struct PointerGuard {
  Ui& ui;
  explicit PointerGuard(Ui& u) : ui(u) { ui.setBusy(true); }
  ~PointerGuard() { ui.setBusy(false); }
};

// The first GPU run of a session asks the user to verify the system; false when cancelled.
bool ConfirmGpuRun(Session& s, Ui& ui) {
  if (s.run.gpuWarningShown) return true;
  s.run.gpuWarningShown = true;
  ui.setBusy(false);
  const MsgAnswer answer =
      ui.message(MsgIcon::Exclamation, MsgButtons::OkCancel, kTitleWarning,
                 std::string("Please verify that you have configured your system for extended ") + kCR +
                     "GPU computations as outlined in the guide on the Help menu. " + kCR,
                 true);
  if (answer == MsgAnswer::Cancel) {
    SetUiState(s, ui, UiState::Meshed);
    return false;
  }
  ui.setBusy(true);
  return true;
}

// A failed automatic save keeps the finished test: it is reported and the
// results stay on screen for "Save Test". True when the test file was written.
bool AutoSave(Session& s, Ui& ui) {
  WriteResult result;
  try {
    result = WriteTestFile(s, ui, s.folders.autoSave.string(), WriteMode::Quiet);
  } catch (const std::exception& e) {
    const auto* n = dynamic_cast<const NumberedError*>(&e);
    result.errorNumber = n && n->number != 0 ? n->number : err::kAccess;
  }
  if (!result.written()) ShowWriteError(ui, s, "Test", result.errorNumber);
  else SaveHistoryBeside(s, ui, s.folders.autoSave.string());
  return result.written();
}

}  // namespace

// ---- the window's observer

void WindowRunObserver::started() {
  s_.run.testStart = Clock::now();
  if (clock_) {
    ui_.clockOpen();
    clockOpen_ = true;
  }
}

void WindowRunObserver::beforeCall() {
  if (!clock_) return;
  s_.run.testElapsed = Clock::now() - s_.run.testStart;
  ui_.clockUpdate(fmt::daysClock(s_.run.testElapsed), fmt::fixed(s_.settings.runTime, 6));
}

void WindowRunObserver::waiting() { ui_.processEvents(); }

void WindowRunObserver::callReturned() { RebuildDeferredFlowLists(s_, ui_); }

void WindowRunObserver::refreshStarting() { ui_.setBusy(true); }

void WindowRunObserver::refreshed(bool complete, bool final) {
  {
    PointerGuard pointer(ui_);
    ShowRefreshedFlow(s_, ui_, complete);
  }
  // Inside the loop the window keeps its hourglass unless Stop Test took it away.
  if (!final && !s_.run.stopRequested) ui_.setBusy(true);
}

void WindowRunObserver::historyLine(const std::string& line) { WriteLog(s_, ui_, line); }

bool WindowRunObserver::stopRequested() {
  ui_.processEvents();
  if (!std::exchange(s_.run.stopRequested, false)) return false;
  ui_.beep();
  if (clockOpen_) closeClock();
  return true;
}

void WindowRunObserver::callsEnded() { ui_.setBusy(false); }

void WindowRunObserver::resumable(float nextRefresh) {
  if (!checkpoints_ || !checkpoints_->due()) return;
  const int number = checkpoints_->write(s_, nextRefresh);
  WriteLog(s_, ui_, number == 0 ? CheckpointWrittenLine(s_.settings.runTime, checkpoints_->file())
                                : CheckpointFailedLine(checkpoints_->file(), number));
}

void WindowRunObserver::finished(RunOutcome outcome) {
  if (outcome == RunOutcome::Stopped) {
    ApplyUiState(s_, ui_);
    return;
  }
  s_.uiState = UiState::Results;
  if (clockOpen_) closeClock();
}

void WindowRunObserver::failed(const Failure& f) {
  ui_.setBusy(false);
  if (clockOpen_) closeClock();
  // The solver's own code is worth keeping where the box leaves no trace.
  if (f.solverFault) WriteLog(s_, ui_, FailureLine(f));
  ShowFailure(ui_, f);
  ResetSession(s_, ui_);
}

void WindowRunObserver::closeClock() {
  ui_.clockClose();
  clockOpen_ = false;
}

// ---- a batch item's observer

bool BatchRunObserver::stopRequested() {
  ui_.processEvents();
  // A request made between two runs waits here, for the first check of the next run.
  if (!std::exchange(s_.run.stopRequested, false)) return false;
  ui_.beep();
  if (ui_.message(MsgIcon::Question, MsgButtons::YesNo, kTitleQuery, "Do you want to end this batch run?     ") ==
      MsgAnswer::Yes) {
    WriteLog(s_, ui_, "Batch stopped.");
    // The stopped item's results stay shown, as after Stop Test in a single test.
    s_.uiState = UiState::Results;
    return true;
  }
  SetUiState(s_, ui_, UiState::Running);
  return false;
}

// An unattended batch must not wait for a click: its failures go to the log.
bool BatchRunObserver::continueAfter(const Failure& f) {
  WriteLog(s_, ui_, FailureLine(f));
  return true;
}

void BatchRunObserver::finished(RunOutcome outcome) {
  if (outcome == RunOutcome::Stopped) ApplyUiState(s_, ui_);
}

void BatchRunObserver::failed(const Failure& f) {
  ui_.setBusy(false);
  if (f.unstable())
    s_.run.batchUnstable = true;
  else
    WriteLog(s_, ui_, FailureLine(f));
}

// ---- the commands

void StartTest(Session& s, Ui& ui, const SolverBinding& solvers) {
  if (!StopTimeChecks(s, ui)) return;
  // A Time Step too long for the monitor would leave the stop time to end the test.
  if (const std::optional<float> step = ShortenTimeStepToSettle(s)) {
    WriteLog(s, ui, TimeStepShortenedLine(*step));
    ui.notify(Notice::TunnelBoxes);
  }
  s.run.stopRequested = false;
  ui.setBusy(true);
  SetUiState(s, ui, UiState::Running);
  InitFlow(s);
  for (const std::string& line : SchemeLines(s)) WriteLog(s, ui, line);
  if (s.settle.stopWhenSettled) WriteLog(s, ui, SettleRuleLine(s.settle));
  WriteLog(s, ui, "Lift-to-Drag History :");
  if (RunSelectedTest(s, ui, solvers) == RunOutcome::Completed) {
    // The finished test is AutoSave.tst now: its checkpoint has served.
    if (AutoSave(s, ui)) RemoveCheckpoint(CheckpointFile(s));
    ApplyUiState(s, ui);
    s.run.testElapsed = Clock::now() - s.run.testStart;
    ui.message(MsgIcon::Information, MsgButtons::Ok, kTitle,
               "Test completed in " + fmt::clockTime(s.run.testElapsed) + " hours.   ", true);
  }
  WriteLog(s, ui, "Dynamic Pressure (Pa) : " + fmt::fixed(RunDynamicPressure(s.settings), 0));
  WriteLog(s, ui, "Top & Front Area include any hidden surface.");
}

RunOutcome RunSelectedTest(Session& s, Ui& ui, const SolverBinding& solvers) {
  const bool gpu = s.settings.processor == Processor::Gpu;
  if (gpu && !ConfirmGpuRun(s, ui)) return RunOutcome::Failed;
  WindowRunObserver observer(s, ui, !gpu);
  if (s.checkpoints.every > 0) observer.checkpointInto(CheckpointFile(s), std::chrono::duration<double>(s.checkpoints.every));
  return runOnProcessor(s, solvers, observer);
}

std::filesystem::path CheckpointFile(const Session& s) { return s.folders.tst / "Checkpoint.tst"; }

RunOutcome RunBatchTest(Session& s, Ui& ui, const SolverBinding& solvers) {
  BatchRunObserver observer(s, ui);
  return runOnProcessor(s, solvers, observer);
}

void StopTest(Session& s, Ui& ui) {
  ui.setBusy(false);
  s.run.stopRequested = true;
  s.uiState = UiState::Results;  // shown when the running loop takes the request
}

// ---- the window's part of a refresh

namespace {

// The window's part of a new legend for the shown property.
void NotifyLegendShown(Ui& ui) {
  ui.notify(Notice::ModelList);  // the facets' flow colours follow the new levels
  ui.notify(Notice::Legend);
  ui.notify(Notice::Stats);
  ui.notify(Notice::Redraw);
}

}  // namespace

void RefreshResults(Session& s, Ui& ui) {
  if (!s.arrays.allocated()) return;
  PointerGuard pointer(ui);
  ShowRefreshedFlow(s, ui, RefreshFlow(s));
}

void ShowRefreshedFlow(Session& s, Ui& ui, bool complete) {
  WriteForcePanel(s);
  ui.notify(Notice::Stats);
  if (!complete) return;

  ResetLegendLabels(s);
  const bool legend = WriteLegendForShownProperty(s);
  ui.notify(Notice::RunTimeBox);
  ui.notify(Notice::Lighting);
  ui.notify(Notice::Legend);
  ui.notify(Notice::CutPlaneList);
  if (legend) NotifyLegendShown(ui);
  ui.notify(Notice::ParticleList);
  ui.notify(Notice::Redraw);
}

void BuildColorTable(Session& s, Ui& ui) {
  FillColorTable(s.colors);
  DrawLegend(s, ui);
}

void DrawLegend(Session& s, Ui& ui) {
  ResetLegendLabels(s);
  ui.notify(Notice::Legend);
}

void UpdateLegend(Session& s, Ui& ui) {
  if (!WriteLegendForShownProperty(s)) return;
  ColorFacetsByFlow(s);  // the facets' flow colours follow the new levels
  NotifyLegendShown(ui);
}

void RebuildFlowLists(Session& s, Ui& ui, std::initializer_list<Notice> lists, bool legend) {
  if (s.run.solverCallInFlight) {
    s.run.flowRebuildDeferred = true;
    return;
  }
  for (Notice n : lists) ui.notify(n);
  if (legend) UpdateLegend(s, ui);
}

void RebuildDeferredFlowLists(Session& s, Ui& ui) {
  if (!std::exchange(s.run.flowRebuildDeferred, false)) return;
  // Which controls moved is not kept: every list that reads the flow follows.
  RebuildFlowLists(s, ui, {Notice::ModelList, Notice::CutPlaneList, Notice::ParticleList},
                   s.uiState == UiState::Results);
  ui.notify(Notice::Redraw);
}

// ---- the reset

void ResetSession(Session& s, Ui& ui) {
  ui.setBusy(true);
  SetUiState(s, ui, UiState::Empty);

  s.panels.legendVisible = false;
  s.panels.statsVisible = false;
  s.panels.meansShown = false;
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
  s.run.flowInitialised = false;
  s.run.restorePending = false;
  s.run.resumeSchedule.reset();
  mv.groundedFlag = 0;
  mv.modelDiameter = 1;
  s.settings.runTime = 0;
  s.history.clear();
  mv.groundLayer = 0;

  clearModel(s, ui);
  ResetDisplayControls(s, ui, DisplayPurpose::Clear);

  DrawLegend(s, ui);
  ShowTunnelSettings(s, ui);

  // The pictorial start view.
  mv.viewDistanceAddend = 0;
  resetCamera(s.camera, 0.01f);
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

}  // namespace zpr
