#include "files/batch_item.h"

#include <new>

#include "files/history_csv.h"
#include "core/tunnel.h"
#include "run/time_step.h"
#include "files/loaded_file.h"
#include "model/model.h"

namespace zpr {

namespace {

// Passes everything on to the item's run observer and notes whether the run
// ended unstable.
class FailureRecorder : public RunObserver {
 public:
  explicit FailureRecorder(RunObserver& inner) : inner_(inner) {}
  bool unstable = false;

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
    unstable = f.unstable();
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
  if (item.order) s.settings.order = *item.order;
  if (const std::optional<float> step = ShortenTimeStepToSettle(s)) observer.timeStepShortened(*step);
  observer.setupRead();

  observer.meshed(buildMesh(s));
  observer.runStarting();
  InitFlow(s);
  observer.log(OrderLine(s.settings.order));
  observer.log("Lift-to-Drag History :");
  s.settings.stability += retry;

  FailureRecorder run(observer.runObserver());
  const RunOutcome outcome = runOnProcessor(s, solvers, run);
  observer.runEnded();
  if (outcome == RunOutcome::Stopped) return BatchItemEnd::Stopped;
  const auto givenUp = [&](BatchItemEnd end) {
    observer.log(GivenUpLine(setupName));
    return end;
  };
  if (outcome == RunOutcome::Failed) {
    if (!run.unstable) return givenUp(BatchItemEnd::Failed);
    s.run.batchUnstable = true;
    return BatchItemEnd::Unstable;
  }

  // The row only follows a written test file, so that it never describes an
  // older file of the same name.
  const std::filesystem::path testFile = item.outputFolder / BatchTestName(setupName);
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
    if (stability >= static_cast<int>(Stability::High)) return end;
  }
}

}  // namespace zpr
