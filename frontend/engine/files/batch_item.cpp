#include "files/batch_item.h"

#include <new>

#include "files/checkpoint.h"
#include "files/history_csv.h"
#include "core/tunnel.h"
#include "run/time_step.h"
#include "files/loaded_file.h"
#include "model/model.h"
#include "model/model_check.h"

namespace zpr {

namespace {

// Passes everything on to the item's run observer, notes whether the run
// ended unstable and writes the item's checkpoints.
class FailureRecorder : public RunObserver {
 public:
  FailureRecorder(RunObserver& inner, const Session& s, BatchItemObserver& item, std::optional<Checkpointer> checkpoints)
      : inner_(inner), s_(s), item_(item), checkpoints_(std::move(checkpoints)) {}
  bool unstable = false;

  void started() override { inner_.started(); }
  void beforeCall() override { inner_.beforeCall(); }
  void waiting() override { inner_.waiting(); }
  void refreshStarting() override { inner_.refreshStarting(); }
  void refreshed(bool complete, bool final) override { inner_.refreshed(complete, final); }
  void historyLine(const std::string& line) override { inner_.historyLine(line); }
  void resumable(float nextRefresh) override {
    inner_.resumable(nextRefresh);
    if (!checkpoints_ || !(checkpoints_->due() || item_.checkpointWanted())) return;
    const int number = checkpoints_->write(s_, nextRefresh);
    item_.checkpointed(checkpoints_->file(), s_.settings.runTime, number);
  }
  bool stopRequested() override { return inner_.stopRequested(); }
  void callsEnded() override { inner_.callsEnded(); }
  bool continueAfter(const Failure& f) override { return inner_.continueAfter(f); }
  void finished(RunOutcome outcome) override { inner_.finished(outcome); }
  void failed(const Failure& f) override {
    unstable = f.unstable();
    inner_.failed(f);
  }

