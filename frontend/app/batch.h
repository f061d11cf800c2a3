// Batch runs in the window: File, "Run Batch" after its dialog runs every setup
// of the list as a batch item (engine files/batch_item.h) and reports it in the
// log, the window's states and the completion message.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/batch_selection.h"
#include "app/run_commands.h"
#include "app/ui.h"
#include "core/session.h"
#include "files/batch_item.h"

namespace zpr {

// The Ui a batch runs under. Between the runs of its items the window passes
// through states Empty and Meshed; it keeps offering only what Running offers,
// and a Stop Test chosen then is kept for the next run, where it asks whether
// to end the batch.
class BatchUi : public Ui {
 public:
  BatchUi(Session& s, Ui& inner) : s_(s), inner_(inner) {}

  // Between runs (true) or inside a run (false).
  void setBetweenRuns(bool between) { betweenRuns_ = between; }
  // True once after a Stop Test chosen between runs.
  bool takeStopRequest() { return std::exchange(stopRequested_, false); }

  void logChanged(const std::string& text, bool replaced) override { inner_.logChanged(text, replaced); }
  MsgAnswer message(MsgIcon icon, MsgButtons buttons, const std::string& title, const std::string& text,
                    bool beep = false) override {
    return inner_.message(icon, buttons, title, text, beep);
  }
  void beep() override { inner_.beep(); }
  void setBusy(bool busy) override { inner_.setBusy(busy); }
  void processEvents() override;
  void notify(Notice what) override;
  std::string askOpenFile(const std::string& title, const std::string& filter, const std::string& folder) override {
    return inner_.askOpenFile(title, filter, folder);
  }
  std::string askSaveFile(const std::string& title, const std::string& filter, const std::string& folder) override {
    return inner_.askSaveFile(title, filter, folder);
  }
  std::optional<std::uint32_t> askColor() override { return inner_.askColor(); }
  void runDimensionsDialog(DimensionsDialogState& dialog) override { inner_.runDimensionsDialog(dialog); }
  void runAttitudeDialog() override { inner_.runAttitudeDialog(); }
  void clockOpen() override { inner_.clockOpen(); }
  void clockUpdate(const std::string& cpuText, const std::string& runText) override {
    inner_.clockUpdate(cpuText, runText);
  }
  void clockClose() override { inner_.clockClose(); }
  int openDocument(const std::string& path) override { return inner_.openDocument(path); }

 private:
  Session& s_;
  Ui& inner_;
  bool betweenRuns_ = true;
  bool stopRequested_ = false;
};

// A batch item in the window: log lines, states, tunnel boxes, mesh report,
// display lists; its run observed as a batch run (Stop Test asks, an unstable
// computation is marked, other errors are reported and the run goes on).
class WindowBatchObserver : public BatchItemObserver {
 public:
  WindowBatchObserver(Session& s, BatchUi& ui) : s_(s), ui_(ui), run_(s, ui) {}
  void log(const std::string& line) override;
  void resetting() override;
  void setupRead() override;
  void meshed(const MeshReport& report) override;
  void runStarting() override;
  void runEnded() override { ui_.setBetweenRuns(true); }
  void writeFailed(const std::string& kind, int number) override;
  RunObserver& runObserver() override { return run_; }

 private:
  Session& s_;
  BatchUi& ui_;
  BatchRunObserver run_;
};

// The whole batch: a new table, the emptied log, every item with its retries,
// the final reset and the completion message. Returns at once, in state
// Results, when the user ends the batch.
void RunBatch(Session& s, Ui& ui, const BatchPlan& plan, const SolverBinding& solvers);

}  // namespace zpr
