// Batch runs: a list of setup files run unattended, each read, meshed, run and
// saved as a test file with one row of "BatchData.txt"; an unstable item is run
// again with a higher stability, up to High.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "core/session.h"
#include "core/ui.h"
#include "files/batch_selection.h"
#include "files/batch_table.h"
#include "run/run.h"

namespace zpr {

// How one run of a batch item ended.
enum class BatchItemEnd {
  Finished,  // test file written and row appended
  Unstable,  // the computation became unstable: nothing written
  Skipped,   // the setup file could not be read: nothing written
  Failed,    // the run ended early on an error it reported: nothing written
  Stopped,   // the user ended the batch with Stop Test (state Results)
};

// The Ui a batch runs under. Between the runs of its items the window passes
// through states Empty and Meshed; it keeps offering only what Running offers,
// and a Stop Test chosen then is kept for the next run, where it asks whether
// to end the batch.
class BatchUi : public Ui {
 public:
  BatchUi(Session& s, Ui& inner) : s_(s), inner_(inner) {}

  // Between runs (true) or inside a run (false).
  void setBetweenRuns(bool between) { betweenRuns_ = between; }
  // True once: a Stop Test chosen between runs.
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

// One batch item, for the window's batch and for a program without a window.
struct BatchItem {
  std::filesystem::path setupFile;  // the setup file to run
  std::filesystem::path outputFolder;  // where the test file goes
  int index = 1;                       // its row number in the table, from 1
};

// One run of an item: reset, read the setup (a file that cannot be read is
// logged and skipped, without a box), mesh, ground, state Running, flow
// initialisation, the run at the setup's stability raised by `retry`, then the
// test file and the table row.
BatchItemEnd RunBatchItemOnce(Session& s, BatchUi& ui, const BatchItem& item, int retry, BatchTable& table,
                              const SolverBinding& solvers);

// An item with its retries: each unstable run is logged ("Unstable computation
// on Low Stability.") and the item runs again one stability higher, until a run
// on High was unstable too.
BatchItemEnd RunBatchItem(Session& s, BatchUi& ui, const BatchItem& item, BatchTable& table, const SolverBinding& solvers);

// The whole batch: new table, emptied log, every item, the final reset and the
// completion message. Returns early, in state Results, when the user ends it.
void RunBatch(Session& s, Ui& ui, const BatchPlan& plan, const SolverBinding& solvers);

// "Low", "Medium" or "High" for stability 1, 2, 3.
const char* StabilityName(int stability);

}  // namespace zpr
