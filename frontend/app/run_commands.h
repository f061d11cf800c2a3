// The commands of the Run menu and the window's side of a test run: Start Test,
// Stop Test, the observers of the run loop, the presentation of a refresh, and
// the reset after a failed run (also File > Clear).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "app/ui.h"
#include "core/session.h"
#include "files/checkpoint.h"
#include "run/run.h"
#include "run/run_loop.h"

namespace zpr {

void StartTest(Session& s, Ui& ui, const SolverBinding& solvers);
void StopTest(Session& s, Ui& ui);
// The run of Start Test for s.settings.processor (ST3, HT3 or the GPU) with the
// window's observer (clock window, legend, questions); the outcome tells
// Start Test whether to save and report the finished test.
RunOutcome RunSelectedTest(Session& s, Ui& ui, const SolverBinding& solvers);
// The same run as one item of a batch: no clock window and no GPU warning; an
// unstable item is marked in s.run.batchUnstable, other errors are logged (no
// box: nobody may be there to answer) and the run goes on unless the solver call
// itself failed; Stop Test asks whether to end the batch.
RunOutcome RunBatchTest(Session& s, Ui& ui, const SolverBinding& solvers);

// Where the window keeps the checkpoint of a running test: TST/Checkpoint.tst.
std::filesystem::path CheckpointFile(const Session& s);

// The window's observer of the run loop; `clock` shows the clock window (CPU runs).
class WindowRunObserver : public RunObserver {
 public:
  WindowRunObserver(Session& s, Ui& ui, bool clock) : s_(s), ui_(ui), clock_(clock) {}
  // Checkpoints of the run into `file` every `every` of wall time, each one a
  // log line (also one that could not be written: the run goes on).
  void checkpointInto(const std::filesystem::path& file, std::chrono::duration<double> every) {
    checkpoints_.emplace(file, every);
  }
  void resumable(float nextRefresh) override;
  void started() override;
  void beforeCall() override;
  void waiting() override;
  void callReturned() override;
  void refreshStarting() override;
  void refreshed(bool complete, bool final) override;
  void historyLine(const std::string& line) override;
  bool stopRequested() override;
  void callsEnded() override;
  void finished(RunOutcome outcome) override;
  void failed(const Failure& f) override;

 protected:
  void closeClock();
  Session& s_;
  Ui& ui_;
  bool clock_;
  bool clockOpen_ = false;
  std::optional<Checkpointer> checkpoints_;
};

// A batch item's observer: the window's, without clock, completion or reset.
class BatchRunObserver : public WindowRunObserver {
 public:
  BatchRunObserver(Session& s, Ui& ui) : WindowRunObserver(s, ui, false) {}
  void started() override {}
  void beforeCall() override {}
  bool stopRequested() override;
  bool continueAfter(const Failure& f) override;
  void finished(RunOutcome outcome) override;
  void failed(const Failure& f) override;
};

// The results of a refresh on screen: RefreshFlow, then the force panel, the
// lighting box, the legend and the lists that show the flow.
void RefreshResults(Session& s, Ui& ui);
// The window's part of a refresh whose flow part RefreshFlow has done.
void ShowRefreshedFlow(Session& s, Ui& ui, bool complete);
void BuildColorTable(Session& s, Ui& ui);
void DrawLegend(Session& s, Ui& ui);
void UpdateLegend(Session& s, Ui& ui);
// Asks for display lists that read the flow arrays (and the legend, which
// colours the facets from them). While a solver call is in flight they are only
// marked, and RebuildDeferredFlowLists builds them once the call has returned.
void RebuildFlowLists(Session& s, Ui& ui, std::initializer_list<Notice> lists, bool legend);
void RebuildDeferredFlowLists(Session& s, Ui& ui);

// Everything back to the empty start (after a failed run, and File > Clear).
void ResetSession(Session& s, Ui& ui);
void ShowUnstableMessage(Ui& ui);

}  // namespace zpr
