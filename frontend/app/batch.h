// Batch runs in the window: File, "Run Batch" after its dialog runs every setup
// of the list as a batch item (engine files/batch_item.h) and reports it in the
// log, the window's states and the completion message.
#pragma once

#include <filesystem>
#include <string>

#include "app/batch_selection.h"
#include "app/run_commands.h"
#include "app/ui.h"
#include "core/session.h"
#include "files/batch_item.h"

namespace zpr {

// A batch item in the window: log lines, states, tunnel boxes, mesh report,
// display lists; its run observed as a batch run (Stop Test asks, an unstable
// computation is marked, other errors are logged). A file that cannot be
// written is a log line too: no box may stop an unattended batch.
class WindowBatchObserver : public BatchItemObserver {
 public:
  WindowBatchObserver(Session& s, Ui& ui) : s_(s), ui_(ui), run_(s, ui) {}
  void log(const std::string& line) override;
  void resetting() override;
  void timeStepShortened(float timeStep) override;
  void setupRead() override;
  void meshed(const MeshReport& report) override;
  void runStarting() override;
  void writeFailed(WriteKind kind, const std::filesystem::path& file, int number) override;
  RunObserver& runObserver() override { return run_; }

 private:
  Session& s_;
  Ui& ui_;
  BatchRunObserver run_;
};

// The whole batch (s.run.batchRunning while it runs): a new table, the emptied log, every item with its retries,
// the final reset and the completion message, which counts the items given up.
// Returns at once, in state Results, when the user ends the batch.
void RunBatch(Session& s, Ui& ui, const BatchPlan& plan, const SolverBinding& solvers);

}  // namespace zpr
