#include "files/batch_item.h"

#include <new>

#include "files/history_csv.h"
#include "files/loaded_file.h"
#include "model/model.h"

namespace zpr {

namespace {

constexpr int kHighStability = 3;

// Passes everything on to the item's run observer and keeps the number of the
// failure that ended the run.
class FailureRecorder : public RunObserver {
 public:
  explicit FailureRecorder(RunObserver& inner) : inner_(inner) {}
  int failure = 0;

  void started() override { inner_.started(); }
  void beforeCall() override { inner_.beforeCall(); }
  void waiting() override { inner_.waiting(); }
  void refreshStarting() override { inner_.refreshStarting(); }
  void refreshed(bool complete, bool final) override { inner_.refreshed(complete, final); }
  void historyLine(const std::string& line) override { inner_.historyLine(line); }
  bool stopRequested() override { return inner_.stopRequested(); }
  void callsEnded() override { inner_.callsEnded(); }
  bool continueAfter(const Failure& f) override { return inner_.continueAfter(f); }
  void finished(RunOutcome outcome) override { inner_.finished(outcome); }
  void failed(const Failure& f) override {
    failure = f.number;
    inner_.failed(f);
  }

 private:
  RunObserver& inner_;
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
// so that a batch's convergence can be checked afterwards.
void writeHistory(const Session& s, const std::filesystem::path& testFile, BatchItemObserver& observer) {
  try {
    WriteHistoryBeside(s, testFile.string());
  } catch (const FileError& e) {
    observer.writeFailed(WriteKind::History, e.number);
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

const char* StabilityName(int stability) {
  switch (stability) {
    case 1: return "Low";
    case 2: return "Medium";
    default: return "High";
  }
}

BatchItemEnd RunBatchItemOnce(Session& s, const BatchItem& item, int retry, BatchTable& table,
                              const SolverBinding& solvers, BatchItemObserver& observer) {
  observer.resetting();
  clearForItem(s);
  const std::string setupName = item.setupFile.filename().string();
  const auto log = [&observer](const std::string& line) { observer.log(line); };
  if (!ReadBatchSetup(s, item.setupFile, log)) {
    observer.log("Setup file skipped : " + setupName);
    return BatchItemEnd::Skipped;
  }
  observer.setupRead();

  observer.meshed(buildMesh(s));
  observer.runStarting();
  InitFlow(s);
  observer.log("Lift-to-Drag History :");
  s.settings.stability += retry;

  FailureRecorder run(observer.runObserver());
  const RunOutcome outcome = runOnProcessor(s, solvers, run);
  observer.runEnded();
  if (outcome == RunOutcome::Stopped) return BatchItemEnd::Stopped;
  if (outcome == RunOutcome::Failed) {
    if (run.failure != err::kUnstable) return BatchItemEnd::Failed;
    s.run.batchUnstable = true;
    return BatchItemEnd::Unstable;
  }

  const std::string testName = BatchTestName(setupName);
  try {
    writeLayoutFile(s, (item.outputFolder / testName).string(), true);
  } catch (const FileError& e) {
    observer.writeFailed(WriteKind::Test, e.number);
  } catch (const std::bad_alloc&) {
    observer.writeFailed(WriteKind::Test, err::kOutOfMemory);
  }
  writeHistory(s, item.outputFolder / testName, observer);
  try {
    table.AppendBatchData(item.index, BatchRowOf(s, testName));
  } catch (const FileError& e) {
    observer.writeFailed(WriteKind::BatchData, e.number);
  }
  return BatchItemEnd::Finished;
}

BatchItemEnd RunBatchItem(Session& s, const BatchItem& item, BatchTable& table, const SolverBinding& solvers,
                          BatchItemObserver& observer) {
  for (int retry = 0;; ++retry) {
    const BatchItemEnd end = RunBatchItemOnce(s, item, retry, table, solvers, observer);
    if (end != BatchItemEnd::Unstable) return end;
    s.run.batchUnstable = false;
    const int stability = s.settings.stability;
    observer.log(std::string("Unstable computation on ") + StabilityName(stability) + " Stability.");
    if (stability >= kHighStability) return end;
  }
}

}  // namespace zpr
