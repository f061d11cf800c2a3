#include "app/batch.h"

#include <chrono>

#include "app/app.h"
#include "app/error_box.h"
#include "app/files.h"
#include "app/model_commands.h"
#include "core/format.h"

namespace zpr {

namespace {
using Clock = std::chrono::system_clock;
}  // namespace

void BatchUi::processEvents() {
  const UiState before = s_.uiState;
  inner_.processEvents();
  // Stop Test between runs: the next step of the item would overwrite the state
  // it set, so the request waits for the run.
  if (betweenRuns_ && s_.uiState == UiState::Results && before != UiState::Results) {
    s_.uiState = before;
    stopRequested_ = true;
  }
}

void BatchUi::notify(Notice what) {
  if (what != Notice::UiState || s_.uiState == UiState::Running || s_.uiState == UiState::Results) {
    inner_.notify(what);
    return;
  }
  // The states a batch passes through between its runs are shown as Running.
  const UiState real = s_.uiState;
  s_.uiState = UiState::Running;
  inner_.notify(what);
  s_.uiState = real;
}

void WindowBatchObserver::log(const std::string& line) { WriteLog(s_, ui_, line); }

void WindowBatchObserver::resetting() {
  ui_.setBetweenRuns(true);
  ResetSession(s_, ui_);
  ResetDisplayControls(s_, ui_, 3);
  ui_.setBusy(true);
}

void WindowBatchObserver::setupRead() {
  SetUiState(s_, ui_, UiState::Meshed);
  ShowTunnelSettings(s_, ui_);
}

void WindowBatchObserver::meshed(const MeshReport& report) {
  ReportMesh(s_, ui_, report);
  ShowLoadedGround(s_, ui_);
  ui_.notify(Notice::GridList);
  ui_.notify(Notice::ModelList);
  ui_.notify(Notice::Redraw);
}

void WindowBatchObserver::runStarting() {
  SetUiState(s_, ui_, UiState::Running);
  ui_.setBetweenRuns(false);
  // A Stop Test chosen while the item was prepared: asked after the run's first call.
  if (ui_.takeStopRequest()) s_.uiState = UiState::Results;
}

void WindowBatchObserver::writeFailed(const std::string& kind, int number) { ShowWriteError(ui_, s_, kind, number); }

void RunBatch(Session& s, Ui& windowUi, const BatchPlan& plan, const SolverBinding& solvers) {
  BatchUi ui(s, windowUi);
  WindowBatchObserver observer(s, ui);
  ui.setBusy(true);
  BatchTable table(s.folders.dat / kBatchTableFile);
  try {
    table.AppendBatchData(0);
  } catch (const FileError& e) {
    observer.writeFailed("Batch Data", e.number);
  }
  s.run.batchUnstable = 0;
  const Clock::time_point start = Clock::now();

  s.logText.clear();
  ui.logChanged(s.logText, true);
  WriteLog(s, ui, "Batch started on " + fmt::dateTime(start));

  int index = 1;
  for (const std::string& name : plan.files) {
    const BatchItem item{plan.folder / name, s.folders.dat, index++};
    try {
      if (RunBatchItem(s, item, table, solvers, observer) == BatchItemEnd::Stopped) return;
    } catch (const std::exception& e) {
      // Anything else that fails inside an item is reported; the batch goes on.
      ui.setBusy(false);
      ShowErrorReport(ui, failureOf(e).description, failureOf(e).number);
      ui.setBusy(true);
    }
  }

  // The window's own Ui from here: the reset shows state Empty again.
  ResetSession(s, windowUi);
  WriteLog(s, windowUi, "Batch completed on " + fmt::dateTime(Clock::now()));
  windowUi.message(MsgIcon::Information, MsgButtons::Ok, kTitleInfo,
                   "Batch completed in " + fmt::clockTime(Clock::now() - start) + " hours.   ");
}

}  // namespace zpr
