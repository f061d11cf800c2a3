// Setup and test files.
#pragma once

#include <string>

#include "core/session.h"
#include "app/ui.h"
#include "files/setup_format.h"

namespace zpr {

// The error box of a refused header; kind is "Setup" or "Test". Accepted and
// Truncated show nothing (a truncated file gets the read error instead).
void ShowHeaderMessage(Ui& ui, HeaderVerdict verdict, const std::string& kind);

// A STEP model given where a setup or test file was asked for: log line and box.
void ShowStepModelMessage(Session& s, Ui& ui, const std::string& kind);

// Writers replace the target only when the whole file was written (temporary
// file in the same folder, renamed over the target).
bool WriteSetupFile(Session& s, Ui& ui, const std::string& path);
// How a writer reports: Interactive logs the write and shows its error box;
// Quiet does neither, and the caller reports a failure (ShowWriteError).
enum class WriteMode { Interactive, Quiet };
// The outcome of a write: the error number of the failure, 0 when written.
struct WriteResult {
  int errorNumber = 0;
  bool written() const { return errorNumber == 0; }
};
WriteResult WriteTestFile(Session& s, Ui& ui, const std::string& path, WriteMode mode);
// The write error of an interactive save: log line and box. kind is "Setup" or "Test".
void ShowWriteError(Ui& ui, Session& s, const std::string& kind, int number);
// Readers refuse a damaged file (read error box) before changing the Session;
// an accepted file sets the state (Meshed after a setup, Results after a test).
bool ReadSetupFile(Session& s, Ui& ui, const std::string& path);
bool ReadTestFile(Session& s, Ui& ui, const std::string& path);

// After a setup or test was read and meshed: when the ground plane is shown, its
// list, the ground layer, the zoomed-out view and the log line.
void ShowLoadedGround(Session& s, Ui& ui);

void CmdLoadSetup(Session& s, Ui& ui);
void CmdSaveSetup(Session& s, Ui& ui);
void CmdLoadTest(Session& s, Ui& ui);
void CmdSaveTest(Session& s, Ui& ui);

}  // namespace zpr
