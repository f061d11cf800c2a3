// Checkpoints of a running test: a test file of the flow as it stands at a
// refresh, followed by what the run needs to go on exactly as it would have
// (the loop's next refresh, the force history that holds the settle monitor's
// window, the monitor's settings and a batch item's stability retry). A
// checkpoint loads like a test file (Load Test, load_test, zpr-run --resume),
// and the run that continues it ends with the same test file, row and history
// as a run that was never stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "model/file_io.h"

namespace zpr {

// What a run needs beyond a test file to go on.
struct ResumeState {
  float nextRefresh = 0;  // s, the run loop's next refresh
  int retry = 0;          // steps of stability a batch item was raised by
  SettleSettings settle;  // the convergence monitor of the run
  std::vector<HistoryPoint> history;
  // A steady test's figures its residuals are taken relative to (the history's
  // points then carry their residuals too).
  std::optional<Residuals> firstResidual;
};

// The checkpoint of the item whose test file is `testFile`: NAME.checkpoint.tst
// beside it (a .tst, so that Load Test lists it).
std::filesystem::path CheckpointPathFor(const std::filesystem::path& testFile);

// Removes the checkpoint at `file` once its run has ended, and the temporary
// files of writes of it that a killed run left; anything else of that name (a
// folder, say) stays.
void RemoveCheckpoint(const std::filesystem::path& file);

// Writes the session's test file with `state` after it, through a temporary
// file renamed over `path`. Throws FileError.
void WriteCheckpoint(const Session& s, const std::string& path, const ResumeState& state);

// The length of the resume part at the end of a test file: 0 when the file
// holds none (a plain test file). Reads the last bytes only.
std::uint64_t ResumeBytes(InputFile& file);
// Reads the resume part of `bytes` bytes that follows the states; FileError
// when it disagrees with its own counts.
ResumeState ReadResumePart(InputFile& file, std::uint64_t bytes);
// The state read from a checkpoint made the session's: its force history, and
// the schedule of its next refresh for the run that continues it.
void AdoptResumeState(Session& s, ResumeState&& state);

// What --resume finds for an item: the resume part of a checkpoint that
// continues the item, or why the checkpoint does not.
struct CheckpointCheck {
  std::optional<ResumeState> state;  // usable; its history left empty
  std::string problem;               // empty when usable or when there is no checkpoint
};
// Whether the checkpoint at `checkpoint` continues a run of the setup file
// `setup` with the monitor `settle` and the setup's scheme with `scheme` laid
// over it: the same free stream, body, size, attitude, grounding and stop time,
// the setup's stability raised by the checkpoint's retry, the same scheme and
// monitor. Reads the setup parts and the resume part, not the flow.
CheckpointCheck CheckCheckpoint(const std::filesystem::path& checkpoint, const std::filesystem::path& setup,
                                const SettleSettings& settle, const SchemeOverride& scheme);

// Writes checkpoints of one running test: at a moment the run can resume from,
// once `every` has passed since the start or the end of the last write.
class Checkpointer {
 public:
  using Clock = std::chrono::steady_clock;
  // `every` of zero or less: only when the caller asks (write()).
  Checkpointer(std::filesystem::path file, std::chrono::duration<double> every, int retry = 0);
  const std::filesystem::path& file() const { return file_; }
  bool due() const;
  // Writes the checkpoint of `s` with the loop's `nextRefresh`; returns 0, or
  // the error number of a write that failed (the last checkpoint written
  // stays). The interval starts again either way.
  int write(const Session& s, float nextRefresh);

 private:
  std::filesystem::path file_;
  std::chrono::duration<double> every_;
  int retry_;
  Clock::time_point last_;
};

// "Checkpoint at run time 0.012345 s: PATH"
std::string CheckpointWrittenLine(float runTime, const std::filesystem::path& file);
// "Checkpoint PATH could not be written: disk full; the run goes on"
std::string CheckpointFailedLine(const std::filesystem::path& file, int number);
// "Continued from checkpoint PATH at run time 0.012345 s"
std::string ResumedLine(const std::filesystem::path& file, float runTime);

}  // namespace zpr
