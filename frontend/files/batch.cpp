#include "files/batch.h"

#include <chrono>

#include "core/app.h"
#include "core/format.h"
#include "files/files.h"
#include "mesh/mesh.h"
#include "model/file_io.h"

namespace zpr {

namespace {

using Clock = std::chrono::system_clock;

constexpr int kHighStability = 3;
constexpr int kInternalError = 51;

// A failed write of a batch output: logged and shown like an interactive save's.
void reportWrite(Session& s, Ui& ui, const std::string& kind, int number) { ShowWriteError(ui, s, kind, number); }

void appendRow(Session& s, Ui& ui, BatchTable& table, int index, const BatchRow& row) {
  try {
    table.AppendBatchData(index, row);
  } catch (const FileError& e) {
    reportWrite(s, ui, "Batch Data", e.number);
  }
}

}  // namespace

void BatchUi::processEvents() {
  const UiState before = s_.uiState;
  inner_.processEvents();
  // Stop Test between runs: the state it set would be overwritten by the next
  // step of the item, so the request waits for the run.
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

const char* StabilityName(int stability) {
  switch (stability) {
    case 1: return "Low";
    case 2: return "Medium";
    default: return "High";
  }
}

BatchItemEnd RunBatchItemOnce(Session& s, BatchUi& ui, const BatchItem& item, int retry, BatchTable& table,
                              const SolverBinding& solvers) {
  ui.setBetweenRuns(true);
  ResetSession(s, ui);
  ResetDisplayControls(s, ui, 3);
  ui.setBusy(true);
  const std::string setupName = item.setupFile.filename().string();
  if (!ReadBatchSetup(s, ui, item.setupFile.string())) {
    WriteLog(s, ui, "Setup file skipped : " + setupName);
    return BatchItemEnd::Skipped;
  }
  const std::string testName = BatchTestName(setupName);

  ShowTunnelSettings(s, ui);
  createMesh(s, ui);
  ShowLoadedGround(s, ui);
  ui.notify(Notice::GridList);
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
  SetUiState(s, ui, UiState::Running);
  InitFlow(s);
  WriteLog(s, ui, "Lift-to-Drag History :");
  s.settings.stability += retry;
  ui.notify(Notice::ProcessorMenu);  // the Stability check mark follows

  ui.setBetweenRuns(false);
  if (ui.takeStopRequest()) s.uiState = UiState::Results;  // asked at the run's first event check
  RunSelectedTest(s, ui, true, solvers);
  if (s.uiState == UiState::Results) return BatchItemEnd::Stopped;
  ui.setBetweenRuns(true);
  if (s.run.batchUnstable == 1) return BatchItemEnd::Unstable;
  // A run that could not reach its stop time (a solver library that cannot be
  // loaded, say) has no results to save; its loop has shown the error.
  if (s.settings.runTime < s.settings.stopTime) return BatchItemEnd::Failed;

  int number = 0;
  if (!WriteTestFile(s, ui, (item.outputFolder / testName).string(), true, &number))
    reportWrite(s, ui, "Test", number);
  appendRow(s, ui, table, item.index, BatchRowOf(s, testName));
  return BatchItemEnd::Finished;
}

BatchItemEnd RunBatchItem(Session& s, BatchUi& ui, const BatchItem& item, BatchTable& table,
                          const SolverBinding& solvers) {
  for (int retry = 0;; ++retry) {
    s.run.batchUnstable = 0;
    const BatchItemEnd end = RunBatchItemOnce(s, ui, item, retry, table, solvers);
    if (end != BatchItemEnd::Unstable) return end;
    s.run.batchUnstable = 0;
    const int stability = s.settings.stability;
    WriteLog(s, ui, std::string("Unstable computation on ") + StabilityName(stability) + " Stability.");
    if (stability >= kHighStability) return end;
  }
}

void RunBatch(Session& s, Ui& windowUi, const BatchPlan& plan, const SolverBinding& solvers) {
  BatchUi ui(s, windowUi);
  ui.setBusy(true);
  BatchTable table(s.folders.dat / kBatchTableFile);
  try {
    table.AppendBatchData(0);
  } catch (const FileError& e) {
    reportWrite(s, ui, "Batch Data", e.number);
  }
  s.run.batchUnstable = 0;
  const Clock::time_point start = Clock::now();

  s.logText.clear();
  ui.logChanged(s.logText, true);
  WriteLog(s, ui, "Batch started on " + fmt::dateTime(start));

  int index = 1;
  for (const std::string& name : plan.files) {
    const BatchItem item{plan.folder / name, s.folders.dat, index};
    BatchItemEnd end = BatchItemEnd::Skipped;
    try {
      end = RunBatchItem(s, ui, item, table, solvers);
    } catch (const std::exception& e) {
      // Anything else that fails inside an item is reported; the batch goes on.
      ui.setBusy(false);
      const auto* run = dynamic_cast<const RunError*>(&e);
      ShowErrorReport(ui, e.what(), run ? run->number : kInternalError);
      ui.setBusy(true);
    }
    if (end == BatchItemEnd::Stopped) return;
    ++index;
  }

  // The window's own Ui from here: the reset shows state Empty again.
  ResetSession(s, windowUi);
  WriteLog(s, windowUi, "Batch completed on " + fmt::dateTime(Clock::now()));
  windowUi.message(MsgIcon::Information, MsgButtons::Ok, kTitleInfo,
             "Batch completed in " + fmt::clockTime(Clock::now() - start) + " hours.   ");
}

}  // namespace zpr
