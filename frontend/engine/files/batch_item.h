// One item of a batch run: a setup file read, meshed, run and saved as a test
// file with its force history beside it and its row of "BatchData.txt". Needs no window: whoever runs the item
// (the window's batch, a command-line runner) is told what happens through a
// BatchItemObserver and decides how to show it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "files/batch_table.h"
#include "mesh/mesh.h"
#include "run/run.h"
#include "run/run_loop.h"

namespace zpr {

// How one run of a batch item ended.
enum class BatchItemEnd {
  Finished,    // test file written and row appended
  Unstable,    // the computation became unstable: nothing written
  Skipped,     // the setup file could not be read: nothing written
  Failed,      // the run ended on another error (its observer was told): nothing written
  NotWritten,  // the test file or the row could not be written (the observer was told): no row
  Stopped,     // the run's observer asked to end the batch
};

// The file of an item that could not be written.
enum class WriteKind {
  Test,       // the item's test file
  BatchData,  // its row of the batch table
  History,    // its force history beside the test file
};
// The kind of file as a person reads it: "Test", "Batch Data".
const char* WriteKindName(WriteKind kind);

struct BatchItem {
  std::filesystem::path setupFile;
  std::filesystem::path outputFolder;  // where the test file goes
  int index = 1;                       // the item's row number in the table, from 1
  SchemeOverride scheme;               // the scheme choices to run with in place of the setup's
  // Checkpoints of the running item, NAME.checkpoint.tst beside its test file:
  // every `checkpointEvery` of wall time (none when zero), and whenever the
  // observer asks for one. The checkpoint goes once the test file and the row
  // are written, or the run was unstable.
  bool checkpoints = false;
  std::chrono::duration<double> checkpointEvery{0};
  // Continue from the item's checkpoint when it fits the setup (CheckCheckpoint).
  bool resume = false;
  // Repair the setup's model (RepairModel, then refined) before it is meshed;
  // the test file stores the repaired model.
  bool repair = false;
};

// What a batch item tells whoever runs it. Every method but runObserver has a
// quiet default.
class BatchItemObserver {
 public:
  virtual ~BatchItemObserver() = default;
  // A line for the log.
  virtual void log(const std::string& /*line*/) {}
  // Before the item (and each of its retries): the window clears itself.
  virtual void resetting() {}
  // The setup is in the session.
  virtual void setupRead() {}
  // The model check of the setup's model (model/model_check.h): its lines, the
  // first the counts, then one warning each. By default they go to the log.
  virtual void modelChecked(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) log(line);
  }
  // With the stop when settled on, the setup's Time Step was shortened to
  // `timeStep` ms (see ShortenTimeStepToSettle); told before setupRead.
  virtual void timeStepShortened(float /*timeStep*/) {}
  // The mesh is built (the ground plane shown for a grounded model).
  virtual void meshed(const MeshReport& /*report*/) {}
  // The flow is about to be initialised and run.
  virtual void runStarting() {}
  // The run is over, whatever its outcome.
  virtual void runEnded() {}
  // The test file or the table could not be written.
  virtual void writeFailed(WriteKind /*kind*/, const std::filesystem::path& /*file*/, int /*number*/) {}
  // Whether the next moment the run can resume from should be a checkpoint,
  // whatever the interval: a stop is coming.
  virtual bool checkpointWanted() { return false; }
  // A checkpoint was written at `runTime` (`number` 0), or could not be (its
  // error number; the run goes on).
  virtual void checkpointed(const std::filesystem::path& /*file*/, float /*runTime*/, int /*number*/) {}
  // The item goes on from its checkpoint at `runTime`.
  virtual void resumed(const std::filesystem::path& /*file*/, float /*runTime*/) {}
  // The item's checkpoint is not used (`why`): the item runs from its setup.
  virtual void checkpointIgnored(const std::filesystem::path& /*file*/, const std::string& /*why*/) {}
  // The observer of the item's run (refreshes, history lines, stop requests, errors).
  virtual RunObserver& runObserver() = 0;
};

// "Test file NAME.tst could not be written: disk full": the line that tells of a
// failed write.
std::string NotWrittenLine(WriteKind kind, const std::filesystem::path& file, int number);
// "Setup file given up : NAME.stp": the line that ends an item given up.
std::string GivenUpLine(const std::string& setupName);

// One run of an item: reset, ReadBatchSetup (a file that cannot be read is
// logged and skipped), the model check, mesh, flow initialisation, the run with the processor
// of s.settings.processor at the setup's stability raised by `retry` and at the
// setup's scheme (with the item's choices laid over it), then the
// test file, its force history (NAME_history.csv) and, once the test file is
// written, the table row. A run that failed or a file that could not be written
// gives the item up ("Setup file given up : NAME"): no row, and an older test
// file of the same name stays as it was.
BatchItemEnd RunBatchItemOnce(Session& s, const BatchItem& item, int retry, BatchTable& table,
                              const SolverBinding& solvers, BatchItemObserver& observer);

// An item with its retries: each unstable run is logged ("Unstable computation
// on Low Stability.") and the item runs again one stability higher, until a run
// on High was unstable too. With `item.resume`, a checkpoint that fits the item
// is continued, with the retry it was made in.
BatchItemEnd RunBatchItem(Session& s, const BatchItem& item, BatchTable& table, const SolverBinding& solvers,
                          BatchItemObserver& observer);

}  // namespace zpr
