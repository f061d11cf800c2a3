/*
 * Runs a list of setup files one after another and shows their progress in the window. RunBatch
 * makes one observer and one table and passes both to RunBatchItem for each file; the observer's
 * callbacks turn what happens inside an item into log lines, window states and redraw notices.
 * Items share the session, and s.run.batchRunning marks it as belonging to a batch until the final
 * reset or an early return.
 */
#include "app/batch.h"

#include <chrono>

#include "app/app.h"
#include "app/error_box.h"
#include "app/files.h"
#include "app/model_commands.h"
#include "core/format.h"
#include "core/tunnel.h"
#include "run/time_step.h"

namespace zpr {

namespace {
using Clock = std::chrono::system_clock;
}  // namespace

void WindowBatchObserver::log(const std::string& line) { WriteLog(s_, ui_, line); }

void WindowBatchObserver::resetting() {
  ResetSession(s_, ui_);
  ResetDisplayControls(s_, ui_, DisplayPurpose::LoadedTest);
  // Set after both resets, so the window is busy whatever they leave behind.
  ui_.setBusy(true);
}

void WindowBatchObserver::timeStepShortened(float timeStep) { WriteLog(s_, ui_, TimeStepShortenedLine(timeStep)); }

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
}

void WindowBatchObserver::writeFailed(WriteKind kind, const std::filesystem::path& file, int number) {
  WriteLog(s_, ui_, NotWrittenLine(kind, file, number));
}

void RunBatch(Session& s, Ui& ui, const BatchPlan& plan, const SolverBinding& solvers) {
  // Whichever way the batch ends, the window shows its own states again.
  struct BatchRunning {
    Session& s;
    explicit BatchRunning(Session& session) : s(session) { s.run.batchRunning = true; }
    ~BatchRunning() { s.run.batchRunning = false; }
  } running(s);
  // A stop request left from an earlier run must not carry over into this batch.
  s.run.stopRequested = false;
  WindowBatchObserver observer(s, ui);
  ui.setBusy(true);
  BatchTable table = BatchTable::InFolder(s.folders.dat);
  try {
    table.AppendBatchData(0);
  } catch (const FileError& e) {
    observer.writeFailed(WriteKind::BatchData, table.file(), e.number);
  }
  s.run.batchUnstable = false;
  const Clock::time_point start = Clock::now();

  s.logText.clear();
  ui.logChanged(s.logText, true);
  WriteLog(s, ui, "Batch started on " + fmt::dateTime(start));

  int index = 1, givenUp = 0;
  for (const std::string& name : plan.files) {
    // The item number starts at 1 and advances for each name, so an item that is given up still
    // uses its number.
    const BatchItem item{plan.folder / name, s.folders.dat, index++};
    try {
      const BatchItemEnd end = RunBatchItem(s, item, table, solvers, observer);
      // A stop skips the final reset and the completion message; the destructor of running still
      // clears batchRunning.
      if (end == BatchItemEnd::Stopped) return;
      if (end != BatchItemEnd::Finished) ++givenUp;
    } catch (const std::exception& e) {
      // Anything else that fails inside an item is logged; the batch goes on.
      ++givenUp;
      WriteLog(s, ui, FailureLine(failureOf(e)));
      WriteLog(s, ui, GivenUpLine(name));
    }
  }

  // The reset shows state Empty again.
  s.run.batchRunning = false;
  ResetSession(s, ui);
  WriteLog(s, ui, "Batch completed on " + fmt::dateTime(Clock::now()));
  std::string text = "Batch completed in " + fmt::clockTime(Clock::now() - start) + " hours.   ";
  // With givenUp at 1 the text reads "1 setup file was given up", with 3 "3 setup files were given
  // up"; at 0 the sentence is left out.
  if (givenUp > 0)
    text += std::string(2, kCR) + (givenUp == 1 ? "1 setup file was" : fmt::integer(givenUp) + " setup files were") +
            " given up; the log says why.   ";
  ui.message(MsgIcon::Information, MsgButtons::Ok, kTitleInfo, text);
}

}  // namespace zpr