 private:
  RunObserver& inner_;
  const Session& s_;
  BatchItemObserver& item_;
  std::optional<Checkpointer> checkpoints_;
};

// The engine's part of the reset before an item: no model, no flow to continue
// or restore, no ground plane.
void clearForItem(Session& s) {
  clearModel(s);
  s.run.flowInitialised = false;
  s.run.restorePending = false;
  s.run.batchUnstable = false;
  ModelValues& mv = s.modelValues;
  mv.groundedFlag = 0;
  mv.groundPlaneShown = false;
  mv.groundLayer = 0;
  mv.viewDistanceAddend = 0;
  s.settings.runTime = 0;
}

// The item's force history beside its test file, as the window's save keeps it,
// so that a batch's convergence can be checked afterwards. The test file and its
// row do not depend on it: a history that cannot be written is reported and the
// item goes on.
void writeHistory(const Session& s, const std::filesystem::path& testFile, BatchItemObserver& observer) {
  try {
    WriteHistoryBeside(s, testFile.string());
  } catch (const FileError& e) {
    observer.writeFailed(WriteKind::History, historyPathFor(testFile.string()), e.number);
  }
}

}  // namespace

const char* WriteKindName(WriteKind kind) {
  switch (kind) {
    case WriteKind::Test: return "Test";
    case WriteKind::BatchData: return "Batch Data";
    case WriteKind::History: return "History";
  }
  return "";
}

std::string NotWrittenLine(WriteKind kind, const std::filesystem::path& file, int number) {
  return std::string(WriteKindName(kind)) + " file " + file.filename().string() +
         " could not be written: " + fileErrorReason(number);
}

std::string GivenUpLine(const std::string& setupName) { return "Setup file given up : " + setupName; }

namespace {

// Reads the item's checkpoint in place of its setup: the test as it stood,
// its history and the schedule of its next refresh. False when it cannot be read.
bool readCheckpoint(Session& s, const std::filesystem::path& file, BatchItemObserver& observer) {
  observer.log(std::string("Reading Test file : ") + '\r' + file.string());
  const LayoutRead read = ReadLayoutFile(s, file.string(), true);
  if (!read.committed() || !read.resume) {
    observer.checkpointIgnored(file, read.errorNumber != 0 ? "cannot be read: " + fileErrorReason(read.errorNumber)
                                                           : std::string("not a checkpoint"));
    return false;
  }
  for (const std::string& line : read.lines) observer.log(line);
  return true;
}

// Repair Model on the item's model, refined again where the fill needs it, and
// its check: the lines of both.
std::vector<std::string> RepairForItem(Session& s) {
  const RepairReport report = RepairModel(s.model);
  std::vector<std::string> lines = RepairLines(report);
  if (report.refused) return lines;
  refineModel(s.model, s.modelValues.unitStep);
  for (std::string& line : ModelCheckLines(CheckLoadedModel(s.model), gridUnitMetres(s.modelValues)))
    lines.push_back(std::move(line));
  return lines;
}

// One run of the item from its setup, with the stability raised by `retry`, or
// from its checkpoint (which holds the raised stability). Skipped when the file
// to start from cannot be read.
BatchItemEnd runItem(Session& s, const BatchItem& item, int retry, bool fromCheckpoint, BatchTable& table,
                     const SolverBinding& solvers, BatchItemObserver& observer) {
  observer.resetting();
  clearForItem(s);
  const std::string setupName = item.setupFile.filename().string();
  const std::filesystem::path testFile = item.outputFolder / BatchTestName(setupName);
  const std::filesystem::path checkpoint = CheckpointPathFor(testFile);
  const auto log = [&observer](const std::string& line) { observer.log(line); };
  if (fromCheckpoint) {
    if (!readCheckpoint(s, checkpoint, observer)) return BatchItemEnd::Skipped;
  } else if (!ReadBatchSetup(s, item.setupFile, log)) {
    observer.log("Setup file skipped : " + setupName);
    return BatchItemEnd::Skipped;
  }
  item.scheme.applyTo(s.settings.scheme);
  if (const std::optional<float> step = ShortenTimeStepToSettle(s)) observer.timeStepShortened(*step);
  observer.setupRead();
  observer.modelChecked(ModelCheckLines(CheckLoadedModel(s.model), gridUnitMetres(s.modelValues)));
  if (item.repair) observer.modelChecked(RepairForItem(s));

  observer.meshed(buildMesh(s));
  observer.runStarting();
  InitFlow(s);
  if (fromCheckpoint) observer.resumed(checkpoint, s.settings.runTime);
  for (const std::string& line : SchemeLines(s)) observer.log(line);
  observer.log("Lift-to-Drag History :");
  if (!fromCheckpoint) s.settings.stability += retry;

  std::optional<Checkpointer> checkpoints;
  if (item.checkpoints) checkpoints.emplace(checkpoint, item.checkpointEvery, retry);
  FailureRecorder run(observer.runObserver(), s, observer, std::move(checkpoints));
  const RunOutcome outcome = runOnProcessor(s, solvers, run);
  observer.runEnded();
  if (outcome == RunOutcome::Stopped) return BatchItemEnd::Stopped;
  const auto givenUp = [&](BatchItemEnd end) {
    observer.log(GivenUpLine(setupName));
    return end;
  };
  if (outcome == RunOutcome::Failed) {
    if (!run.unstable) return givenUp(BatchItemEnd::Failed);
    // The retry starts from the setup: a checkpoint of this run would only
    // become unstable again.
    RemoveCheckpoint(checkpoint);
    s.run.batchUnstable = true;
    return BatchItemEnd::Unstable;
  }

  // The row only follows a written test file, so that it never describes an
  // older file of the same name.
  const auto notWritten = [&](WriteKind kind, const std::filesystem::path& file, int number) {
    observer.writeFailed(kind, file, number);
    return givenUp(BatchItemEnd::NotWritten);
  };
  try {
    writeLayoutFile(s, testFile.string(), true);
  } catch (const FileError& e) {
    return notWritten(WriteKind::Test, testFile, e.number);
  } catch (const std::bad_alloc&) {
    return notWritten(WriteKind::Test, testFile, err::kOutOfMemory);
  }
  writeHistory(s, testFile, observer);
  try {
    table.AppendBatchData(item.index, BatchRowOf(s, testFile.filename().string()));
  } catch (const FileError& e) {
    return notWritten(WriteKind::BatchData, table.file(), e.number);
  }
  // A file that could not be written keeps the checkpoint, to go on from once it can.
  RemoveCheckpoint(checkpoint);
  return BatchItemEnd::Finished;
}

}  // namespace

BatchItemEnd RunBatchItemOnce(Session& s, const BatchItem& item, int retry, BatchTable& table,
                              const SolverBinding& solvers, BatchItemObserver& observer) {
  return runItem(s, item, retry, false, table, solvers, observer);
}

BatchItemEnd RunBatchItem(Session& s, const BatchItem& item, BatchTable& table, const SolverBinding& solvers,
                          BatchItemObserver& observer) {
  int retry = 0;
  bool fromCheckpoint = false;
  if (item.resume) {
    const std::filesystem::path checkpoint =
        CheckpointPathFor(item.outputFolder / BatchTestName(item.setupFile.filename().string()));
    const CheckpointCheck check = CheckCheckpoint(checkpoint, item.setupFile, s.settle, item.scheme);
    if (check.state) {
      retry = check.state->retry;
      fromCheckpoint = true;
    } else if (!check.problem.empty()) {
      observer.checkpointIgnored(checkpoint, check.problem);
    }
  }
  for (;; ++retry) {
    BatchItemEnd end = runItem(s, item, retry, fromCheckpoint, table, solvers, observer);
    if (end == BatchItemEnd::Skipped && fromCheckpoint) {
      // A checkpoint that passed its checks and still cannot be read: the item starts over.
      fromCheckpoint = false;
      retry = -1;
      continue;
    }
    fromCheckpoint = false;
    if (end != BatchItemEnd::Unstable) return end;
    s.run.batchUnstable = false;
    const int stability = s.settings.stability;
    observer.log(std::string("Unstable computation on ") + StabilityName(stability) + " Stability.");
    if (stability >= static_cast<int>(Stability::High)) return end;
  }
}

}  // namespace zpr
